#pragma once

#include "tally/HXBAsync.h"
#include "tally/ITallyNotify.h"
#include "tally/TallyMessageGate.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

// The tally light client: one MQTT client per login, subscribed to the room's topic, turning
// light status messages into OnTallyLightStatus calls. Owned by the main window, which
// implements ITallyNotify and must outlive this object; its destructor destroys the client.
//
// The broker address and the two keys (MQTT user name and password) are the settings
// MqttBrokerUrl, MqttUserName and MqttPassword. The keys and the topic (from the room record
// TheVideoParam()) are taken on the UI thread when the client starts: a later login's worker
// may rewrite the record while the connection is still pending. An empty topic subscribes to
// nothing.
//
// A light message is a few hundred bytes; one over kMaxMessageBytes is dropped unread and
// counted, so that a flood of large payloads cannot take the program's memory with it. A flood
// of light messages is read at the gate's pace (TallyMessageGate): the lights end on the newest
// state, and the MQTT thread and the window do no more work a second than a few messages make.
class CTallyClient {
public:
    explicit CTallyClient(ITallyNotify& notify);
    ~CTallyClient();

    CTallyClient(const CTallyClient&) = delete;
    CTallyClient& operator=(const CTallyClient&) = delete;

    // UI thread, after every successful login: destroys a client that exists and starts a new
    // one, which connects in the background.
    void StartTallyClient();
    // UI thread: destroys the client, if any; no callback runs once this returns.
    void DestroyTallyClient();
    bool HasClient() const { return m_client.load() != nullptr; }
    // Messages dropped for their size since this object was made.
    unsigned OversizeMessagesDropped() const { return m_oversizeDropped.load(); }
    // Messages dropped for a topic other than the room's since this object was made.
    unsigned ForeignMessagesDropped() const { return m_foreignDropped.load(); }
    // UI thread: the current client's light messages not read at once for the gate's pace.
    unsigned long MessagesHeldBack() const { return m_gate ? m_gate->HeldBack() : 0; }

    static constexpr int kMaxMessageBytes = 64 * 1024;

private:
    static void OnTallyConnected(void* context, HXBAsync_successData* response);
    static void OnTallyConnectFailed(void* context, HXBAsync_failureData* response);
    static void OnTallyConnectionLost(void* context, char* cause);
    static int OnTallyMessage(void* context, char* topicName, int topicLen,
                              HXBAsync_message* message);
    void DropOversize(int length);
    void ReadLights(std::string_view payload);

    ITallyNotify& m_notify;
    std::atomic<HXBAsync> m_client{nullptr}; // read on MQTT threads
    // Written by StartTallyClient before connecting, read by the callbacks of that client.
    std::string m_topic;
    std::unique_ptr<TallyMessageGate> m_gate;
    std::atomic<unsigned> m_oversizeDropped{0};
    std::atomic<unsigned> m_foreignDropped{0};
};
