// zel-bench-tally-flood [mosquitto|hostile] [desktop|bare] [PER_SECOND] [SECONDS]: the tally
// flood figures. Starts its own Xvfb (with a tray, trayer, and a window manager, openbox, for
// "desktop", the default; nothing else for "bare"), room service and broker (mosquitto, or the
// harness's hostile broker that sends as it likes), logs build/bin/zelcast in through its
// launch link, waits until a
// light message shows, then floods the room's
// topic with light messages (preview and programme in turn) PER_SECOND a second (default
// 100000) for SECONDS (default 60). Prints the resident memory before, every 10 s and at the
// most during the flood, how long a click on "setting" takes to show the settings dialog (five
// times during the flood), the CPU time the program's threads took, and how long the program
// takes to end after SIGTERM sent near the flood's end, while it goes on. Exit 0 when every
// step went through. ZEL_BENCH_ATTACH (a command, "heaptrack -p" say) is run with the
// program's process id appended just before the flood, and given 5 s to attach.

#include "MqttFlood.h"
#include "PeerHarness.h"
#include "ProgramHelpers.h"
#include "RgbImage.h"
#include "SkinProbe.h"
#include "XDesktop.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace zeltest;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
const std::string kTopic = std::string("127001:1935live") + kDemoAccount;
const Rgb kGreen{43, 212, 107};

std::string LightMessage(const char* pvwVideo, const char* pgmVideo) {
    return std::string(R"({"Cmd":"KOVA_LIGHT_STATUS","Data":{"PvwVideoStatus":")") + pvwVideo +
           R"(","PvwAudioStatus":"OFF","PgmVideoStatus":")" + pgmVideo +
           R"(","PgmAudioStatus":"OFF"}})";
}

// A field of /proc/PID/status in KiB ("VmRSS", "VmHWM"); -1 when the process is gone.
long StatusKib(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::atol(line.c_str() + field.size() + 1);
        }
    }
    return -1;
}

struct ThreadTime {
    std::string name;
    long ticks = 0; // user and system CPU time
};

// The CPU time of each thread of `pid` by thread id.
std::map<std::string, ThreadTime> ThreadTimes(pid_t pid) {
    std::map<std::string, ThreadTime> times;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    for (dirent* entry = dir ? readdir(dir) : nullptr; entry != nullptr; entry = readdir(dir)) {
        const std::string stat = ReadTextFile(tasks + "/" + entry->d_name + "/stat");
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        std::istringstream rest(stat.substr(close + 2));
        std::string field;
        long user = 0;
        long system = 0;
        for (int index = 3; index <= 15 && rest >> field; ++index) {
            if (index == 14) {
                user = std::atol(field.c_str());
            } else if (index == 15) {
                system = std::atol(field.c_str());
            }
        }
        const std::string id = entry->d_name;
        const std::string name = stat.substr(open + 1, close - open - 1);
        // "..": the task folder's parent, the whole process.
        times[id] = {id == ".."                  ? "all threads"
                     : id == std::to_string(pid) ? name + " (UI)"
                                                 : name,
                     user + system};
    }
    if (dir != nullptr) {
        closedir(dir);
    }
    return times;
}

int Fail(const char* what, const ChildProcess* program) {
    std::fprintf(stderr, "zel-bench-tally-flood: %s\n%s\n", what,
                 program ? program->Log().c_str() : "");
    return 1;
}

// One broker or the other behind one face: a single message, and the flood.
struct Broker {
    std::unique_ptr<MqttBroker> mosquitto;
    std::unique_ptr<HostileMqttBroker> hostile;

    std::string Url() const { return mosquitto ? mosquitto->Url() : hostile->Url(); }
    bool Publish(const std::string& payload) const {
        if (hostile) {
            return hostile->Publish(kTopic, payload);
        }
        return ChildProcess::Run({"mosquitto_pub", "-h", "127.0.0.1", "-p",
                                  std::to_string(mosquitto->Port()), "-q", "1", "-t", kTopic, "-m",
                                  payload},
                                 10s)
                   .exitCode == 0;
    }
};

class Bench {
public:
    Bench(const XDesktop& desktop, std::vector<std::string> env) : m_desktop(desktop), m_env(env) {}

