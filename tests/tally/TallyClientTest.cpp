#include "PeerHarness.h"
#include "account/VideoParam.h"
#include "config/AppSettings.h"
#include "tally/CTallyClient.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr char kUser[] = "zeltally";
constexpr char kPassword[] = "tally-secret";
constexpr char kMarkerPrefix[] = "ready-";

// Arguments are pasted into the JSON unescaped, so a quote or backslash in one would break the
// message. An empty argument still yields a present member with the value "", which the tests use
// for fields that do not matter.
std::string LightMessage(const std::string& pvwVideo, const std::string& pvwAudio,
                         const std::string& pgmVideo, const std::string& pgmAudio) {
    return R"({"Cmd":"KOVA_LIGHT_STATUS","Data":{"PvwVideoStatus":")" + pvwVideo +
           R"(","PvwAudioStatus":")" + pvwAudio + R"(","PgmVideoStatus":")" + pgmVideo +
           R"(","PgmAudioStatus":")" + pgmAudio + R"("}})";
}

// Exact, case-sensitive comparison of all four states: "on" and "ON" differ, which lets tests
// check that the client passes the text on unchanged.
bool SameStatus(const TallyLightStatus& a, const TallyLightStatus& b) {
    return a.PvwVideoStatus == b.PvwVideoStatus && a.PvwAudioStatus == b.PvwAudioStatus &&
           a.PgmVideoStatus == b.PgmVideoStatus && a.PgmAudioStatus == b.PgmAudioStatus;
}

// The main window's side: records what the client reports, from any thread. Readiness
// markers (a preview video state "ready-N") are kept apart from the lights, so that a marker
// delivered late never counts as a light.
class RecordingNotify : public ITallyNotify {
public:
    void OnTallyStatusText(const std::u16string& text, uint32_t argb) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_statusTexts.push_back(text);
        m_statusColour = argb;
    }
    void OnTallyLightStatus(const TallyLightStatus& status) override {
        std::lock_guard<std::mutex> guard(m_lock);
        // rfind with position 0 can only match at the start, so this is a prefix test: "ready-3"
        // is a marker, "not ready-3" would be a light.
        if (status.PvwVideoStatus.rfind(kMarkerPrefix, 0) == 0) {
            m_markers.push_back(status.PvwVideoStatus);
        } else {
            m_lights.push_back(status);
        }
    }
    void OnTallyConnectionLost() override {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_connectionsLost;
    }
    void OnTallyCreateFailed(const std::u16string& text) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_createFailures.push_back(text);
    }

    int ConnectionsLost() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_connectionsLost;
    }

    // The getters hand out copies made under the lock, so a test can index the result while
    // callbacks go on adding to the original.
    std::vector<TallyLightStatus> Lights() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lights;
    }
    std::vector<std::u16string> StatusTexts() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_statusTexts;
    }
    uint32_t StatusColour() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_statusColour;
    }
    std::vector<std::u16string> CreateFailures() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_createFailures;
    }
    // Forgets lights only. Markers, status texts, create failures and the count of lost
    // connections stay, so tests can still check them after WaitUntilSubscribed has called this.
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lights.clear();
    }
    bool HasMarker(const std::string& marker) const {
        std::lock_guard<std::mutex> guard(m_lock);
        return std::find(m_markers.begin(), m_markers.end(), marker) != m_markers.end();
    }
    bool HasLight(const TallyLightStatus& wanted) const {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto& light : m_lights) {
            if (SameStatus(light, wanted)) {
                return true;
            }
        }
        return false;
    }

private:
    // Guards all the fields below; mutable so that the const getters can take it. It is not
    // recursive, so no method here may call another one that locks.
    mutable std::mutex m_lock;
    std::vector<TallyLightStatus> m_lights;
    std::vector<std::string> m_markers;
    std::vector<std::u16string> m_statusTexts;
    // Colour of the latest status text only, while the texts themselves are all kept.
    uint32_t m_statusColour = 0;
    std::vector<std::u16string> m_createFailures;
    int m_connectionsLost = 0;
};

