#include "tally/HXBAsync.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kQualityOfService = 1;
constexpr int kKeepAliveSeconds = 20;
constexpr int kConnectTimeoutSeconds = 10;
constexpr int kMinRetrySeconds = 1;
constexpr int kMaxRetrySeconds = 16;
// What a broker speaking MQTT 5 may send in one packet: a light message of at most 64 KiB with
// its topic and headers. Larger ones the broker drops instead of making this side read them.
constexpr unsigned kMaxPacketBytes = 64 * 1024 + 2048;

} // namespace

// The library gets a number, not this object, as its callback context: a callback that the
// library was already calling when the client was destroyed finds the number gone instead of
// freed memory.
struct HXBAsync_client {
    // Pointer-sized, so that it fits into the library's void* context. Registered clients have ids
    // from 1 up.
    uintptr_t id = 0;
    MQTTAsync paho = nullptr;

    std::mutex lock;
    std::condition_variable idle;
    int running = 0; // callbacks in progress
    bool closing = false;
    bool lost = false;      // the next connection is an automatic reconnection
    bool connected = false; // the first connection succeeded
    bool abandoned = false; // the broker refused the first connection: none is wanted any more
    bool retryTold = false; // the owner heard that the first connection is being retried
    std::vector<std::string> topics;
    int version = MQTTVERSION_5; // until a broker refuses it; then 3.1.1 for good

    // The last subscription's callbacks: MQTT 5 calls back in its own form, translated here.
    HXBAsync_onSuccess* subscribeSuccess = nullptr;
    HXBAsync_onFailure* subscribeFailure = nullptr;
    void* subscribeContext = nullptr;

    void* context = nullptr;
    HXBAsync_connectionLost* connectionLost = nullptr;
    HXBAsync_messageArrived* messageArrived = nullptr;
    HXBAsync_deliveryComplete* deliveryComplete = nullptr;

    std::string userName; // the library keeps pointers to these for reconnecting
    std::string password;
    HXBAsync_onSuccess* onSuccess = nullptr;
    HXBAsync_onFailure* onFailure = nullptr;
    void* connectContext = nullptr;
};

namespace {

// Never held together with a client's lock: the code lets go of one before taking the other, so
// the two cannot deadlock.
std::mutex g_registryLock;
std::map<uintptr_t, std::shared_ptr<HXBAsync_client>> g_clients;
// Only counts up, so a late callback of a destroyed client does not find a newer client under its
// id.
uintptr_t g_nextId = 1;

void* ContextOf(const HXBAsync_client& client) {
    return reinterpret_cast<void*>(client.id);
}

// A callback's claim on its client: empty when the client is gone or closing; otherwise the
// client stays usable (and HXBAsync_destroy waits) until the claim ends.
class CallbackClaim {
public:
    explicit CallbackClaim(void* context) {
        {
            // The lookup copies the shared pointer, which keeps the record's memory alive after
            // the registry lock is released, even if HXBAsync_destroy erases the entry in between.
            std::lock_guard<std::mutex> guard(g_registryLock);
            const auto found = g_clients.find(reinterpret_cast<uintptr_t>(context));
            if (found != g_clients.end()) {
                m_client = found->second;
            }
        }
        if (m_client) {
            std::lock_guard<std::mutex> guard(m_client->lock);
            // The test and the increment share one lock with HXBAsync_destroy. Either the claim is
            // counted and the destroy waits for it, or closing is already set and the claim comes
            // out empty.
            if (m_client->closing) {
                m_client.reset();
            } else {
                ++m_client->running;
            }
        }
    }
    ~CallbackClaim() {
        if (m_client) {
            std::lock_guard<std::mutex> guard(m_client->lock);
            --m_client->running;
            // Wakes the wait in HXBAsync_destroy, which checks the count again. m_client is
            // released only after this body, so the mutex and the condition variable exist until
            // the guard has let go.
            m_client->idle.notify_all();
        }
    }
    CallbackClaim(const CallbackClaim&) = delete;
    CallbackClaim& operator=(const CallbackClaim&) = delete;

