#include "tally/CTallyClient.h"

#include "account/VideoParam.h"
#include "config/AppSettings.h"
#include "net/TextHelpers.h"
#include "platform/RandomGuid.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char16_t kCreateFailedText[] = u"创建连接异常";
constexpr char16_t kConnectedText[] = u"onConnectSuccess";
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr unsigned long kSubscribeWaitMs = 1000;

void IgnoreConnectionLost(void*, char*) {}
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
    HXBAsync_setCallbacks(client, this, IgnoreConnectionLost, OnTallyMessage,
                          IgnoreDeliveryComplete);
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
    const std::string topic = MakeTallyTopic(TheVideoParam());
    // A wildcard from the room record would subscribe to other rooms' lights.
    if (topic.find_first_of("+#") != std::string::npos) {
        std::printf("tally: topic \"%s\" holds an MQTT wildcard; not subscribed\n", topic.c_str());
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
    // The lights keep their state; there is no message and no retry.
}

int CTallyClient::OnTallyMessage(void* context, char* topicName, int, HXBAsync_message* message) {
    auto& self = *static_cast<CTallyClient*>(context);
    const auto* payload = static_cast<const char*>(message->payload);
    const std::size_t length =
        payload != nullptr ? strnlen(payload, static_cast<std::size_t>(message->payloadlen)) : 0;
    if (const auto status =
            ParseTallyLightMessage(std::string(payload != nullptr ? payload : "", length))) {
        self.m_notify.OnTallyLightStatus(*status);
    }
    HXBAsync_freeMessage(&message);
    HXBAsync_free(topicName);
    return 1;
}