// A broker with a password file, the settings pointing at it and a room whose fields hold dots.
class TallyClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_broker = zeltest::MqttBroker::Start(kUser, kPassword);
        ASSERT_TRUE(m_broker);
        ASSERT_FALSE(m_files.Path().empty());
        // Set before UseSettings, whose Reload has to run with the directory already pointing at
        // this test's own files.
        setenv("ZEL_FILES_DIR", m_files.Path().c_str(), 1);
        UseSettings(m_broker->Url(), kPassword);
        SetRoom("kova.pub", ".zel.example", "live", "room.1");
    }
    void TearDown() override {
        // Unset first, then reload, so that the settings of this test's temporary directory do not
        // carry over into the next test.
        unsetenv("ZEL_FILES_DIR");
        AppSettings::Instance().Reload();
    }

    void UseSettings(const std::string& brokerUrl, const std::string& password) {
        ASSERT_TRUE(zeltest::WriteTextFile(m_files.File("zelcast.ini"),
                                           "[Endpoints]\nMqttBrokerUrl=" + brokerUrl +
                                               "\nMqttUserName=" + kUser +
                                               "\nMqttPassword=" + password + "\n"));
        AppSettings::Instance().Reload();
    }

    static void SetRoom(const char* pubUrl, const char* domain, const char* application,
                        const char* stream) {
        // Writes to the one global room, which outlives the test. SetUp fills in all four fields
        // again, so a test may change or blank them freely.
        VideoParam& room = TheVideoParam();
        room.strmqPubUrlPub = pubUrl;
        room.strDomain = domain;
        room.PublishRoomInfo = application;
        room.stream = stream;
    }

    // A hostile broker that the settings point at, and `client` started on it until it has
    // subscribed; nullptr (a failure) when it did not.
    std::unique_ptr<zeltest::HostileMqttBroker> SubscribeOnHostileBroker(CTallyClient& client) {
        auto broker = zeltest::HostileMqttBroker::Start();
        if (!broker) {
            ADD_FAILURE() << "the hostile broker did not start";
            return nullptr;
        }
        UseSettings(broker->Url(), kPassword);
        client.StartTallyClient();
        if (!zeltest::WaitUntil([&] { return !broker->Subscriptions().empty(); }, 15s)) {
            ADD_FAILURE() << "the client never subscribed on the hostile broker";
            return nullptr;
        }
        return broker;
    }

    // Publishes one message with QoS 1 and waits until the broker has it.
    bool Publish(const std::string& topic, const std::string& payload) {
        // The payload travels in a file because a command-line argument could not hold the NUL
        // byte or the 8 MiB message that some tests send. Calls share one file name, so they must
        // not overlap.
        const std::string file = m_files.File("payload");
        if (!zeltest::WriteTextFile(file, payload)) {
            return false;
        }
        const zeltest::RunResult result = zeltest::ChildProcess::Run(
            {"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(m_broker->Port()), "-u",
             kUser, "-P", kPassword, "-q", "1", "-t", topic, "-f", file},
            10s);
        return result.exitCode == 0;
    }

    // Publishes a marker message of its own until the client reports it (the subscription is
    // in place), then forgets the lights recorded so far. Repeats of the marker may still
    // arrive later; they are not lights.
    bool WaitUntilSubscribed(RecordingNotify& notify, const std::string& topic,
                             std::chrono::milliseconds timeout = 15s) {
        // A new number for each call matters because markers are never cleared. After a broker
        // restart "ready-1" is still on record from the first wait, and only "ready-2" can prove
        // that the new subscription works.
        const std::string marker = kMarkerPrefix + std::to_string(++m_markerCount);
        const bool ready = zeltest::WaitUntil(
            [&] {
                // The result is ignored on purpose: while the broker is restarting a publish may
                // fail, and the next round simply sends the marker again. A message sent before
                // the subscription exists is not delivered to the client, hence the repeats rather
                // than one long wait.
                Publish(topic, LightMessage(marker, "", "", ""));
                return zeltest::WaitUntil([&] { return notify.HasMarker(marker); }, 300ms);
            },
            timeout);
        // Runs on a timeout too, so the record of lights starts empty whatever is returned.
        notify.Clear();
        return ready;
    }

    // What SetUp's room comes to once joined and stripped of dots: "kova.pub" + ".zel.example" +
    // "live" + "room.1". Change both together.
    static constexpr char kTopic[] = "kovapubzelexampleliveroom1";
    std::unique_ptr<zeltest::MqttBroker> m_broker;
    int m_markerCount = 0;
    zeltest::TempDir m_files{"zeltally"};
    // Belongs to the fixture, so it outlives the clients that test bodies create with a reference
    // to it.
    RecordingNotify m_notify;
};

} // namespace