    HXBAsync_client* operator->() const { return m_client.get(); }
    explicit operator bool() const { return m_client != nullptr; }

private:
    std::shared_ptr<HXBAsync_client> m_client;
};

// Shared by the first subscription and the one after a reconnection, so that both ask for the same
// quality of service.
int SubscribeOnLibrary(MQTTAsync paho, const char* topic, MQTTAsync_responseOptions& options) {
    return MQTTAsync_subscribe(paho, topic, kQualityOfService, &options);
}

// Ends the library's automatic reconnection. It also retries a first connection that failed,
// which this layer does not do: the failure was reported, and a later success would neither
// be reported nor subscribe.
void StopReconnecting(MQTTAsync paho) {
    MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
    // No time is allowed for messages in flight to complete.
    options.timeout = 0;
    MQTTAsync_disconnect(paho, &options);
}

void OnConnectionLost(void* context, char* cause) {
    CallbackClaim client(context);
    if (!client) {
        return;
    }
    {
        // The lock covers only the flag. It is not recursive, so holding it while calling the
        // owner would deadlock an owner that calls HXBAsync_subscribe from its callback.
        std::lock_guard<std::mutex> guard(client->lock);
        client->lost = true;
    }
    if (client->connectionLost != nullptr) {
        client->connectionLost(client->context, cause);
    }
}

int OnMessageArrived(void* context, char* topicName, int topicLen, MQTTAsync_message* message) {
    CallbackClaim client(context);
    // With nobody to take the message, its memory is freed here, and 1 keeps the library from
    // offering it again.
    if (!client || client->messageArrived == nullptr) {
        MQTTAsync_freeMessage(&message);
        MQTTAsync_free(topicName);
        return 1;
    }
    // From here the receiver owns the message and the topic name, and its return value goes back
    // to the library unchanged.
    return client->messageArrived(client->context, topicName, topicLen, message);
}

void OnDeliveryComplete(void* context, MQTTAsync_token token) {
    CallbackClaim client(context);
    if (client && client->deliveryComplete != nullptr) {
        client->deliveryComplete(client->context, token);
    }
}

void ReportConnected(void* context, MQTTAsync_successData* response);

// Every successful connection, the first one included; after a lost connection the
// subscriptions are made again.
void OnConnected(void* context, char*) {
    CallbackClaim client(context);
    if (!client) {
        return;
    }
    std::vector<std::string> topics;
    bool abandoned = false;
    bool first = false;
    {
        std::lock_guard<std::mutex> guard(client->lock);
        abandoned = client->abandoned;
        first = !client->connected;
        if (!abandoned && !first && !client->lost) {
            return;
        }
        client->lost = false;
        topics = client->topics;
    }
    if (abandoned) {
        StopReconnecting(client->paho); // a retry that got through regardless
        return;
    }
    if (first) { // a retried first connection: reported as the first one is
        ReportConnected(context, nullptr);
        return;
    }
    for (const std::string& topic : topics) {
        MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
        SubscribeOnLibrary(client->paho, topic.c_str(), options);
    }
}

int StartConnect(HXBAsync_client& client);

// The first connection's success, once, however it came (the first attempt or a retry).
void ReportConnected(void* context, MQTTAsync_successData* response) {
    CallbackClaim client(context);
    if (!client) {
        return;
    }
    bool first = false;
    {
        std::lock_guard<std::mutex> guard(client->lock);
        first = !client->connected;
        client->connected = true;
    }
    if (first && client->onSuccess != nullptr) {
        client->onSuccess(client->connectContext, response);
    }
}

void OnConnectSuccess(void* context, MQTTAsync_successData* response) {
    ReportConnected(context, response);
}

void OnConnectSuccess5(void* context, MQTTAsync_successData5*) {
    ReportConnected(context, nullptr);
}

// A first connection that the broker refused (its keys, say) is given up: the same keys would
// be refused again. One that found no broker goes on with the library's retries, doubling the
// wait up to kMaxRetrySeconds; meanwhile the owner hears once that there is no connection.
void ReportConnectFailed(void* context, MQTTAsync_failureData* response, bool refused) {
    CallbackClaim client(context);
    if (!client) {
        return;
    }
    bool abandon = false;
    bool retrying = false;
    bool tell = false;
    {
        std::lock_guard<std::mutex> guard(client->lock);
        if (!client->connected) {
            abandon = client->abandoned = refused;
            retrying = !refused;
            tell = retrying && !client->retryTold;
            client->retryTold = client->retryTold || retrying;
        }
    }
    if (abandon) {
        StopReconnecting(client->paho);
    }
    if (retrying) {
        if (tell && client->connectionLost != nullptr) {
            client->connectionLost(client->context, nullptr);
        }
        return;
    }
    if (client->onFailure != nullptr) {
        client->onFailure(client->connectContext, response);
    }
}

void OnConnectFailure(void* context, MQTTAsync_failureData* response) {
    // CONNACK codes 1 to 5: a refusal by the broker.
    const bool refused = response != nullptr && response->code >= 1 && response->code <= 5;
    ReportConnectFailed(context, response, refused);
}

// A broker that knows only 3.1.1 refuses the version (its CONNACK code 1, or MQTT 5's reason);
// the first connection then goes again in 3.1.1, and so do all later ones.
void OnConnectFailure5(void* context, MQTTAsync_failureData5* response) {
    // The library gives the CONNACK's code in `code` (negative codes are its own failures).
    const int code = response != nullptr ? response->code : 0;
    const bool versionRefused = code == 1 || code == MQTTREASONCODE_UNSUPPORTED_PROTOCOL_VERSION ||
                                (response != nullptr && response->reasonCode ==
                                                            MQTTREASONCODE_UNSUPPORTED_PROTOCOL_VERSION);
    if (versionRefused) {
        CallbackClaim client(context);
        if (!client) {
            return;
        }
        bool retry = false;
        {
            std::lock_guard<std::mutex> guard(client->lock);
            retry = !client->connected && client->version == MQTTVERSION_5;
            if (retry) {
                client->version = MQTTVERSION_3_1_1;
            }
        }
        if (retry && StartConnect(*client.operator->()) == MQTTASYNC_SUCCESS) {
            return;
        }
    }
    const bool refused = code > 0 || (response != nullptr &&
                                      response->reasonCode >= MQTTREASONCODE_UNSPECIFIED_ERROR);
    ReportConnectFailed(context, nullptr, refused);
}

void OnSubscribeSuccess5(void* context, MQTTAsync_successData5*) {
    CallbackClaim client(context);
    if (client && client->subscribeSuccess != nullptr) {
        client->subscribeSuccess(client->subscribeContext, nullptr);
    }
}

void OnSubscribeFailure5(void* context, MQTTAsync_failureData5*) {
    CallbackClaim client(context);
    if (client && client->subscribeFailure != nullptr) {
        client->subscribeFailure(client->subscribeContext, nullptr);
    }
}

int StartConnect(HXBAsync_client& client) {
    int version = MQTTVERSION_5;
    {
        std::lock_guard<std::mutex> guard(client.lock);
        version = client.version;
    }
    MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer;
    MQTTProperties properties = MQTTProperties_initializer;
    if (version == MQTTVERSION_5) {
        options = MQTTAsync_connectOptions_initializer5;
        options.cleanstart = 1;
        MQTTProperty limit{};
        limit.identifier = MQTTPROPERTY_CODE_MAXIMUM_PACKET_SIZE;
        limit.value.integer4 = kMaxPacketBytes;
        MQTTProperties_add(&properties, &limit);
        options.connectProperties = &properties;
        options.onSuccess5 = OnConnectSuccess5;
        options.onFailure5 = OnConnectFailure5;
    } else {
        options.MQTTVersion = MQTTVERSION_3_1_1;
        options.cleansession = 1;
        options.onSuccess = OnConnectSuccess;
        options.onFailure = OnConnectFailure;
    }
    options.keepAliveInterval = kKeepAliveSeconds;
    options.connectTimeout = kConnectTimeoutSeconds;
    options.automaticReconnect = 1;
    options.minRetryInterval = kMinRetrySeconds;
    options.maxRetryInterval = kMaxRetrySeconds;
    if (!client.userName.empty()) {
        options.username = client.userName.c_str();
        options.password = client.password.c_str();
    }
    options.context = ContextOf(client);
    const int rc = MQTTAsync_connect(client.paho, &options);
    MQTTProperties_free(&properties); // the library has copied them
    return rc;
}

} // namespace

