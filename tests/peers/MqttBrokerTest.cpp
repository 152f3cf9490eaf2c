/*
 * Starts real MQTT brokers and checks them from outside with the mosquitto command-line clients.
 * Each check is a round trip in which one process publishes and a second one subscribes
 * afterwards, with the exit codes telling whether the broker let them in. One test follows an open
 * broker through a restart and its destruction, the other tries right and wrong logins on a broker
 * with a password.
 */
#include "PeerHarness.h"
#include "PeerTestUtil.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using zeltest::ChildProcess;
using zeltest::MqttBroker;

namespace {

// An empty user gives no arguments at all, so the client connects anonymously instead of with an
// empty name.
std::vector<std::string> Credentials(const std::string& user, const std::string& password) {
    std::vector<std::string> args;
    if (!user.empty()) {
        args = {"-u", user, "-P", password};
    }
    return args;
}

// Publishes a retained message, then reads it back with a fresh subscriber: a round trip
// that needs no timing between the two clients. Returns what the subscriber printed, or ""
// when either side was refused.
std::string RoundTrip(const MqttBroker& broker, const std::string& user,
                      const std::string& password, const std::string& payload) {
    std::vector<std::string> pub = {
        "mosquitto_pub", "-h", "127.0.0.1", "-p",   std::to_string(broker.Port()), "-t",
        "zel/test",      "-r", "-m",        payload};
    // The subscriber leaves after one message (-C 1) or gives up after 5 seconds (-W 5), so a lost
    // message cannot hang the test.
    std::vector<std::string> sub = {"mosquitto_sub",
                                    "-h",
                                    "127.0.0.1",
                                    "-p",
                                    std::to_string(broker.Port()),
                                    "-t",
                                    "zel/test",
                                    "-C",
                                    "1",
                                    "-W",
                                    "5"};
    for (auto* argv : {&pub, &sub}) {
        const auto credentials = Credentials(user, password);
        argv->insert(argv->end(), credentials.begin(), credentials.end());
    }
    if (ChildProcess::Run(pub).exitCode != 0) {
        return "";
    }
    const auto received = ChildProcess::Run(sub);
    return received.exitCode == 0 ? received.output : "";
}

} // namespace

TEST(MqttBroker, AnonymousBrokerCarriesMessagesAndComesBackOnItsPort) {
    auto broker = MqttBroker::Start();
    ASSERT_NE(broker, nullptr);
    EXPECT_EQ(broker->Url(), "tcp://127.0.0.1:" + std::to_string(broker->Port()));
    EXPECT_EQ(RoundTrip(*broker, "", "", "{\"state\":1}"), "{\"state\":1}\n");

    const int port = broker->Port();
    const pid_t first = broker->Pid();
    ASSERT_TRUE(broker->Restart()) << broker->Log();
    EXPECT_TRUE(zeltest::ProcessGone(first));
    EXPECT_EQ(broker->Port(), port);
    // The payload differs from the first one, so a message retained from before the restart could
    // not pass for this one.
    EXPECT_EQ(RoundTrip(*broker, "", "", "again"), "again\n");

    const pid_t second = broker->Pid();
    // Destroying the broker object must end and reap its process, hence the pid is saved first.
    broker.reset();
    EXPECT_TRUE(zeltest::ProcessGone(second));
}

TEST(MqttBroker, PasswordBrokerAdmitsOnlyItsUser) {
    // The space in the password checks that it survives as one value on its way to the broker.
    auto broker = MqttBroker::Start("zeluser", "s3cret pass");
    ASSERT_NE(broker, nullptr);
    struct Case {
        const char* user;
        const char* password;
        bool admitted;
    } cases[] = {
        {"zeluser", "s3cret pass", true},
        {"zeluser", "wrong", false},
        {"other", "s3cret pass", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        const std::string got = RoundTrip(*broker, c.user, c.password, "hello");
        // A refused publisher and a refused subscriber both come back as an empty string.
        EXPECT_EQ(got, c.admitted ? "hello\n" : "") << c.user << "/" << c.password;
    }
    const pid_t pid = broker->Pid();
    broker.reset();
    EXPECT_TRUE(zeltest::ProcessGone(pid));
}
