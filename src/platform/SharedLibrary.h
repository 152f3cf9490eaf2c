#pragma once

#include <string>

// Loads the shared library at `path` (a bare name is looked for on the system's library path)
// and returns the address of `symbol` in it; a library that has the symbol stays loaded for
// the life of the process. Null otherwise, with the reason in `failure`, and the library is
// let go again.
void* LoadLibrarySymbol(const std::string& path, const char* symbol, std::string& failure);
