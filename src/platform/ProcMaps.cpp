/*
 * Turns the kernel's text listing of this process's memory into an array that can be searched by
 * address. ReadProcSelfMaps fills the caller's buffer, ParseProcMaps walks it line by line with a
 * LineCursor, and FindMapping scans the result. Each mapping's path points into that buffer, so
 * the text must stay unchanged for as long as the mappings are used.
 */
#include "platform/ProcMaps.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A cursor over one line of the maps text.
struct LineCursor {
    const char* at;
    const char* end;

    // Consumes digits up to the first other character and leaves the cursor there: "ff-" gives 15
    // * 16 + 15 = 255 with the cursor on '-'. False, with the cursor unmoved, when there is no
    // digit.
    bool Hex(uint64_t& value) {
        value = 0;
        const char* first = at;
        for (; at < end; ++at) {
            const char c = *at;
            int digit = 0;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                break;
            }
            value = value * 16 + static_cast<uint64_t>(digit);
        }
        return at > first;
    }

    bool Decimal(uint64_t& value) {
        value = 0;
        const char* first = at;
        for (; at < end && *at >= '0' && *at <= '9'; ++at) {
            value = value * 10 + static_cast<uint64_t>(*at - '0');
        }
        return at > first;
    }

    bool Skip(char c) {
        if (at < end && *at == c) {
            ++at;
            return true;
        }
        return false;
    }

    void SkipBlanks() {
        while (at < end && *at == ' ') {
            ++at;
        }
    }

    // Skips one blank-separated word.
    bool Word() {
        const char* first = at;
        while (at < end && *at != ' ') {
            ++at;
        }
        return at > first;
    }
};

// "start-end perms offset dev inode [path]"
bool ParseLine(const char* line, const char* end, MemoryMapping& mapping) {
    LineCursor cursor{line, end};
    // The last test makes sure that the four permission characters exist before they are indexed
    // below.
    if (!cursor.Hex(mapping.start) || !cursor.Skip('-') || !cursor.Hex(mapping.end) ||
        !cursor.Skip(' ') || end - cursor.at < 4) {
        return false;
    }
    mapping.readable = cursor.at[0] == 'r';
    // In "r-xp" index 0 is read and index 2 is execute; the write and sharing flags are not kept.
    mapping.executable = cursor.at[2] == 'x';
    cursor.at += 4;
    cursor.SkipBlanks();
    if (!cursor.Hex(mapping.offset)) {
        return false;
    }
    cursor.SkipBlanks();
    if (!cursor.Word()) { // device
        return false;
    }
    cursor.SkipBlanks();
    if (!cursor.Decimal(mapping.inode)) {
        return false;
    }
    cursor.SkipBlanks();
    mapping.path = cursor.at;
    // Everything up to the line's end belongs to the path, so one with blanks stays whole; an
    // unnamed mapping gets length 0.
    mapping.pathLength = static_cast<std::size_t>(end - cursor.at);
    return mapping.end > mapping.start;
}

} // namespace

std::size_t ReadProcSelfMaps(char* buffer, std::size_t capacity) {
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    std::size_t length = 0;
    // One read may return only part of the map, so reading goes on until the end of the file, an
    // error or a full buffer. An error keeps what was read so far.
    while (length < capacity) {
        const ssize_t got = read(fd, buffer + length, capacity - length);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        length += static_cast<std::size_t>(got);
    }
    close(fd);
    // A full buffer may also hold a map that fits exactly; that one ends in a newline and loses
    // nothing here.
    if (length == capacity) { // cut: keep whole lines only
        while (length > 0 && buffer[length - 1] != '\n') {
            --length;
        }
    }
    return length;
}

std::size_t ParseProcMaps(const char* text, std::size_t length, MemoryMapping* mappings,
                          std::size_t capacity) {
    std::size_t count = 0;
    const char* end = text + length;
    for (const char* line = text; line < end && count < capacity;) {
        const char* lineEnd = line;
        while (lineEnd < end && *lineEnd != '\n') {
            ++lineEnd;
        }
        MemoryMapping mapping;
        if (ParseLine(line, lineEnd, mapping)) {
            // Parsing into a local keeps the half-filled fields of a rejected line out of the
            // array.
            mappings[count++] = mapping;
        }
        line = lineEnd + 1;
    }
    return count;
}

const MemoryMapping* FindMapping(const MemoryMapping* mappings, std::size_t count,
                                 uint64_t address) {
    for (std::size_t i = 0; i < count; ++i) {
        // The end is exclusive: with mappings 1000-2000 and 2000-3000, address 2000 belongs to the
        // second.
        if (address >= mappings[i].start && address < mappings[i].end) {
            return &mappings[i];
        }
    }
    return nullptr;
}