TEST_F(TallyClientTest, LightMessagesOnTheRoomTopicReachTheOwner) {
    CTallyClient client(m_notify);
    client.StartTallyClient();
    ASSERT_TRUE(WaitUntilSubscribed(m_notify, kTopic));
    ASSERT_FALSE(m_notify.StatusTexts().empty());
    EXPECT_EQ(m_notify.StatusTexts().front(), u"onConnectSuccess");
    EXPECT_EQ(m_notify.StatusColour(), 0xFF00FF00U);

    // The third entry has mixed case in three fields: it must arrive letter for letter and yet
    // light nothing.
    const std::vector<TallyLightStatus> sent = {
        {"ON", "ON", "ON", "OFF"},
        {"OFF", "ON", "OFF", "OFF"},
        {"on", "On", "OFF", "oN"},
    };
    for (const auto& status : sent) {
        ASSERT_TRUE(Publish(kTopic, LightMessage(status.PvwVideoStatus, status.PvwAudioStatus,
                                                 status.PgmVideoStatus, status.PgmAudioStatus)));
    }
    ASSERT_TRUE(zeltest::WaitUntil([&] { return m_notify.Lights().size() >= sent.size(); }, 10s));
    // One publish finishes before the next begins, so the lights are expected in sending order and
    // can be compared by index.
    const auto lights = m_notify.Lights();
    ASSERT_EQ(lights.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_TRUE(SameStatus(lights[i], sent[i])) << i;
    }
    // Entry 0 has both preview and programme on, and programme wins.
    EXPECT_EQ(EvaluateTallyLights(lights[0]), TallyLight::Programme);
    EXPECT_EQ(EvaluateTallyLights(lights[1]), TallyLight::Preview);
    EXPECT_EQ(EvaluateTallyLights(lights[2]), TallyLight::None);
}

TEST_F(TallyClientTest, MalformedMessagesAreDropped) {
    CTallyClient client(m_notify);
    client.StartTallyClient();
    ASSERT_TRUE(WaitUntilSubscribed(m_notify, kTopic));

    // In order: no JSON, no "Data", one of the four states absent, a state that is an array, a
    // different "Cmd", an empty payload and runaway nesting.
    const std::string malformed[] = {
        "not json at all",
        R"({"Cmd":"KOVA_LIGHT_STATUS"})",
        R"({"Cmd":"KOVA_LIGHT_STATUS","Data":{"PvwVideoStatus":"ON","PvwAudioStatus":"ON",)"
        R"("PgmVideoStatus":"ON"}})",
        R"({"Cmd":"KOVA_LIGHT_STATUS","Data":{"PvwVideoStatus":["ON"],"PvwAudioStatus":"ON",)"
        R"("PgmVideoStatus":"ON","PgmAudioStatus":"ON"}})",
        R"({"Cmd":"KOVA_TALLY","Data":{"PvwVideoStatus":"ON","PvwAudioStatus":"ON",)"
        R"("PgmVideoStatus":"ON","PgmAudioStatus":"ON"}})",
        "",
        std::string(5000, '['), // deeper than the JSON reader goes: it raises
    };
    for (const auto& payload : malformed) {
        ASSERT_TRUE(Publish(kTopic, payload)) << payload.substr(0, 80);
    }
    // The text ends at its first NUL: what follows does not spoil the message.
    ASSERT_TRUE(Publish(kTopic, LightMessage("OFF", "OFF", "ON", "OFF") + std::string(1, '\0') +
                                    "trailing bytes"));

    // The good message was sent last, so once it is here the malformed ones have been handled as
    // well. A single light on record means that none of them got through.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !m_notify.Lights().empty(); }, 10s));
    const auto lights = m_notify.Lights();
    ASSERT_EQ(lights.size(), 1U);
    EXPECT_TRUE(SameStatus(lights[0], {"OFF", "OFF", "ON", "OFF"}));
}

