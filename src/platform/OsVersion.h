#pragma once

#include <string>

// What the running system says about itself, as the usage records describe it. On Windows the
// version numbers and product flags; on Linux the kernel's version numbers and the
// distribution's name.
struct OsVersionInfo {
    bool windows = false;
    long major = 0;               // Linux: kernel major version
    long minor = 0;               // Linux: kernel minor version
    bool workstation = true;      // Windows product type
    bool atLeast10 = false;       // Windows 10.0 or later
    int serverR2 = 0;             // Windows SM_SERVERR2 metric
    std::string distributionName; // Linux: from os-release, else the kernel's name
};

// The running system's description (uname and /etc/os-release).
OsVersionInfo ReadOsVersion();

// The distribution's name from the text of an os-release file: PRETTY_NAME, else NAME, with
// shell quoting removed; "" when neither is there.
std::string ParseOsReleaseName(const std::string& osReleaseText);
