/*
 * Samples processor time, memory and machine size from /proc, sysconf and the monotonic clock,
 * converting each to the unit callers use. Processor times and the clock share 100-ns units, so
 * differences between two samples can be divided directly. The functions keep no state, and the
 * two /proc readers set their results only once everything has been read and checked.
 */
#include "platform/ProcessMetrics.h"

#include "platform/FileIo.h"

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

constexpr uint64_t kUnitsPerSecond = 10'000'000; // 100-ns units
constexpr std::size_t kMaxProcFileBytes = 4096;

bool ReadProcFile(const char* path, std::string& text) {
    return ReadFileBounded(path, kMaxProcFileBytes, text) && !text.empty();
}

} // namespace

bool ReadProcessTimes(ProcessTimes& times) {
    std::string stat;
    if (!ReadProcFile("/proc/self/stat", stat)) {
        return false;
    }
    // The command name in parentheses may hold blanks and ")"; the fields after its last ")"
    // start with field 3 (state). utime and stime are fields 14 and 15, in clock ticks.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return false;
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    uint64_t ticks[2] = {};
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        // Fields 14 and 15 go to ticks[0], user time, and ticks[1], kernel time.
        if (index >= 14) {
            char* end = nullptr;
            ticks[index - 14] = std::strtoull(field.c_str(), &end, 10);
            if (*end != '\0') {
                return false;
            }
        }
    }
    // Text that ends too early makes an extraction fail and is caught here. Reaching the end just
    // after field 15 sets only the end-of-file flag, which passes.
    if (!fields) {
        return false;
    }
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0) {
        return false;
    }
    // At 100 ticks per second a tick is 100,000 units, so 250 ticks become 25,000,000 units, or
    // 2.5 s.
    const auto unitsPerTick = kUnitsPerSecond / static_cast<uint64_t>(ticksPerSecond);
    times.user = ticks[0] * unitsPerTick;
    times.kernel = ticks[1] * unitsPerTick;
    return true;
}

bool ReadResidentBytes(uint64_t& bytes) {
    std::string statm;
    if (!ReadProcFile("/proc/self/statm", statm)) {
        return false;
    }
    std::istringstream fields(statm);
    uint64_t sizePages = 0;
    uint64_t residentPages = 0;
    // The second field counts resident pages; the first is read only to get past it.
    if (!(fields >> sizePages >> residentPages)) {
        return false;
    }
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) {
        return false;
    }
    bytes = residentPages * static_cast<uint64_t>(pageSize);
    return true;
}

uint64_t MonotonicTime100ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 5 s and 250 ns give 50,000,002 units; the remaining 50 ns are cut off.
    return static_cast<uint64_t>(now.tv_sec) * kUnitsPerSecond +
           static_cast<uint64_t>(now.tv_nsec) / 100;
}

uint64_t TotalPhysicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf answers -1 on failure, which must be caught before the casts make it a huge number.
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

unsigned LogicalProcessorCount() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<unsigned>(count) : 1U;
}