TEST_F(TallyClientTest, SecondStartReplacesTheFirstClient) {
    CTallyClient client(m_notify);
    client.StartTallyClient();
    ASSERT_TRUE(WaitUntilSubscribed(m_notify, kTopic));

    // The room has to change before the second start, since a client keeps the topic of the room
    // it was started with.
    SetRoom("kova.pub", ".zel.example", "live", "room.2");
    client.StartTallyClient();
    ASSERT_TRUE(WaitUntilSubscribed(m_notify, "kovapubzelexampleliveroom2"));

    // A first client would receive the first room's message on its own connection; by the
    // time two later messages have come through the second one, it would have arrived too.
    ASSERT_TRUE(Publish(kTopic, LightMessage("ON", "", "", "")));
    ASSERT_TRUE(Publish("kovapubzelexampleliveroom2", LightMessage("", "", "ON", "")));
    ASSERT_TRUE(Publish("kovapubzelexampleliveroom2", LightMessage("", "", "", "ON")));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return m_notify.Lights().size() >= 2; }, 10s));
    const auto lights = m_notify.Lights();
    ASSERT_EQ(lights.size(), 2U) << "the first room's client still delivers";
    // The three messages set different fields, so a light from the first room could not pass for
    // one of these two.
    EXPECT_TRUE(SameStatus(lights[0], {"", "", "ON", ""}));
    EXPECT_TRUE(SameStatus(lights[1], {"", "", "", "ON"}));
}

TEST_F(TallyClientTest, RapidRestartsLeaveExactlyOneClient) {
    CTallyClient client(m_notify);
    for (int start = 0; start < 10; ++start) { // each replaces one that may still be connecting
        client.StartTallyClient();
    }
    ASSERT_TRUE(WaitUntilSubscribed(m_notify, kTopic));

    ASSERT_TRUE(Publish(kTopic, LightMessage("ON", "", "", "")));
    ASSERT_TRUE(Publish(kTopic, LightMessage("", "ON", "", "")));
    const TallyLightStatus last{"", "ON", "", ""};
    // Waits for the last message, not for a count of two: with two clients alive, the first
    // message delivered twice would already make two lights and hide the fault.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return m_notify.HasLight(last); }, 10s));
    const auto lights = m_notify.Lights();
    ASSERT_EQ(lights.size(), 2U) << "a message came through more than one client";
    EXPECT_TRUE(SameStatus(lights[0], {"ON", "", "", ""}));
}

TEST_F(TallyClientTest, WrongPasswordGivesNoLightsAndNoMessage) {
    // The refused client must be started while the wrong password is in the settings; the right
    // one is written back only afterwards, for the witness.
    UseSettings(m_broker->Url(), "not-the-password");
    CTallyClient refused(m_notify);
    refused.StartTallyClient();

    // A client with the right keys on the same topic shows when the message was delivered.
    UseSettings(m_broker->Url(), kPassword);
    // A recorder of its own keeps the witness's callbacks out of m_notify, which must stay empty.
    // Declared before the witness so that it is destroyed after it.
    RecordingNotify witnessNotify;
    CTallyClient witness(witnessNotify);
    witness.StartTallyClient();
    ASSERT_TRUE(WaitUntilSubscribed(witnessNotify, kTopic));
    ASSERT_TRUE(Publish(kTopic, LightMessage("ON", "ON", "ON", "ON")));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !witnessNotify.Lights().empty(); }, 10s));

    EXPECT_TRUE(m_notify.Lights().empty());
    EXPECT_TRUE(m_notify.StatusTexts().empty());
    EXPECT_TRUE(m_notify.CreateFailures().empty());
}

