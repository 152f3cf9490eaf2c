#pragma once

#include <cstdint>

// A GUID as the system's identifiers lay it out: one 32-bit field, two 16-bit fields and
// eight bytes.
struct Guid {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
};

// A fresh random GUID (version 4) from the system's random source; false when none could be
// read.
bool CoCreateGuid(Guid& guid);
