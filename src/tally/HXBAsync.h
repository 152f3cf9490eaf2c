#pragma once

#include <MQTTAsync.h>

// Our asynchronous MQTT client layer with the HXBAsync_ calls the tally client is written
// against, over Eclipse Paho MQTT C's asynchronous client. What the calls do not pass is fixed
// here:
//   - MQTT 5 with a Maximum Packet Size of a light message (the broker drops larger ones
//     instead of sending them), and MQTT 3.1.1 for a broker that refuses version 5; a clean
//     session, keep-alive 20 s, connect time-out 10 s, no persistence;
//   - user name and password from HXBAsync_connect (none when the user name is empty);
//   - automatic reconnection after a lost connection, first after 1 s, doubling up to 16 s;
//   - subscriptions with quality of service 1, made again after every automatic reconnection
//     (a clean session forgets them).
// An initial connection that the broker refuses is not retried: the refusal goes to the
// on-failure callback, and the client then stays unconnected until it is destroyed. One that
// finds no broker is retried like a lost connection (1 s, doubling up to 16 s); the
// connection-lost callback tells so once, and a later success reaches onSuccess.
//
// The success and failure data of a connection or subscription made in MQTT 5 come as nullptr.
// Callbacks run on the library's threads. HXBAsync_destroy waits until no callback of the
// client is running and none starts afterwards, so it must not be called from a callback.

typedef struct HXBAsync_client* HXBAsync;
typedef MQTTAsync_token HXBAsync_token;
typedef MQTTAsync_message HXBAsync_message;
typedef MQTTAsync_successData HXBAsync_successData;
typedef MQTTAsync_failureData HXBAsync_failureData;

typedef void HXBAsync_connectionLost(void* context, char* cause);
// Returns 1 when the message was consumed; the callee frees the message and the topic name.
typedef int HXBAsync_messageArrived(void* context, char* topicName, int topicLen,
                                    HXBAsync_message* message);
typedef void HXBAsync_deliveryComplete(void* context, HXBAsync_token token);
typedef void HXBAsync_onSuccess(void* context, HXBAsync_successData* response);
typedef void HXBAsync_onFailure(void* context, HXBAsync_failureData* response);

// The response options record, version 0.
struct HXBAsync_responseOptions {
    char struct_id[4];  // "MQTR"
    int struct_version; // 0
    HXBAsync_onSuccess* onSuccess;
    HXBAsync_onFailure* onFailure;
    void* context;
    HXBAsync_token token; // set by HXBAsync_subscribe
};
#define HXBAsync_responseOptions_initializer                                                       \
    { {'M', 'Q', 'T', 'R'}, 0, nullptr, nullptr, nullptr, 0 }

constexpr int HXBASYNC_SUCCESS = MQTTASYNC_SUCCESS;

// A new client for serverURI ("tcp://host:port"); *handle is nullptr when it cannot be made.
int HXBAsync_create(HXBAsync* handle, const char* serverURI, const char* clientId);
// Installs the callbacks; before connecting. Any of them may be nullptr.
int HXBAsync_setCallbacks(HXBAsync handle, void* context, HXBAsync_connectionLost* connectionLost,
                          HXBAsync_messageArrived* messageArrived,
                          HXBAsync_deliveryComplete* deliveryComplete);
// Starts connecting: HXBASYNC_SUCCESS when the attempt was started; its outcome reaches
// onSuccess or onFailure (with `context`) once.
int HXBAsync_connect(HXBAsync handle, const char* userName, const char* password,
                     HXBAsync_onSuccess* onSuccess, HXBAsync_onFailure* onFailure, void* context);
// Subscribes to topic; fills response->token.
int HXBAsync_subscribe(HXBAsync handle, const char* topic, HXBAsync_responseOptions* response);
// Returns when the request has completed or `timeout` milliseconds have passed.
int HXBAsync_waitForCompletion(HXBAsync handle, HXBAsync_token token, unsigned long timeout);
void HXBAsync_freeMessage(HXBAsync_message** message);
void HXBAsync_free(void* memory);
// Disconnects and releases the client; *handle becomes nullptr.
void HXBAsync_destroy(HXBAsync* handle);
