#pragma once

#include "platform/OsVersion.h"

#include <string>

// The operating system's name and minor version as "%s;%ld" ("Windows 7;1",
// "Debian GNU/Linux 12 (bookworm);1"), or "" when no rule names the system. Windows versions
// are named by the table of known releases; other systems by the name they give themselves.
std::string DescribeOs(const OsVersionInfo& os);
