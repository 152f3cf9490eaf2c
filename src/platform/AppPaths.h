#pragma once

#include <string>

// Where the program and its files live. Paths use "/" and carry no trailing separator unless
// said otherwise.

// The program file (/proc/self/exe); "" when it cannot be read.
std::string ProgramPath();
// The folder holding the program file.
std::string ProgramDir();

// True when the program runs from the folder it is installed to (a package's /usr/bin): its
// files then live in the user's XDG folders. Anywhere else (the build folder) the layout is
// portable: a writable folder beside the program.
bool IsInstalledLayout();

// The files folder: where user_config.xml, HtmlURL.ini and usr/ live.
// Environment variable ZEL_FILES_DIR when set and not empty; installed, the user's
// configuration folder (UserConfigDir, created when needed); portable, the configured folder
// (SetFilesDirSetting, from zelcast.ini beside the program), else the program folder when it
// is writable, else the user's configuration folder.
std::string FilesDir();
// Where the deployment's zelcast.ini and HtmlURL.ini live, read before the files folder's:
// installed /etc/zelcast, portable the program folder.
std::string DeploymentDir();
// Logs, crash dumps and DUMP.ini: installed $XDG_STATE_HOME/zelcast (else
// ~/.local/state/zelcast, created when needed), portable the files folder.
std::string StateDir();
// The default folder for local recordings: installed $XDG_VIDEOS_DIR/zelcast (else
// ~/Videos/zelcast), portable the files folder's video/.
std::string RecordingsDir();
// The folder holding the skin folder zel2.0skin/: installed the shared data folder
// (/usr/share/zelcast), portable the program folder.
std::string ResourceDir();
// Where an installed engine library lives (the private library folder).
std::string InstalledEngineDir();
// Called by the settings loader; "" clears the setting.
void SetFilesDirSetting(const std::string& folder);

// The user's own configuration folder for Zelcast: ZEL_USER_CONFIG_DIR when set (tests), else
// $XDG_CONFIG_HOME/zelcast, else ~/.config/zelcast (see XdgPaths.h). Not created here.
std::string UserConfigDir();
// The user's home folder ($HOME, else the password database); "/" when unknown.
std::string HomeDir();
