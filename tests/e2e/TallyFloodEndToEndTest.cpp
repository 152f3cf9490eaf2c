// A flood of tally light messages against the program as a presenter runs it (a tray and a
// window manager, so that every light change also changes the tray icon): through mosquitto
// from a publisher of the test's own, and from a hostile broker that sends as it likes.

#include "ProgramHelpers.h"
#include "TallyFloodSession.h"

#include <csignal>
#include <gtest/gtest.h>

namespace zeltest {
namespace {

using namespace std::chrono_literals;

class TallyFloodEndToEnd : public ::testing::TestWithParam<bool> {};

// 100 000 messages a second: memory stays, a click acts, SIGTERM ends the program during the
// flood, and the settings it saves on the way out are whole.
TEST_P(TallyFloodEndToEnd, MemoryClicksAndExitHoldDuringAFlood) {
    TallyFloodSession::Options options;
    options.hostile = GetParam();
    auto session = TallyFloodSession::Start(options);
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->ShowLight(false, 30s)) << session->Program().Log();
    const long before = session->ResidentKib();
    ASSERT_GT(before, 0);

    ASSERT_TRUE(session->StartFlood(100000, 60.0)); // SIGTERM comes before its end
    std::this_thread::sleep_for(3s);
    const double click = session->ClickToSettings(10s);
    EXPECT_GE(click, 0) << "a click on setting did not show the settings dialog";
    std::this_thread::sleep_for(5s);
    const long grown = session->ResidentKib() - before;
    EXPECT_LE(grown, 10 * 1024) << "resident memory grew by the flood";

    const auto signalled = std::chrono::steady_clock::now();
    session->Program().Signal(SIGTERM);
    const std::optional<int> exit = session->Program().WaitExit(10s);
    const auto ended = std::chrono::steady_clock::now() - signalled;
    EXPECT_TRUE(exit) << "still running 10 s after SIGTERM";
    EXPECT_EQ(exit.value_or(-1), 0) << session->Program().Log();
    const std::uint64_t sent = session->EndFlood();
    std::printf("e2e: %llu flood messages; memory %+ld KiB; a click acted in %.0f ms; SIGTERM "
                "ended the program in %lld ms\n",
                static_cast<unsigned long long>(sent), grown, click,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(ended).count()));
    EXPECT_GT(sent, 500000U);
    const std::string settings = ReadTextFile(session->FilesDir() + "/zelcast.ini");
    EXPECT_NE(settings.find("MqttBrokerUrl="), std::string::npos) << settings;
    EXPECT_FALSE(ReadTextFile(session->FilesDir() + "/usr/" + kDemoAccount).empty());
}

INSTANTIATE_TEST_SUITE_P(Brokers, TallyFloodEndToEnd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& broker) {
                             return broker.param ? "HostileBroker" : "Mosquitto";
                         });

} // namespace
} // namespace zeltest