// How often the broker has refused a connection for its keys.
int RefusalCount(const std::string& log) {
    int count = 0;
    // Each search starts one character past the last hit, so no hit is counted twice. With hits at
    // 10 and 60 the searches start at 0, 11 and 61 and the result is 2; an empty log gives 0. It
    // relies on the wording of the broker's log.
    for (std::size_t at = log.find("not authorised"); at != std::string::npos;
         at = log.find("not authorised", at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(TallyClientTest, RefusedFirstConnectionIsNotRetried) {
    UseSettings(m_broker->Url(), "not-the-password");
    CTallyClient client(m_notify);
    client.StartTallyClient();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return RefusalCount(m_broker->Log()) > 0; }, 10s));

    // The library's automatic reconnection would try again within a few seconds, and go on
    // every 16 s with keys that cannot work. No later attempt means none came in this time.
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(RefusalCount(m_broker->Log()), 1) << m_broker->Log();
    EXPECT_TRUE(m_notify.StatusTexts().empty());
}

TEST_F(TallyClientTest, LightsComeBackAfterTheBrokerRestarts) {
    CTallyClient client(m_notify);
    client.StartTallyClient();
    ASSERT_TRUE(WaitUntilSubscribed(m_notify, kTopic));

    // Returns the broker to service on the address the client already has; the test does not start
    // the client again.
    ASSERT_TRUE(m_broker->Restart());
    // The client reconnects on its own and subscribes again.
    ASSERT_TRUE(WaitUntilSubscribed(m_notify, kTopic, 40s));
    ASSERT_TRUE(Publish(kTopic, LightMessage("ON", "OFF", "OFF", "OFF")));
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            return m_notify.HasLight({"ON", "OFF", "OFF", "OFF"});
        },
        10s));
}

// A broker that is down at login is tried again and again, with a wait that stops growing;
// meanwhile the owner hears once that there is no connection, and the lights come once it is up.
TEST_F(TallyClientTest, BrokerDownAtTheStartIsRetriedUntilItComes) {
    const int port = zeltest::FreeTcpPort();
    UseSettings("tcp://127.0.0.1:" + std::to_string(port), kPassword);
    CTallyClient client(m_notify);
    client.StartTallyClient();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return m_notify.ConnectionsLost() == 1; }, 15s));
    std::this_thread::sleep_for(3s); // a few failed retries
    EXPECT_EQ(m_notify.ConnectionsLost(), 1);
    EXPECT_TRUE(m_notify.StatusTexts().empty());

    const auto up = std::chrono::steady_clock::now();
    auto late = zeltest::MqttBroker::Start(kUser, kPassword, port);
    ASSERT_TRUE(late);
    m_broker = std::move(late); // Publish goes there
    ASSERT_TRUE(WaitUntilSubscribed(m_notify, kTopic, 40s));
    std::printf("tally: subscribed %lld ms after the broker came up\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - up)
                                           .count()));
    ASSERT_FALSE(m_notify.StatusTexts().empty());
    EXPECT_EQ(m_notify.StatusTexts().front(), u"onConnectSuccess");
}

// A broker that knows only 3.1.1 refuses MQTT 5: the client asks again in 3.1.1 and works as
// before. What such a broker sends on topics the client never asked for is dropped.
TEST_F(TallyClientTest, OlderBrokerGetsThreeOneOneAndForeignTopicsAreDropped) {
    CTallyClient client(m_notify);
    auto broker = SubscribeOnHostileBroker(client);
    ASSERT_TRUE(broker);
    EXPECT_EQ(broker->ConnectLevels(), (std::vector<int>{5, 4}));
    EXPECT_EQ(broker->Subscriptions(), (std::vector<std::string>{kTopic}));
    ASSERT_FALSE(m_notify.StatusTexts().empty());
    EXPECT_EQ(m_notify.StatusTexts().front(), u"onConnectSuccess");

    ASSERT_TRUE(broker->Publish("otherroom", LightMessage("", "", "ON", ""), 1000));
    ASSERT_TRUE(broker->Publish(kTopic, LightMessage("ON", "", "", "")));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !m_notify.Lights().empty(); }, 10s));
    const auto lights = m_notify.Lights();
    ASSERT_EQ(lights.size(), 1U) << "a message of another topic was delivered";
    EXPECT_TRUE(SameStatus(lights[0], {"ON", "", "", ""}));
    EXPECT_EQ(client.ForeignMessagesDropped(), 1000U);
    EXPECT_EQ(m_notify.ConnectionsLost(), 0);
}

