#pragma once

#include <string>

// A private scratch folder for one fuzzing process, in memory (/dev/shm) when it can be, so
// that the file writes of every input stay cheap. Removed at exit.
std::string FuzzScratchDir();
