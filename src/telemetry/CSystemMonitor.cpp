/*
 * Samples the process's CPU and memory use on its own thread and hands out averages on request.
 * Run takes the starting readings, then calls TakeSample about every 100 ms while m_sampling is
 * set; TakeAverages turns the sums into figures and starts a new span. The sums, figures and flags
 * are shared under m_lock, which Run gives up only while it waits.
 */
#include "telemetry/CSystemMonitor.h"

#include "platform/OsVersion.h"
#include "platform/ProcessMetrics.h"
#include "platform/ProgramThread.h"
#include "telemetry/DescribeOs.h"
#include "telemetry/RecordText.h"

#include <cassert>
#include <chrono>

namespace {

constexpr auto kSamplePeriod = std::chrono::milliseconds(100);
constexpr uint64_t kBytesPerMemoryUnit = 1'000'000; // TotalMemory units

CSystemMonitor* g_programMonitor = nullptr; // set and cleared on the UI thread

} // namespace

CSystemMonitor::CSystemMonitor() : m_thread(StartProgramThread("sampler", [this] { Run(); })) {}

CSystemMonitor::~CSystemMonitor() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

// Does not wake the thread: the flag is seen at its next round, up to about one period later.
void CSystemMonitor::StartSampling() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_sampling = true;
}

void CSystemMonitor::StopSampling() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_sampling = false;
}

SystemFigures CSystemMonitor::TakeAverages() {
    std::lock_guard<std::mutex> guard(m_lock);
    // With no sample since the last call, the earlier figures are returned again, which also
    // avoids dividing by zero.
    if (m_count > 0) {
        m_figures.MaxCPU = static_cast<int32_t>(m_maxCpu);
        m_figures.AverageCPU = static_cast<int32_t>(m_cpuSum / m_count);
        m_figures.AverageMemory = static_cast<int32_t>(m_memorySum / m_count);
        m_count = 0;
        m_maxCpu = 0;
        m_cpuSum = 0;
        m_memorySum = 0;
    }
    return m_figures;
}

int32_t CSystemMonitor::TotalMemoryUnits(uint64_t bytes) {
    // 17,179,869,184 bytes (16 GiB) give 17179.
    return static_cast<int32_t>(static_cast<uint32_t>(bytes / kBytesPerMemoryUnit));
}

void CSystemMonitor::Run() {
    // The system is queried before m_lock is taken, so callers of the other methods are not held
    // up by it.
    const int32_t totalMemory = TotalMemoryUnits(TotalPhysicalMemoryBytes());
    ProcessTimes start;
    const bool measurable = ReadProcessTimes(start);
    std::string osText = RecordText(DescribeOs(ReadOsVersion()));

    std::unique_lock<std::mutex> lock(m_lock);
    m_figures.TotalMemory = totalMemory;
    if (!measurable) {
        // Nothing to measure: the figures stay 0 and the OS text empty.
        return;
    }
    m_figures.OsText = std::move(osText);
    m_processorCount = LogicalProcessorCount();
    m_previousSystem = MonotonicTime100ns();
    m_previousKernel = start.kernel;
    m_previousUser = start.user;
    while (!m_stop) {
        if (m_sampling) {
            TakeSample();
        }
        // The wait releases the lock, which lets callers in between samples; the predicate ends it
        // early once the destructor sets m_stop.
        m_wake.wait_for(lock, kSamplePeriod, [this] { return m_stop; });
    }
}

// Runs with m_lock held by Run. The first sample after a pause covers the whole pause, because the
// previous readings move only here.
void CSystemMonitor::TakeSample() {
    uint64_t resident = 0;
    if (ReadResidentBytes(resident)) {
        // Units of 2^20 bytes, unlike TotalMemory. When the read fails, the last known value is
        // counted again, so the sum stays in step with m_count.
        m_lastMemory = static_cast<uint32_t>(resident >> 20);
    }
    // Preset to the previous readings, so a failed read that leaves them untouched counts as no
    // CPU time.
    ProcessTimes now{m_previousKernel, m_previousUser};
    ReadProcessTimes(now);
    const uint64_t system = MonotonicTime100ns();

    const uint64_t kd = now.kernel - m_previousKernel;
    const uint64_t ud = now.user - m_previousUser;
    const uint64_t sd = system - m_previousSystem;
    uint32_t cpu = 0;
    if (sd > 0) {
        // Share of all processors together: 500,000 units of CPU time in 1,000,000 elapsed on four
        // processors give 0.125, stored as 12 because the cast drops the fraction.
        const float share = static_cast<float>(kd + ud) /
                            static_cast<float>(static_cast<uint64_t>(m_processorCount) * sd);
        cpu = static_cast<uint32_t>(share * 100.0F);
    }
    if (cpu >= m_maxCpu) {
        m_maxCpu = cpu;
    }
    ++m_count;
    m_memorySum += m_lastMemory;
    m_cpuSum += cpu;

    m_previousSystem = system;
    m_previousKernel = now.kernel;
    m_previousUser = now.user;
}

// Valid only while a monitor is set; a build with NDEBUG drops the assert. The pointer is not
// owned here, so it must be cleared before the monitor is destroyed.
CSystemMonitor& TheSystemMonitor() {
    assert(g_programMonitor != nullptr);
    return *g_programMonitor;
}

void SetTheSystemMonitor(CSystemMonitor* monitor) {
    g_programMonitor = monitor;
}