TEST_F(TallyClientTest, ClientThatCannotBeCreatedShowsTheMessage) {
    UseSettings("bogus://127.0.0.1:1", kPassword);
    CTallyClient client(m_notify);
    client.StartTallyClient();
    // Checked without waiting: the failure has to be reported before StartTallyClient returns, and
    // no client may be left behind.
    EXPECT_FALSE(client.HasClient());
    const auto failures = m_notify.CreateFailures();
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_EQ(failures[0], u"创建连接异常");
}

TEST_F(TallyClientTest, TopicIsTheRoomsAtStartNotWhenTheConnectionCompletes) {
    CTallyClient client(m_notify);
    client.StartTallyClient();
    // A new login's worker rewrites the room while this client is still connecting.
    SetRoom("other.pub", ".zel.example", "live", "room.9");
    ASSERT_TRUE(WaitUntilSubscribed(m_notify, kTopic));
    // Sent before the message on the original topic. A client that had picked up the rewritten
    // room would record this programme light, and the checks below would fail.
    ASSERT_TRUE(Publish("otherpubzelexampleliveroom9", LightMessage("", "", "ON", "")));
    ASSERT_TRUE(Publish(kTopic, LightMessage("ON", "", "", "")));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !m_notify.Lights().empty(); }, 10s));
    const auto lights = m_notify.Lights();
    ASSERT_EQ(lights.size(), 1U);
    EXPECT_TRUE(SameStatus(lights[0], {"ON", "", "", ""}));
}

TEST_F(TallyClientTest, RoomWithoutTopicSubscribesToNothingAndKeepsTheConnection) {
    SetRoom("", "", "", "");
    CTallyClient client(m_notify);
    client.StartTallyClient();
    // With no topic there is nowhere to publish a marker, so the status text is the sign that the
    // connection is up.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !m_notify.StatusTexts().empty(); }, 10s));
    // The broker drops a client that asks for an empty topic filter; the loss would come at
    // once.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(m_notify.ConnectionsLost(), 0) << m_broker->Log();
    EXPECT_TRUE(client.HasClient());
}

// A room value with control characters or invalid UTF-8 makes a topic the broker refuses (it
// drops the client after the SUBSCRIBE, again after every reconnection): it is not asked for,
// the connection stays, and the status line says so once.
TEST_F(TallyClientTest, TopicTheBrokerRefusesIsNotSubscribedAndToldOnce) {
    for (const char* stream : {"room\r\n1", "room\xff"}) {
        SCOPED_TRACE(stream);
        RecordingNotify notify;
        SetRoom("kova.pub", ".zel.example", "live", stream);
        CTallyClient client(notify);
        client.StartTallyClient();
        ASSERT_TRUE(zeltest::WaitUntil([&] { return notify.StatusTexts().size() >= 2; }, 10s));
        std::this_thread::sleep_for(1500ms); // a refused SUBSCRIBE would end the link at once
        EXPECT_EQ(notify.ConnectionsLost(), 0) << m_broker->Log();
        const auto texts = notify.StatusTexts();
        ASSERT_EQ(texts.size(), 2U);
        EXPECT_EQ(texts[1], u"房间信息含无效字符，指示灯不可用");
    }
}