int HXBAsync_create(HXBAsync* handle, const char* serverURI, const char* clientId) {
    *handle = nullptr;
    auto client = std::make_shared<HXBAsync_client>();
    MQTTAsync_createOptions options = MQTTAsync_createOptions_initializer5; // may speak 5 or 3.1.1
    const int rc = MQTTAsync_createWithOptions(&client->paho, serverURI, clientId,
                                               MQTTCLIENT_PERSISTENCE_NONE, nullptr, &options);
    if (rc != MQTTASYNC_SUCCESS) {
        return rc;
    }
    std::lock_guard<std::mutex> guard(g_registryLock);
    client->id = g_nextId++;
    g_clients[client->id] = client;
    *handle = client.get();
    return rc;
}

int HXBAsync_setCallbacks(HXBAsync handle, void* context, HXBAsync_connectionLost* connectionLost,
                          HXBAsync_messageArrived* messageArrived,
                          HXBAsync_deliveryComplete* deliveryComplete) {
    if (handle == nullptr) {
        return MQTTASYNC_FAILURE;
    }
    // Stored before the library learns of the callbacks. The library's threads read these fields
    // without the lock, so they must not change once the client is connecting.
    handle->context = context;
    handle->connectionLost = connectionLost;
    handle->messageArrived = messageArrived;
    handle->deliveryComplete = deliveryComplete;
    const int rc = MQTTAsync_setCallbacks(handle->paho, ContextOf(*handle), OnConnectionLost,
                                          OnMessageArrived, OnDeliveryComplete);
    // OnConnected is installed separately; without it, topics would not be subscribed again after
    // a reconnection. The first failure is what the caller gets.
    return rc == MQTTASYNC_SUCCESS
               ? MQTTAsync_setConnected(handle->paho, ContextOf(*handle), OnConnected)
               : rc;
}

