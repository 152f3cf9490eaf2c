#pragma once

#include <string>

// The program's version as "A.B.C.D", compiled in from the project version.
std::string GetProgramVersion();
