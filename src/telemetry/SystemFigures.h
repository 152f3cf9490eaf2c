#pragma once

#include <cstdint>
#include <string>

// What the metrics sampler measured during one broadcast, as it travels in the
// publish usage record. CPU in percent of all processors, memory in MiB,
// TotalMemory in units of 1 000 000 bytes (0 when unknown).
struct SystemFigures {
    int32_t MaxCPU = 0;
    int32_t AverageCPU = 0;
    int32_t AverageMemory = 0;
    int32_t TotalMemory = 0;
    std::string OsText; // at most 259 characters; empty when no rule names the system
};
