// zel-bench-tally-flood [mosquitto|hostile] [desktop|bare|huge] [PER_SECOND] [SECONDS]: the
// tally flood figures. The program logged in through its launch link on Xvfb (with a tray and a
// window manager for "desktop", the default), its lights sent by mosquitto or by the harness's
// hostile broker; once a light shows, the room's topic is flooded with light messages
// (preview and programme in turn) PER_SECOND a second (default 100000) for SECONDS (default
// 60). Prints the resident memory before, every 10 s and at the most during the flood; how
// long a click on "setting" takes to show the settings dialog, before the flood and five times
// during it; the share of a core each busy thread took; and how long the program takes to end
// after SIGTERM, sent while the flood goes on. Exit 0 when every step went through.
// "huge" sends three light messages of 200 MB instead and prints how much they raised the
// program's largest resident size, and what stays resident after them.
// ZEL_BENCH_ATTACH (a command, "heaptrack -p" say) is run with the program's process id
// appended just before the flood, and given 5 s to attach.

#include "TallyFloodSession.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace zeltest;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

struct ThreadTime {
    std::string name;
    long ticks = 0; // user and system CPU time
};

// The CPU time of each thread of `pid` by thread id; ".." is the whole process.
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
        long ticks = 0;
        for (int index = 3; index <= 15 && rest >> field; ++index) {
            ticks += index >= 14 ? std::atol(field.c_str()) : 0; // utime, stime
        }
        const std::string id = entry->d_name;
        const std::string name = stat.substr(open + 1, close - open - 1);
        times[id] = {id == ".."                  ? "all threads"
                     : id == std::to_string(pid) ? name + " (UI)"
                                                 : name,
                     ticks};
    }
    if (dir != nullptr) {
        closedir(dir);
    }
    return times;
}

void PrintBusyThreads(const std::map<std::string, ThreadTime>& before,
                      const std::map<std::string, ThreadTime>& after, double seconds) {
    for (const auto& [id, now] : after) {
        const auto was = before.find(id);
        const long ticks = now.ticks - (was != before.end() ? was->second.ticks : 0);
        const double share = 100.0 * static_cast<double>(ticks) /
                             static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
        if (share >= 1.0) {
            std::printf("thread %s %s: %.0f %% of a core\n", id.c_str(), now.name.c_str(), share);
        }
    }
}

void Attach(pid_t pid) {
    const char* attach = std::getenv("ZEL_BENCH_ATTACH");
    if (attach == nullptr) {
        return;
    }
    const std::string command = std::string(attach) + " " + std::to_string(pid) + " &";
    std::system(command.c_str());
    std::this_thread::sleep_for(5s);
}

// Three 200 MB light messages, each made by the shell, so that this process holds it only when
// its own (hostile) broker sends it.
int SendHugeMessages(TallyFloodSession& session) {
    const long before = session.StatusKib("VmHWM");
    const long resident = session.ResidentKib();
    const std::string file = session.FilesDir() + "/huge";
    const std::string make =
        R"(printf '{"Cmd":"KOVA_LIGHT_STATUS","Data":{"PgmVideoStatus":"ON","Pad":"' > )" + file +
        " && head -c 209715200 /dev/zero | tr '\\0' x >> " + file + R"( && printf '"}}' >> )" +
        file;
    if (std::system(make.c_str()) != 0) {
        return 1;
    }
    for (int i = 0; i < 3; ++i) {
        if (!session.PublishFile(file)) {
            std::fprintf(stderr, "zel-bench-tally-flood: message %d was not sent\n", i + 1);
            return 1;
        }
    }
    std::remove(file.c_str());
    // The light after them shows once the client has had them.
    const bool after = session.ShowLight(true, 120s);
    std::printf("three 200 MB messages: largest resident size %+ld KiB, resident after %+ld KiB; "
                "the light after them %s\n",
                session.StatusKib("VmHWM") - before, session.ResidentKib() - resident,
                after ? "showed" : "never showed");
    return after ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    TallyFloodSession::Options options;
    options.hostile = argc > 1 && std::string(argv[1]) == "hostile";
    const std::string mode = argc > 2 ? argv[2] : "desktop";
    options.desktop = mode == "desktop";
    const int perSecond = argc > 3 ? std::atoi(argv[3]) : 100000;
    const int seconds = argc > 4 ? std::atoi(argv[4]) : 60;
    auto session = TallyFloodSession::Start(options);
    if (!session || !session->ShowLight(false, 30s)) {
        std::fprintf(stderr, "zel-bench-tally-flood: no program, or its light never showed\n");
        return 1;
    }
    std::this_thread::sleep_for(3s); // the program settles after the login
    if (mode == "huge") {
        std::printf("tally huge messages (%s)\n", options.hostile ? "hostile broker" : "mosquitto");
        return SendHugeMessages(*session);
    }
    const pid_t pid = session->Program().Pid();
    std::printf("tally flood (%s, %s): %d messages a second for %d s\n",
                options.hostile ? "hostile broker" : "mosquitto",
                options.desktop ? "tray and window manager" : "bare X server", perSecond, seconds);
    std::printf("click on setting before the flood: settings dialog after %.0f ms\n",
                session->ClickToSettings(30s));
    std::this_thread::sleep_for(2s);
    Attach(pid);
    const long before = session->ResidentKib();
    std::printf("resident before %ld KiB\n", before);
    std::fflush(stdout);

    // It goes on past the measurement, so that SIGTERM comes during it.
    if (!session->StartFlood(perSecond, seconds + 10.0)) {
        std::fprintf(stderr, "zel-bench-tally-flood: the flood publisher got no connection\n");
        return 1;
    }
    const auto cpuBefore = ThreadTimes(pid);
    const auto start = Clock::now();
    long peak = before;
    long last = before;
    double worstClick = 0;
    for (int second = 1; second < seconds; ++second) {
        std::this_thread::sleep_until(start + std::chrono::seconds(second));
        last = session->ResidentKib();
        peak = std::max(peak, last);
        if (second % 10 == 0) {
            std::printf("after %d s resident %ld KiB (%+ld)\n", second, last, last - before);
        }
        if (second % 10 == 5) {
            const double click = session->ClickToSettings(30s);
            worstClick = click < 0 || worstClick < 0 ? -1 : std::max(worstClick, click);
            std::printf("click on setting at %d s: settings dialog after %.0f ms\n", second, click);
        }
        std::fflush(stdout);
    }
    PrintBusyThreads(cpuBefore, ThreadTimes(pid),
                     std::chrono::duration<double>(Clock::now() - start).count());
    std::printf("resident at the end %ld KiB (%+ld), at the most %ld KiB (%+ld)\n", last,
                last - before, peak, peak - before);
    const auto signalled = Clock::now();
    session->Program().Signal(SIGTERM);
    const bool ended = session->Program().WaitExit(30s).has_value();
    const double exitMs =
        std::chrono::duration<double, std::milli>(Clock::now() - signalled).count();
    std::printf("SIGTERM %s the program in %.0f ms, during the flood (%llu messages sent)\n",
                ended ? "ended" : "did not end", exitMs,
                static_cast<unsigned long long>(session->EndFlood()));
    std::printf("worst click %.0f ms; memory %+ld KiB at the most\n", worstClick, peak - before);
    return ended && worstClick >= 0 ? 0 : 1;
}
