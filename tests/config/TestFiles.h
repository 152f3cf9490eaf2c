#pragma once

#include <functional>
#include <string>
#include <vector>

// File helpers beside the harness's ReadTextFile and WriteTextFile, for tests that work on
// real files in a temporary folder.
namespace zeltest {

// The names in a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);
// The mode bits (07777), or -1.
int ModeOf(const std::string& path);
// Runs the reading of a named pipe on a thread of its own; true when it comes back within
// five seconds. A reader stuck in a blocking open is let go by opening the pipe's other end,
// so a test fails instead of hanging.
bool ReadsPipeWithoutBlocking(const std::string& pipePath, std::function<void()> read);

} // namespace zeltest
