// zel-bench-cycles [CYCLES] [HOLD_MS]: the long-run benchmark's start/stop cycles through the
// program's broadcast button. Starts its own Xvfb, nginx-rtmp (behind the fault proxy, as a
// network path), mosquitto, PulseAudio and room service, logs build/bin/zelcast in through
// its launch link, confirms the settings dialog and the guidance, then CYCLES times clicks
// "startPubBtn", waits for the server to see the stream, holds it HOLD_MS, clicks again and
// waits for it to go. Prints "after broadcast N resident K KiB" after each, as
// rtmpcastrel-publish --cycles does. Exit 0 when every cycle went through.

#include "FaultProxy.h"
#include "PeerHarness.h"
#include "ProgramHelpers.h"
#include "SkinProbe.h"
#include "XDesktop.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

using namespace zeltest;
using namespace std::chrono_literals;

namespace {

// SIGINT or SIGTERM ends the cycles early, so that the peers and the program are stopped.
volatile std::sig_atomic_t g_stop = 0;

long ResidentKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

int Fail(const char* what, const ChildProcess* program) {
    std::fprintf(stderr, "zel-bench-cycles: %s\n%s\n", what, program ? program->Log().c_str() : "");
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 200;
    const auto hold = std::chrono::milliseconds(argc > 2 ? std::atoi(argv[2]) : 1000);
    TempDir dir("zelcycles");
    auto xvfb = XvfbServer::Start(1920, 1080);
    auto rtmp = RtmpServer::Start();
    auto mqtt = MqttBroker::Start();
    auto pulse = PulseServer::Start();
    if (!xvfb || !rtmp || !mqtt || !pulse) {
        return Fail("a peer did not start", nullptr);
    }
    auto proxy = FaultProxy::Start(rtmp->Port());
    auto room = RoomService::Start(WriteAccounts(dir, proxy->Port()), dir.File("records.jsonl"));
    if (!proxy || !room) {
        return Fail("the proxy or the room service did not start", nullptr);
    }
    const XDesktop desktop({xvfb->Environment()}, 1920, 1080);
    std::vector<std::string> env = pulse->Environment();
    env.push_back(xvfb->Environment());
    auto program = StartDemoProgram(dir.File("files"), *room, *mqtt, env, dir.File("zelcast.log"));
    if (!program || !desktop.FindWindow("Zelcast", 30s)) {
        return Fail("no main window after the launch-link login", program.get());
    }
    if (!ConfirmLoginDialogs(desktop)) {
        return Fail("the settings dialog or the guidance stayed", program.get());
    }
    const auto main = desktop.FindWindow("Zelcast", 5s);
    const auto geometry = main ? desktop.Geometry(*main) : std::nullopt;
    const auto controls = LayOutSkin(u"MainWnd.xml", {990, 690}, {u"startPubBtn"});
    if (!geometry || controls.count(u"startPubBtn") == 0) {
        return Fail("no broadcast button", program.get());
    }
    const POINT button =
        Centre(Offset(controls.at(u"startPubBtn"), {geometry->left, geometry->top}));
    // xdotool's synchronous move waits for a motion that never comes when the pointer is
    // already there: each click lands a pixel beside the one before.
    int clicks = 0;
    const auto click = [&] { desktop.Click({button.x + (clicks++ % 2), button.y}); };
    for (int cycle = 1; cycle <= cycles && !g_stop; ++cycle) {
        click();
        if (!WaitUntil([&] { return rtmp->IsPublishing(kDemoAccount); }, 30s)) {
            std::printf("broadcast %d did not arrive\n", cycle);
            return Fail("a broadcast did not arrive", program.get());
        }
        std::this_thread::sleep_for(hold);
        click();
        if (!WaitUntil([&] { return !rtmp->IsPublishing(kDemoAccount); }, 20s)) {
            std::printf("broadcast %d did not end\n", cycle);
            return Fail("a broadcast did not end", program.get());
        }
        std::this_thread::sleep_for(500ms); // the program's stop finishes behind the server's
        std::printf("after broadcast %d resident %ld KiB\n", cycle, ResidentKib(program->Pid()));
        std::fflush(stdout);
    }
    program->Signal(SIGTERM);
    program->WaitExit(10s);
    return 0;
}
