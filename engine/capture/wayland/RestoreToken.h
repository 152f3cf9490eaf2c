#pragma once

// The portal's restore token in a file of its own: read at each start of capture, replaced
// by the token each grant hands back. Only the user may read it (0600): it lets a program
// capture the screen without asking.

#include <string>

namespace rtmpcastrel {

// "" when there is none (no file, unreadable).
std::string LoadRestoreToken(const std::string& path);
// Writes a new file beside the old one and renames it into place; false on failure.
bool SaveRestoreToken(const std::string& path, const std::string& token);
// Removes a kept grant: the next request asks the presenter.
void ForgetRestoreToken(const std::string& path);
// Where a shared window's grant is kept, beside the monitor's (monitorPath + ".window"); ""
// when the monitor's is not kept.
std::string WindowTokenPath(const std::string& monitorPath);

} // namespace rtmpcastrel
