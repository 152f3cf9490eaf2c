#include "tally/CTallyClient.h"

#include "account/VideoParam.h"
#include "config/AppSettings.h"
#include "net/TextHelpers.h"
#include "platform/RandomGuid.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr char16_t kCreateFailedText[] = u"创建连接异常";
constexpr char16_t kConnectedText[] = u"onConnectSuccess";
constexpr char16_t kBadTopicText[] = u"房间信息含无效字符，指示灯不可用";
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr unsigned long kSubscribeWaitMs = 1000;

// The client only subscribes: nothing it sends needs a delivery report, and a refused
// subscription leaves the lights grey, as a broker that never answers does. The layer wants a
// callback for each all the same.
void IgnoreDeliveryComplete(void*, HXBAsync_token) {}
void IgnoreSubscribeSuccess(void*, HXBAsync_successData*) {}
void IgnoreSubscribeFailure(void*, HXBAsync_failureData*) {}

std::string MakeClientId() {
    Guid guid;
    return CoCreateGuid(guid) ? FormatTallyClientId(guid) : std::string();
}

} // namespace

CTallyClient::CTallyClient(ITallyNotify& notify) : m_notify(notify) {}

CTallyClient::~CTallyClient() {
    DestroyTallyClient();
}

void CTallyClient::DestroyTallyClient() {
    HXBAsync client = m_client.exchange(nullptr);
    HXBAsync_destroy(&client);
    m_gate.reset(); // no message comes any more; one it keeps is not read
}

void CTallyClient::StartTallyClient() {
    DestroyTallyClient();
    const AppSettings& settings = AppSettings::Instance();
    HXBAsync client = nullptr;
    HXBAsync_create(&client, settings.MqttBrokerUrl().c_str(), MakeClientId().c_str());
    if (client == nullptr) {
        m_notify.OnTallyCreateFailed(kCreateFailedText);
        return;
    }
    HXBAsync_setCallbacks(client, this, OnTallyConnectionLost, OnTallyMessage,
                          IgnoreDeliveryComplete);
    m_topic = MakeTallyTopic(TheVideoParam());
    m_gate = std::make_unique<TallyMessageGate>(
        [this](std::string_view payload) { ReadLights(payload); });
    m_client = client;
    const std::string userName = AnsiToUtf8(settings.MqttUserName());
    const std::string password = AnsiToUtf8(settings.MqttPassword());
    if (HXBAsync_connect(client, userName.c_str(), password.c_str(), OnTallyConnected,
                         OnTallyConnectFailed, this) != HXBASYNC_SUCCESS) {
        DestroyTallyClient();
    }
}

void CTallyClient::OnTallyConnected(void* context, HXBAsync_successData*) {
    auto& self = *static_cast<CTallyClient*>(context);
    self.m_notify.OnTallyStatusText(kConnectedText, kGreen);
    const std::string& topic = self.m_topic;
    // The broker takes an empty filter for a malformed request and drops the connection.
    if (topic.empty()) {
        std::fprintf(stderr, "tally: the room gives no topic; not subscribed\n");
        return;
    }
    // The broker drops a client that asks for such a topic, and would again after every
    // reconnection: the lights could never be known.
    if (!IsSubscribableTopic(topic)) {
        self.m_notify.OnTallyStatusText(kBadTopicText, kRed);
        std::fprintf(stderr, "tally: the room's topic holds control characters or invalid "
                             "UTF-8; not subscribed\n");
        return;
    }
    // A wildcard from the room record would subscribe to other rooms' lights.
    if (topic.find_first_of("+#") != std::string::npos) {
        std::fprintf(stderr, "tally: topic \"%s\" holds an MQTT wildcard; not subscribed\n",
                     topic.c_str());
        return;
    }
    HXBAsync client = self.m_client.load();
    HXBAsync_responseOptions response = HXBAsync_responseOptions_initializer;
    response.onSuccess = IgnoreSubscribeSuccess;
    response.onFailure = IgnoreSubscribeFailure;
    response.context = client;
    if (HXBAsync_subscribe(client, topic.c_str(), &response) == HXBASYNC_SUCCESS) {
        std::printf("HXBASYNC_SUCCESS\n");
        std::fflush(stdout);
    }
    HXBAsync_waitForCompletion(client, response.token, kSubscribeWaitMs);
}

void CTallyClient::OnTallyConnectFailed(void*, HXBAsync_failureData*) {
    // The broker refused the keys: the lights keep their state; there is no message and no
    // retry (a broker that is not there yet is retried by the layer).
}

void CTallyClient::OnTallyConnectionLost(void* context, char*) {
    static_cast<CTallyClient*>(context)->m_notify.OnTallyConnectionLost();
}

int CTallyClient::OnTallyMessage(void* context, char* topicName, int topicLen,
                                 HXBAsync_message* message) {
    auto& self = *static_cast<CTallyClient*>(context);
    const std::string_view topic(topicName, topicLen > 0 ? static_cast<std::size_t>(topicLen)
                                                         : std::strlen(topicName));
    const std::size_t length = message->payloadlen > 0 ? message->payloadlen : 0;
    const TallyMessage checked = CheckTallyMessage(self.m_topic, topic, length, kMaxMessageBytes);
    if (checked.foreign) {
        self.m_foreignDropped.fetch_add(1); // a broker may send what was not asked for
    } else if (checked.oversize) {
        self.DropOversize(message->payloadlen);
    } else if (message->payload != nullptr) {
        self.m_gate->Offer(std::string_view(static_cast<const char*>(message->payload), length));
    }
    HXBAsync_freeMessage(&message);
    HXBAsync_free(topicName);
    return 1;
}

void CTallyClient::ReadLights(std::string_view payload) {
    if (const std::optional<TallyLightStatus> status = ReadTallyPayload(payload)) {
        m_notify.OnTallyLightStatus(*status);
    }
}

void CTallyClient::DropOversize(int length) {
    // fetch_add returns the count before the increment, so only the first drop sees 0 and prints.
    if (m_oversizeDropped.fetch_add(1) == 0) {
        std::fprintf(
            stderr,
            "tally: dropped a message of %d bytes (more than %d); later ones are only counted\n",
            length, kMaxMessageBytes);
    }
}
