#pragma once

#include <string>
#include <vector>

// File helpers beside the harness's ReadTextFile and WriteTextFile, for tests that work on
// real files in a temporary folder.
namespace zeltest {

// The names in a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);
// The mode bits (07777), or -1.
int ModeOf(const std::string& path);

} // namespace zeltest