    // The time from a click on the "setting" button until the settings dialog shows; the
    // dialog is confirmed away afterwards. Negative when it never showed within 30 s.
    double ClickToSettings(POINT button) {
        ChildProcess::Run({"xdotool", "mousemove", "--sync", std::to_string(button.x + m_nudge),
                           std::to_string(button.y)},
                          5s, m_env);
        m_nudge = 1 - m_nudge; // a move to where the pointer is never syncs
        const auto clicked = Clock::now();
        ChildProcess::Run({"xdotool", "click", "1"}, 5s, m_env);
        const auto dialog = m_desktop.FindWindow("CSettingDlg", 30s);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - clicked).count();
        return dialog && Dismiss(*dialog) ? ms : -1;
    }

private:
    bool Dismiss(unsigned long dialog) const {
        const auto rect = m_desktop.Geometry(dialog);
        if (!rect) {
            return false;
        }
        const auto controls = LayOutSkin(
            u"setting.xml", {rect->right - rect->left, rect->bottom - rect->top}, {u"comfirm"});
        if (controls.count(u"comfirm") == 0) {
            return false;
        }
        const POINT confirm = Centre(Offset(controls.at(u"comfirm"), {rect->left, rect->top}));
        return WaitUntil(
            [&] {
                m_desktop.Click(confirm);
                return !m_desktop.FindWindow("CSettingDlg", 300ms);
            },
            30s);
    }

    const XDesktop& m_desktop;
    std::vector<std::string> m_env;
    int m_nudge = 0;
};

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    const bool hostile = argc > 1 && std::string(argv[1]) == "hostile";
    const bool bare = argc > 2 && std::string(argv[2]) == "bare";
    const int perSecond = argc > 3 ? std::atoi(argv[3]) : 100000;
    const int seconds = argc > 4 ? std::atoi(argv[4]) : 60;
    TempDir dir("zeltallyflood");
    auto xvfb = XvfbServer::Start(kWidth, kHeight);
    Broker broker;
    if (hostile) {
        broker.hostile = HostileMqttBroker::Start();
    } else {
        broker.mosquitto = MqttBroker::Start();
    }
    auto room = RoomService::Start(WriteAccounts(dir, 1935), dir.File("records.jsonl"));
    if (!xvfb || !(broker.mosquitto || broker.hostile) || !room) {
        return Fail("a peer did not start", nullptr);
    }
    const XDesktop desktop({xvfb->Environment()}, kWidth, kHeight);
    std::unique_ptr<ChildProcess> tray;
    std::unique_ptr<ChildProcess> windowManager;
    if (!bare) {
        // The tray before the window manager, which adopts a panel that is there.
        tray = ChildProcess::Start({"trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                                    "pixel", "--width", "120", "--heighttype", "pixel", "--height",
                                    "32", "--SetDockType", "true"},
                                   {xvfb->Environment()}, dir.File("trayer.log"));
        if (!tray || !desktop.FindWindow("panel", 10s)) {
            return Fail("trayer shows no panel", nullptr);
        }
        windowManager = StartOpenbox({xvfb->Environment()}, dir.File("openbox.log"));
        if (!windowManager) {
            return Fail("openbox did not start", nullptr);
        }
    }
    auto program = StartDemoProgram(dir.File("files"), *room, broker.Url(), {xvfb->Environment()},
                                    dir.File("zelcast.log"));
    if (!program || !desktop.FindWindow("Zelcast", 60s)) {
        return Fail("no main window after the launch-link login", program.get());
    }
    if (!ConfirmLoginDialogs(desktop)) {
        return Fail("the settings dialog or the guidance stayed", program.get());
    }
    const auto main = desktop.FindWindow("Zelcast", 5s);
    const auto frame = main ? desktop.Geometry(*main) : std::nullopt;
    const auto controls = LayOutSkin(u"MainWnd.xml", {990, 690}, {u"setting", u"pvwstatuLabel"});
    if (!frame || controls.size() != 2) {
        return Fail("no main window controls", program.get());
    }
    const POINT origin{frame->left, frame->top};
    const RECT preview = Offset(controls.at(u"pvwstatuLabel"), origin);
    const POINT setting = Centre(Offset(controls.at(u"setting"), origin));
    if (!WaitUntil(
            [&] {
                return broker.Publish(LightMessage("ON", "OFF")) &&
                       desktop.Grab().Count(preview, kGreen, 40) > 20;
            },
            30s)) {
        return Fail("the preview light never showed", program.get());
    }
    std::this_thread::sleep_for(3s); // the program settles after the login
    const pid_t pid = program->Pid();
    Bench bench(desktop, {xvfb->Environment()});
    std::printf("click on setting before the flood: settings dialog after %.0f ms\n",
                bench.ClickToSettings(setting));
    std::this_thread::sleep_for(2s);
    const long before = StatusKib(pid, "VmRSS");
    std::printf("tally flood (%s, %s): %d messages a second for %d s\n",
                hostile ? "hostile broker" : "mosquitto",
                bare ? "bare X server" : "tray and window manager", perSecond, seconds);
    std::printf("resident before %ld KiB\n", before);
    std::fflush(stdout);

    std::unique_ptr<ChildProcess> attached;
    if (const char* attach = std::getenv("ZEL_BENCH_ATTACH")) {
        std::istringstream words(attach);
        std::vector<std::string> command;
        for (std::string word; words >> word;) {
            command.push_back(word);
        }
        command.push_back(std::to_string(pid));
        attached = ChildProcess::Start(command, {xvfb->Environment()}, dir.File("attach.log"));
        std::this_thread::sleep_for(5s);
    }
    const std::vector<std::string> payloads = {LightMessage("OFF", "ON"),
                                               LightMessage("ON", "OFF")};
    std::unique_ptr<MqttFlood> flood;
    std::thread hostileFlood;
    if (hostile) {
        hostileFlood =
            std::thread([&] { broker.hostile->Flood(kTopic, payloads, perSecond, seconds + 5.0); });
    } else {
        flood = MqttFlood::Start(
            {broker.mosquitto->Port(), kTopic, payloads, perSecond, seconds + 5.0, "", ""});
        if (!flood) {
            return Fail("the flood publisher got no connection", program.get());
        }
    }
    const auto cpuBefore = ThreadTimes(pid);
    const auto start = Clock::now();
    long peak = before;
    long last = before;
    std::vector<double> clicks;
    for (int second = 1; second < seconds; ++second) {
        std::this_thread::sleep_until(start + std::chrono::seconds(second));
        last = StatusKib(pid, "VmRSS");
        peak = std::max(peak, last);
        if (second % 10 == 0) {
            std::printf("after %d s resident %ld KiB (%+ld)\n", second, last, last - before);
            std::fflush(stdout);
        }
        if (second % 10 == 5) {
            clicks.push_back(bench.ClickToSettings(setting));
            std::printf("click on setting at %d s: settings dialog after %.0f ms\n", second,
                        clicks.back());
            std::fflush(stdout);
        }
    }
    const auto cpuAfter = ThreadTimes(pid);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    for (const auto& [id, after] : cpuAfter) {
        const auto was = cpuBefore.find(id);
        const long ticks = after.ticks - (was != cpuBefore.end() ? was->second.ticks : 0);
        const double share = 100.0 * ticks / sysconf(_SC_CLK_TCK) / elapsed;
        if (share >= 1.0) {
            std::printf("thread %s %s: %.0f %% of a core\n", id.c_str(), after.name.c_str(), share);
        }
    }
    std::printf("resident at the end %ld KiB (%+ld), at the most %ld KiB (%+ld)\n", last,
                last - before, peak, peak - before);
    const bool flooding = flood ? flood->Running() : true;
    const auto signalled = Clock::now();
    program->Signal(SIGTERM);
    const bool ended = program->WaitExit(30s).has_value();
    const double exitMs =
        std::chrono::duration<double, std::milli>(Clock::now() - signalled).count();
    std::printf("SIGTERM %s the program in %.0f ms (the flood %s)\n",
                ended ? "ended" : "did not end", exitMs, flooding ? "still going" : "over");
    flood.reset();
    if (hostileFlood.joinable()) {
        hostileFlood.join(); // ends with the program's connection, or its time
    }
    if (attached) {
        attached->WaitExit(60s);
    }
    const double worstClick = clicks.empty() ? -1 : *std::max_element(clicks.begin(), clicks.end());
    std::printf("worst click %.0f ms; memory %+ld KiB at the most\n", worstClick, peak - before);
    return ended && worstClick >= 0 ? 0 : 1;
}