TEST_F(TallyClientTest, LostBrokerConnectionIsReportedAtOnce) {
    CTallyClient client(m_notify);
    client.StartTallyClient();
    ASSERT_TRUE(WaitUntilSubscribed(m_notify, kTopic));
    // Zero before the stop shows that the single loss counted below comes from it.
    EXPECT_EQ(m_notify.ConnectionsLost(), 0);
    m_broker->Stop();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return m_notify.ConnectionsLost() == 1; }, 2s));
}

// A light message whose "Data" carries an extra member padded to `bytes` in all.
std::string PaddedLightMessage(std::size_t bytes, const std::string& pgmVideo) {
    const std::string head = R"({"Cmd":"KOVA_LIGHT_STATUS","Data":{"PvwVideoStatus":"",)"
                             R"("PvwAudioStatus":"","PgmVideoStatus":")" +
                             pgmVideo + R"(","PgmAudioStatus":"","Pad":")";
    const std::string tail = R"("}})";
    // The padding fills whatever the frame leaves: with "ON" the head is 124 bytes and the tail 3,
    // so 200 bytes in all need 73 of padding. `bytes` must not be less than the frame, because the
    // subtraction is unsigned and would wrap round.
    return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

TEST_F(TallyClientTest, MessagesOverTheSizeBoundAreDroppedUnreadAndCounted) {
    CTallyClient client(m_notify);
    client.StartTallyClient();
    ASSERT_TRUE(WaitUntilSubscribed(m_notify, kTopic));

    constexpr std::size_t kBound = CTallyClient::kMaxMessageBytes;
    ASSERT_TRUE(Publish(kTopic, PaddedLightMessage(kBound + 1, "ON")));
    // Past the packet size the client asked for, the broker does not send it at all.
    ASSERT_TRUE(Publish(kTopic, PaddedLightMessage(8 * 1024 * 1024, "ON")));
    ASSERT_TRUE(Publish(kTopic, PaddedLightMessage(kBound, "OFF")));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !m_notify.Lights().empty(); }, 10s));
    const auto lights = m_notify.Lights();
    ASSERT_EQ(lights.size(), 1U) << "a message over the bound was delivered";
    EXPECT_EQ(lights[0].PgmVideoStatus, "OFF") << "the message at the bound is read";
    EXPECT_EQ(client.OversizeMessagesDropped(), 1U);
}

// A field of this process's status in KiB: "VmHWM" (the largest resident size it has had),
// "VmRSS".
long StatusKib(const std::string& field) {
    std::istringstream status(zeltest::ReadTextFile("/proc/self/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        }
    }
    return -1;
}

// The sanitizers hold freed memory back (quarantine, shadow): a flood's memory bound means
// nothing in their builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMemoryMeasurable = false;
#else
constexpr bool kMemoryMeasurable = true;
#endif

long PeakResidentKib() {
    return StatusKib("VmHWM");
}

// Huge messages (200 MB) are the broker's to hold back: the client never reads them, so its memory
// does not rise by their size, and the lights go on after them.
TEST_F(TallyClientTest, HugeMessagesNeverReachTheClientsMemory) {
    CTallyClient client(m_notify);
    client.StartTallyClient();
    ASSERT_TRUE(WaitUntilSubscribed(m_notify, kTopic));
    const long before = PeakResidentKib();
    ASSERT_GT(before, 0);
    // Made by the shell, so that this process never holds the message itself.
    const std::string file = m_files.File("huge");
    const zeltest::RunResult made = zeltest::ChildProcess::Run(
        {"sh", "-c",
         R"(printf '{"Cmd":"KOVA_LIGHT_STATUS","Data":{"PgmVideoStatus":"ON","Pad":"' > )" + file +
             " && head -c 209715200 /dev/zero | tr '\\0' x >> " + file + R"( && printf '"}}' >> )" +
             file});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    for (int i = 0; i < 3; ++i) {
        const zeltest::RunResult sent = zeltest::ChildProcess::Run(
            {"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(m_broker->Port()), "-u",
             kUser, "-P", kPassword, "-q", "1", "-t", kTopic, "-f", file},
            60s);
        ASSERT_EQ(sent.exitCode, 0) << sent.output;
    }
    ASSERT_TRUE(Publish(kTopic, LightMessage("", "", "", "ON")));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return m_notify.HasLight({"", "", "", "ON"}); }, 20s));
    std::printf("tally: three 200 MB messages raised the largest resident size by %ld KiB\n",
                PeakResidentKib() - before);
    EXPECT_LE(PeakResidentKib() - before, 10 * 1024);
    EXPECT_TRUE(m_notify.Lights().size() == 1U) << "a huge message was delivered";
}

