#pragma once

#include <cstdint>

// Figures about the running process and the machine, in the units the sampler works in.
// All functions are safe to call from any thread; none of them throws.

// Kernel and user processor time the process has used, in 100-nanosecond units.
struct ProcessTimes {
    uint64_t kernel = 0;
    uint64_t user = 0;
};

// This process's processor times (/proc/self/stat). False when they cannot be read.
bool ReadProcessTimes(ProcessTimes& times);
// This process's resident memory in bytes (/proc/self/statm). False when it cannot be read.
bool ReadResidentBytes(uint64_t& bytes);
// A clock that never steps back, in 100-nanosecond units; the divisor of CPU percentages.
uint64_t MonotonicTime100ns();
// Total physical memory in bytes; 0 when unknown.
uint64_t TotalPhysicalMemoryBytes();
// Logical processors online; at least 1.
unsigned LogicalProcessorCount();
