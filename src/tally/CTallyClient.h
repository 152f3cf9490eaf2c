#pragma once

#include "tally/HXBAsync.h"
#include "tally/ITallyNotify.h"

#include <atomic>

// The tally light client: one MQTT client per login, subscribed to the room's topic, turning
// light status messages into OnTallyLightStatus calls. Owned by the main window, which
// implements ITallyNotify and must outlive this object; its destructor destroys the client.
//
// The broker address and the two keys (MQTT user name and password) are the settings
// MqttBrokerUrl, MqttUserName and MqttPassword; the topic comes from the room record
// TheVideoParam() when the connection succeeds.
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

private:
    static void OnTallyConnected(void* context, HXBAsync_successData* response);
    static void OnTallyConnectFailed(void* context, HXBAsync_failureData* response);
    static int OnTallyMessage(void* context, char* topicName, int topicLen,
                              HXBAsync_message* message);

    ITallyNotify& m_notify;
    std::atomic<HXBAsync> m_client{nullptr}; // read on MQTT threads
};
