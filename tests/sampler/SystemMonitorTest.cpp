#include "telemetry/CSystemMonitor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Takes the averages every 250 ms until `done` accepts them or 15 s have passed; returns the
// last figures seen.
SystemFigures PollAverages(CSystemMonitor& monitor,
                           const std::function<bool(const SystemFigures&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    SystemFigures figures;
    do {
        std::this_thread::sleep_for(250ms);
        figures = monitor.TakeAverages();
    } while (!done(figures) && std::chrono::steady_clock::now() < deadline);
    return figures;
}

// What this process used of the whole machine since `start` (its CPU time over the time gone
// by, per processor), in percent: a loaded machine gives a busy thread less than a processor.
class OwnCpuUse {
public:
    OwnCpuUse() : m_cpu(CpuSeconds()), m_wall(std::chrono::steady_clock::now()) {}
    double Percent() const {
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_wall).count();
        const long processors = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
        return wall > 0 ? 100.0 * (CpuSeconds() - m_cpu) / wall / processors : 0;
    }

private:
    static double CpuSeconds() {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return now.tv_sec + now.tv_nsec / 1e9;
    }
    double m_cpu;
    std::chrono::steady_clock::time_point m_wall;
};

// Keeps one thread spinning for as long as it lives.
class BusyThread {
public:
    BusyThread()
        : m_thread([this] {
              volatile uint64_t spin = 0;
              while (!m_stop.load(std::memory_order_relaxed)) {
                  spin = spin + 1;
              }
          }) {}
    ~BusyThread() {
        m_stop = true;
        m_thread.join();
    }
    BusyThread(const BusyThread&) = delete;
    BusyThread& operator=(const BusyThread&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The figures taken while one thread spins, once `figureOf` reaches half of what the process
// really used (rounded down, never nothing), with that expectation.
struct BusyFigures {
    SystemFigures figures;
    int32_t expected = 1;
};

BusyFigures PollWhileBusy(CSystemMonitor& monitor,
                          const std::function<int32_t(const SystemFigures&)>& figureOf) {
    BusyFigures result;
    const BusyThread busy;
    const OwnCpuUse used;
    result.figures = PollAverages(monitor, [&](const SystemFigures& f) {
        result.expected = std::max<int32_t>(1, static_cast<int32_t>(used.Percent() / 2));
        return figureOf(f) >= result.expected;
    });
    return result;
}

} // namespace

TEST(SystemMonitor, BusyThreadRaisesAverageCpu) {
    CSystemMonitor monitor;
    monitor.StartSampling();
    const BusyFigures busy =
        PollWhileBusy(monitor, [](const SystemFigures& f) { return f.AverageCPU; });

    EXPECT_GE(busy.figures.AverageCPU, busy.expected);
    EXPECT_GE(busy.figures.MaxCPU, busy.figures.AverageCPU);
}

TEST(SystemMonitor, LargeTouchedAllocationRaisesAverageMemory) {
    CSystemMonitor monitor;
    monitor.StartSampling();
    const SystemFigures before =
        PollAverages(monitor, [](const SystemFigures& f) { return f.AverageMemory > 0; });
    ASSERT_GT(before.AverageMemory, 0) << "no sample was taken";

    constexpr std::size_t kMiB = 1 << 20;
    constexpr int32_t kAllocatedMiB = 256;
    auto block = std::make_unique<char[]>(kAllocatedMiB * kMiB);
    std::memset(block.get(), 1, kAllocatedMiB * kMiB); // resident only once touched
    const int32_t expected = before.AverageMemory + kAllocatedMiB * 3 / 4;
    const SystemFigures during = PollAverages(
        monitor, [expected](const SystemFigures& f) { return f.AverageMemory >= expected; });

    EXPECT_GE(during.AverageMemory, expected);
    EXPECT_EQ(block[kAllocatedMiB * kMiB - 1], 1);
}

TEST(SystemMonitor, NoSampleKeepsThePreviousFigures) {
    CSystemMonitor monitor;
    monitor.StartSampling();
    PollAverages(monitor, [](const SystemFigures& f) { return f.AverageMemory > 0; });
    monitor.StopSampling();
    const SystemFigures last = monitor.TakeAverages(); // takes any sample before the stop
    ASSERT_GT(last.AverageMemory, 0);

    const SystemFigures again = monitor.TakeAverages();

    EXPECT_EQ(again.MaxCPU, last.MaxCPU);
    EXPECT_EQ(again.AverageCPU, last.AverageCPU);
    EXPECT_EQ(again.AverageMemory, last.AverageMemory);
    const uint64_t physical = static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                              static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(again.TotalMemory, static_cast<int32_t>(physical / 1'000'000))
        << "units of 1 000 000 bytes, not MiB or kB";
    EXPECT_NE(again.OsText.find(';'), std::string::npos) << again.OsText;
}

TEST(SystemMonitor, TotalMemoryIsInMillionsOfBytesTruncated) {
    const struct {
        uint64_t bytes;
        int32_t units;
    } cases[] = {
        {16ULL << 30, 17179}, // a 16 GB machine
        {999'999, 0},
        {1'000'000, 1},
        {((1ULL << 32) + 5) * 1'000'000, 5}, // past 32 bits: truncated
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSystemMonitor::TotalMemoryUnits(c.bytes), c.units) << c.bytes;
    }
}

TEST(SystemMonitor, StopsPromptlyWhileSampling) {
    auto monitor = std::make_unique<CSystemMonitor>();
    monitor->StartSampling();
    // Must join the thread without waiting for a stop that never comes. The destruction runs on
    // a thread of its own that nothing waits for, so a hang fails here after a generous bound
    // (the sampler's period is 100 ms) instead of hanging the test.
    auto stopped = std::make_shared<std::promise<void>>();
    std::future<void> done = stopped->get_future();
    std::thread([owned = std::move(monitor), stopped]() mutable {
        owned.reset();
        stopped->set_value();
    }).detach();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the sampler did not stop";
}

// Taking the figures starts the next ones afresh: after a busy stretch has been taken, an idle
// stretch gives a lower maximum, which it could not if the busy samples were still counted.
TEST(SystemMonitor, TakingTheFiguresStartsTheNextOnesAfresh) {
    CSystemMonitor monitor;
    monitor.StartSampling();
    const BusyFigures busy =
        PollWhileBusy(monitor, [](const SystemFigures& f) { return f.MaxCPU; });
    const SystemFigures& whileBusy = busy.figures;
    ASSERT_GE(whileBusy.MaxCPU, busy.expected);
    monitor.TakeAverages(); // the samples of the moment the thread ended

    const SystemFigures whileIdle = PollAverages(monitor, [&whileBusy](const SystemFigures& f) {
        return f.AverageMemory > 0 && f.MaxCPU < whileBusy.MaxCPU;
    });
    EXPECT_LT(whileIdle.MaxCPU, whileBusy.MaxCPU);
}
