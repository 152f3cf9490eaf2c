#pragma once

#include <cstdint>
#include <string>

// The number of a name in the process's atom table, numbered as the system numbers string atoms
// (0xC000 and up); adding a name again gives the same number. 0 for an empty name or a full
// table.
std::uint16_t GlobalAddAtom(const std::u16string& name);
