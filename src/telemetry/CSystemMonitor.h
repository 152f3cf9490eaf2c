#pragma once

#include "telemetry/SystemFigures.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// Measures the processor time and resident memory of this process while a broadcast is
// connected, every 100 ms on its own thread, and describes the machine (total memory, OS name).
// The thread starts with the object and is stopped and waited for by its destructor.
//
// Threads: StartSampling is called on the engine's status thread, StopSampling and
// TakeAverages on the UI thread; one lock covers the sampling flag, the accumulators, each
// sample and TakeAverages, so a broadcast's averages never mix with a sample in progress.
class CSystemMonitor {
public:
    CSystemMonitor();
    ~CSystemMonitor();

    CSystemMonitor(const CSystemMonitor&) = delete;
    CSystemMonitor& operator=(const CSystemMonitor&) = delete;

    void StartSampling();
    void StopSampling();
    // The figures of the samples since the last call, which are then cleared. Without a
    // sample, the figures of the previous call come back unchanged.
    SystemFigures TakeAverages();

    // Physical memory in units of 1 000 000 bytes, truncated to 32 bits.
    static int32_t TotalMemoryUnits(uint64_t bytes);

private:
    void Run();
    void TakeSample(); // under m_lock

    std::mutex m_lock;
    std::condition_variable m_wake; // ends the 100 ms pause early when stopping
    bool m_stop = false;
    bool m_sampling = false;

    uint32_t m_count = 0;
    uint32_t m_maxCpu = 0;
    uint32_t m_cpuSum = 0;
    uint32_t m_memorySum = 0; // MiB

    uint64_t m_previousSystem = 0; // 100-ns units
    uint64_t m_previousKernel = 0;
    uint64_t m_previousUser = 0;
    uint32_t m_lastMemory = 0; // MiB; kept when the counters cannot be read
    unsigned m_processorCount = 1;

    SystemFigures m_figures;
    std::thread m_thread; // last: starts once everything above is initialised
};

// The program's one sampler: a member of CProgramObjects, which registers it here for the
// lifetime of the program objects (nullptr clears it). Only valid while registered.
CSystemMonitor& TheSystemMonitor();
void SetTheSystemMonitor(CSystemMonitor* monitor);
