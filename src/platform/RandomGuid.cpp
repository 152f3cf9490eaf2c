/*
 * Draws 16 bytes from getrandom, repeating after short or interrupted reads, and spreads them over
 * the Guid before fixing its version and variant bits. On failure guid is left untouched.
 */
#include "platform/RandomGuid.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

bool CoCreateGuid(Guid& guid) {
    uint8_t bytes[16];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    std::memcpy(&guid.Data1, bytes, 4);
    std::memcpy(&guid.Data2, bytes + 4, 2);
    std::memcpy(&guid.Data3, bytes + 6, 2);
    std::memcpy(guid.Data4, bytes + 8, 8);
    // For example, 0xabcd becomes 0x4bcd.
    guid.Data3 = static_cast<uint16_t>((guid.Data3 & 0x0fff) | 0x4000);  // version 4
    guid.Data4[0] = static_cast<uint8_t>((guid.Data4[0] & 0x3f) | 0x80); // RFC 4122 variant
    return true;
}
