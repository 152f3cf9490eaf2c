#pragma once

#include <string>

// Where the program and its files live. Paths use "/" and carry no trailing separator unless
// said otherwise.

// The program file (/proc/self/exe); "" when it cannot be read.
std::string ProgramPath();
// The folder holding the program file.
std::string ProgramDir();

// The files folder: where user_config.xml, HtmlURL.ini, usr/, DUMP.ini and video/ live.
// Environment variable ZEL_FILES_DIR when set and not empty, else the configured folder
// (SetFilesDirSetting, from zelcast.ini beside the program), else the program folder when it
// is writable, else the user's configuration folder (UserConfigDir, created when needed).
std::string FilesDir();
// Called by the settings loader; "" clears the setting.
void SetFilesDirSetting(const std::string& folder);

// The user's own configuration folder for Zelcast: ZEL_USER_CONFIG_DIR when set (tests), else
// $XDG_CONFIG_HOME/zelcast, else ~/.config/zelcast. Not created here.
std::string UserConfigDir();
// The user's home folder ($HOME, else the password database); "/" when unknown.
std::string HomeDir();
