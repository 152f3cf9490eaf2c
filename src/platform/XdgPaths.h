#pragma once

#include <functional>
#include <string>

// The freedesktop.org base folders an installed program keeps its files in, computed from an
// environment given as a lookup so that every rule can be tried without touching the process's
// own. A variable that is unset, empty or relative counts as unset (relative values are invalid
// by the base directory rules). Paths carry no trailing separator.

using EnvironmentLookup = std::function<std::string(const char* name)>;

// The process's environment ("" for an unset variable).
std::string ProcessEnvironment(const char* name);

// $XDG_CONFIG_HOME, else HOME/.config.
std::string XdgConfigHome(const EnvironmentLookup& environment, const std::string& home);
// $XDG_STATE_HOME, else HOME/.local/state.
std::string XdgStateHome(const EnvironmentLookup& environment, const std::string& home);
// $XDG_VIDEOS_DIR, else the XDG_VIDEOS_DIR line of the user's user-dirs.dirs (in the
// configuration home; "$HOME/" in it stands for the home folder), else HOME/Videos.
std::string XdgVideosDir(const EnvironmentLookup& environment, const std::string& home);