const std::vector<std::string> kFloodLights = {
    LightMessage("ON", "OFF", "OFF", "OFF"),
    LightMessage("OFF", "OFF", "ON", "OFF"),
};

// A flood through mosquitto is read at the gate's pace: the owner hears of a few messages,
// not of every one, memory stays, and the lights end on the state sent after it.
TEST_F(TallyClientTest, FloodThroughTheBrokerIsReadAtTheGatesPace) {
    CTallyClient client(m_notify);
    client.StartTallyClient();
    ASSERT_TRUE(WaitUntilSubscribed(m_notify, kTopic));
    const long before = StatusKib("VmRSS");

    auto flood = zeltest::MqttFlood::Start(
        {m_broker->Port(), kTopic, kFloodLights, 50000, 3.0, kUser, kPassword});
    ASSERT_TRUE(flood);
    const std::uint64_t sent = flood->Wait();
    ASSERT_GE(sent, 100000U);
    // The broker may still be passing on the flood when a message sent after it comes in.
    const TallyLightStatus last{"", "", "", "ON"};
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            return Publish(kTopic, LightMessage("", "", "", "ON")) &&
                   zeltest::WaitUntil([&] { return SameStatus(m_notify.Lights().back(), last); },
                                      1s);
        },
        60s));

    const auto lights = m_notify.Lights();
    std::printf("tally: %llu flood messages gave the owner %zu lights, %lu held back; resident "
                "memory %+ld KiB\n",
                static_cast<unsigned long long>(sent), lights.size(), client.MessagesHeldBack(),
                StatusKib("VmRSS") - before);
    EXPECT_LT(lights.size(), sent / 100) << "every message reached the owner";
    EXPECT_GT(client.MessagesHeldBack(), sent / 2);
    if (kMemoryMeasurable) {
        EXPECT_LE(StatusKib("VmRSS") - before, 10 * 1024);
    }
    EXPECT_EQ(m_notify.ConnectionsLost(), 0);
}

// A broker of its own sends as fast as the client reads: the same pace, and the client can be
// stopped in the middle of it, after which nothing more reaches the owner.
TEST_F(TallyClientTest, HostileFloodIsReadAtTheGatesPaceAndStopsWithTheClient) {
    CTallyClient client(m_notify);
    auto broker = SubscribeOnHostileBroker(client);
    ASSERT_TRUE(broker);
    const long before = StatusKib("VmRSS");

    std::atomic<std::uint64_t> sent{0}; // as fast as the client reads: far more than it can
    std::thread flood([&] { sent = broker->Flood(kTopic, kFloodLights, 10000000, 30.0); });
    ASSERT_TRUE(zeltest::WaitUntil([&] { return client.MessagesHeldBack() > 200000; }, 30s));
    const unsigned long heldBack = client.MessagesHeldBack();
    client.DestroyTallyClient();
    const std::size_t heard = m_notify.Lights().size();
    flood.join(); // the client's connection closed under it
    EXPECT_LT(heard, heldBack / 100) << "every message reached the owner";
    std::this_thread::sleep_for(300ms); // a kept message would be read by now
    EXPECT_EQ(m_notify.Lights().size(), heard) << "a light came after the client was destroyed";
    std::printf("tally: a hostile broker sent %llu messages; the owner heard %zu; resident memory "
                "%+ld KiB\n",
                static_cast<unsigned long long>(sent.load()), heard, StatusKib("VmRSS") - before);
    if (kMemoryMeasurable) {
        EXPECT_LE(StatusKib("VmRSS") - before, 10 * 1024);
    }
}