int HXBAsync_connect(HXBAsync handle, const char* userName, const char* password,
                     HXBAsync_onSuccess* onSuccess, HXBAsync_onFailure* onFailure, void* context) {
    if (handle == nullptr) {
        return MQTTASYNC_FAILURE;
    }
    handle->userName = userName != nullptr ? userName : "";
    handle->password = password != nullptr ? password : "";
    handle->onSuccess = onSuccess;
    handle->onFailure = onFailure;
    handle->connectContext = context;

    return StartConnect(*handle);
}

int HXBAsync_subscribe(HXBAsync handle, const char* topic, HXBAsync_responseOptions* response) {
    if (handle == nullptr || topic == nullptr || response == nullptr) {
        return MQTTASYNC_FAILURE;
    }
    MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
    bool version5 = false;
    {
        std::lock_guard<std::mutex> guard(handle->lock);
        version5 = handle->version == MQTTVERSION_5;
        handle->subscribeSuccess = response->onSuccess;
        handle->subscribeFailure = response->onFailure;
        handle->subscribeContext = response->context;
    }
    if (version5) {
        options.onSuccess5 = OnSubscribeSuccess5;
        options.onFailure5 = OnSubscribeFailure5;
        options.context = ContextOf(*handle);
    } else {
        options.onSuccess = response->onSuccess;
        options.onFailure = response->onFailure;
        options.context = response->context;
    }
    const int rc = SubscribeOnLibrary(handle->paho, topic, options);
    response->token = options.token;
    if (rc == MQTTASYNC_SUCCESS) {
        std::lock_guard<std::mutex> guard(handle->lock);
        if (std::find(handle->topics.begin(), handle->topics.end(), topic) ==
            handle->topics.end()) {
            handle->topics.emplace_back(topic);
        }
    }
    return rc;
}

int HXBAsync_waitForCompletion(HXBAsync handle, HXBAsync_token token, unsigned long timeout) {
    if (handle == nullptr) {
        return MQTTASYNC_FAILURE;
    }
    return MQTTAsync_waitForCompletion(handle->paho, token, timeout);
}

void HXBAsync_freeMessage(HXBAsync_message** message) {
    MQTTAsync_freeMessage(message);
}

void HXBAsync_free(void* memory) {
    MQTTAsync_free(memory);
}

void HXBAsync_destroy(HXBAsync* handle) {
    if (handle == nullptr || *handle == nullptr) {
        return;
    }
    std::shared_ptr<HXBAsync_client> client;
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        // Reads the id through the handle, so the handle must still be live. Another copy of a
        // handle that was already destroyed must not be passed in.
        const auto found = g_clients.find((*handle)->id);
        if (found != g_clients.end()) {
            client = found->second;
            g_clients.erase(found);
        }
    }
    *handle = nullptr;
    if (!client) {
        return;
    }
    {
        std::unique_lock<std::mutex> lock(client->lock);
        client->closing = true;
        // The wait gives up the lock while it sleeps, which lets running callbacks end their
        // claims: with two in progress the count goes 2, 1, 0. A callback that destroys its own
        // client would wait here for itself.
        client->idle.wait(lock, [&client] { return client->running == 0; });
    }
    // Runs with neither lock held and after the last claim has ended. A callback that the library
    // still makes during this call finds no client and returns.
    MQTTAsync_destroy(&client->paho); // closes the connection
}
