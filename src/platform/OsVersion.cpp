/*
 * Describes the system from two sources: uname gives the kernel numbers and a first name, then the
 * first os-release file that yields a name replaces it. ReadOsVersion passes each file's text to
 * ParseOsReleaseName, which splits lines at '=' and strips quotes through Unquote. A source that
 * fails leaves the earlier values standing, and no error is reported.
 */
#include "platform/OsVersion.h"

#include "platform/FileIo.h"

#include <cstdlib>
#include <sstream>
#include <sys/utsname.h>

namespace {

constexpr std::size_t kMaxOsReleaseBytes = 64 * 1024;

// The value of one os-release assignment: a shell word that may be quoted with " or ', where
// a backslash inside double quotes escapes the next character.
std::string Unquote(const std::string& raw) {
    if (raw.empty() || (raw.front() != '"' && raw.front() != '\'')) {
        return raw;
    }
    const char quote = raw.front();
    std::string value;
    // Text after the closing quote is dropped, and without a closing quote the rest of the line is
    // taken. "a\"b" gives a"b, while single quotes keep the backslash.
    for (std::size_t i = 1; i < raw.size() && raw[i] != quote; ++i) {
        if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size()) {
            ++i;
        }
        value += raw[i];
    }
    return value;
}

void ParseKernelRelease(const char* release, long& major, long& minor) {
    char* end = nullptr;
    major = std::strtol(release, &end, 10);
    // strtol stops at the first non-digit, so "6.8.0-31-generic" gives 6 and then 8.
    minor = (*end == '.') ? std::strtol(end + 1, nullptr, 10) : 0;
}

} // namespace

std::string ParseOsReleaseName(const std::string& osReleaseText) {
    std::string prettyName;
    std::string name;
    std::istringstream lines(osReleaseText);
    std::string line;
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        // The first non-empty value of a key wins. A commented line yields a key such as "#NAME",
        // which matches neither.
        if (key == "PRETTY_NAME" && prettyName.empty()) {
            prettyName = Unquote(line.substr(equals + 1));
        } else if (key == "NAME" && name.empty()) {
            name = Unquote(line.substr(equals + 1));
        }
    }
    return prettyName.empty() ? name : prettyName;
}

OsVersionInfo ReadOsVersion() {
    OsVersionInfo info;
    utsname system{};
    if (uname(&system) == 0) {
        ParseKernelRelease(system.release, info.major, info.minor);
        info.distributionName = system.sysname;
    }
    // os-release names the distribution; /usr/lib/os-release is the fallback its format allows.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::string text;
        if (ReadFileBounded(path, kMaxOsReleaseBytes, text)) {
            const std::string name = ParseOsReleaseName(text);
            if (!name.empty()) {
                info.distributionName = name;
                break;
            }
        }
    }
    return info;
}
