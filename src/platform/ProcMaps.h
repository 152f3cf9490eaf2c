#pragma once

#include <cstddef>
#include <cstdint>

// The memory map of this process as /proc/self/maps gives it, read and parsed without
// allocating: safe inside a signal handler.

struct MemoryMapping {
    uint64_t start = 0;
    uint64_t end = 0;    // one past the last byte
    uint64_t offset = 0; // in the mapped file
    uint64_t inode = 0;  // 0 for anonymous memory
    bool readable = false;
    bool executable = false;
    const char* path = nullptr; // inside the text buffer, not NUL-terminated; may be empty
    std::size_t pathLength = 0;
};

// Reads /proc/self/maps into buffer (at most capacity bytes; a longer map is cut at its last
// whole line) and returns the number of bytes read.
std::size_t ReadProcSelfMaps(char* buffer, std::size_t capacity);

// Parses the text of a maps file into mappings (at most capacity) and returns their number.
// Lines that do not parse are skipped.
std::size_t ParseProcMaps(const char* text, std::size_t length, MemoryMapping* mappings,
                          std::size_t capacity);

// The mapping holding address, or nullptr.
const MemoryMapping* FindMapping(const MemoryMapping* mappings, std::size_t count,
                                 uint64_t address);
