/*
 * Builds the system text in two steps: a name is chosen first, from the version rules on Windows
 * or from the distribution name elsewhere, then the minor version is joined to it. An empty name
 * gives an empty text without a semicolon.
 */
#include "telemetry/DescribeOs.h"

#include <cstdio>

namespace {

// Every matching row names the system, so a later row replaces an earlier one.
std::string NameWindows(const OsVersionInfo& os) {
    // Decides before the version numbers are looked at, so the rows below matter only when this
    // flag is off.
    if (os.atLeast10) {
        return "Windows 10";
    }
    const bool ws = os.workstation;
    const auto is = [&os](long major, long minor) {
        return os.major == major && os.minor == minor;
    };
    std::string name;
    // Takes 6.3 and higher minors of 6; the exact rows below stop at 6.2, so none of them replaces
    // this name.
    if (os.major == 6 && os.minor >= 3) {
        name = ws ? "Windows 8.1" : "Windows Server 2012 R2";
    }
    if (os.major == 10 && ws) {
        name = "Windows 10";
    }
    if (is(5, 0)) {
        name = "Windows 2000";
    }
    if (is(5, 1)) {
        name = "Windows XP";
    }
    if (is(5, 2)) {
        name = os.serverR2 != 0 ? "Windows Server 2003 R2" : "Window Server 2003";
    }
    if (is(6, 0)) {
        name = ws ? "Windows Vista" : "Windows Server 2008";
    }
    if (is(6, 1)) {
        name = ws ? "Windows 7" : "Windows Server 2008 R2";
    }
    if (is(6, 2)) {
        name = ws ? "Windows 8" : "Windows Server 2012";
    }
    return name;
}

} // namespace

std::string DescribeOs(const OsVersionInfo& os) {
    const std::string name = os.windows ? NameWindows(os) : os.distributionName;
    if (name.empty()) {
        return "";
    }
    char minor[24];
    std::snprintf(minor, sizeof minor, "%ld", os.minor);
    return name + ";" + minor;
}
