#include "config/IniFile.h"

#include "net/TextHelpers.h"
#include "platform/FileIo.h"

#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

// Larger files are not INI files of this program; reading them gives the defaults, and writing
// sets them aside under kSetAsideSuffix and starts afresh, so that they cannot freeze a file
// for good.
constexpr std::size_t kMaxIniBytes = 16 * 1024 * 1024;
constexpr const char* kSetAsideSuffix = ".unreadable";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Every read-modify-write of an INI file happens under this lock, so two threads writing
// keys of the same file do not lose each other's key.
std::mutex g_iniLock;

std::string_view Trim(std::string_view text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The lines of a file, each without its "\n"; a "\r" before it stays part of the line (so a
// rewritten file keeps its line ends) and is ignored when the line is read.
struct IniLines {
    std::vector<std::string> lines;
    bool crlf = false;
};

IniLines SplitLines(std::string_view text) {
    IniLines result;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        result.lines.emplace_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    result.crlf = !result.lines.empty() && !result.lines.front().empty() &&
                  result.lines.front().back() == '\r';
    return result;
}

std::string_view Content(std::string_view line, bool firstLine) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (firstLine && line.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        line.remove_prefix(kUtf8Bom.size());
    }
    return Trim(line);
}

// A line "[name]" gives the section name (the text up to "]", blanks removed).
bool SectionName(std::string_view content, std::string_view& name) {
    if (content.empty() || content.front() != '[') {
        return false;
    }
    std::size_t close = content.find(']');
    name = Trim(content.substr(1, close == std::string_view::npos ? close : close - 1));
    return true;
}

bool KeyAndValue(std::string_view content, std::string_view& key, std::string_view& value) {
    std::size_t equals = content.find('=');
    if (content.empty() || content.front() == ';' || equals == std::string_view::npos) {
        return false;
    }
    key = Trim(content.substr(0, equals));
    value = Trim(content.substr(equals + 1));
    return true;
}

std::string_view WithoutQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Where a section and a key stand in the lines; npos for what is missing.
struct Position {
    std::size_t section = std::string::npos;
    std::size_t key = std::string::npos;
    std::size_t lastEntry = std::string::npos; // last non-blank line of the section
};

Position Locate(const IniLines& ini, std::string_view section, std::string_view key,
                std::string_view* value) {
    Position position;
    bool inSection = false;
    for (std::size_t i = 0; i < ini.lines.size(); ++i) {
        std::string_view content = Content(ini.lines[i], i == 0);
        std::string_view name;
        if (SectionName(content, name)) {
            if (inSection) {
                break;
            }
            inSection = position.section == std::string::npos && EqualsIgnoringAsciiCase(name, section);
            if (inSection) {
                position.section = i;
                position.lastEntry = i;
            }
            continue;
        }
        if (!inSection || content.empty()) {
            continue;
        }
        position.lastEntry = i;
        std::string_view lineKey;
        std::string_view lineValue;
        if (position.key == std::string::npos && KeyAndValue(content, lineKey, lineValue) &&
            EqualsIgnoringAsciiCase(lineKey, key)) {
            position.key = i;
            if (value != nullptr) {
                *value = lineValue;
            }
        }
    }
    return position;
}

bool ReadValue(const std::string& section, const std::string& key, const std::string& path,
               std::string& value) {
    std::string text;
    std::lock_guard guard(g_iniLock);
    if (!ReadFileBounded(path, kMaxIniBytes, text)) {
        return false;
    }
    IniLines ini = SplitLines(text);
    std::string_view found;
    if (Locate(ini, Trim(section), Trim(key), &found).key == std::string::npos) {
        return false;
    }
    value = std::string(WithoutQuotes(found));
    return true;
}

bool IsPlainName(std::string_view name, std::string_view forbidden) {
    return !name.empty() && name == Trim(name) &&
           name.find_first_of(forbidden) == std::string_view::npos && name.front() != ';' &&
           name.front() != '[';
}

// A value stays on its line: NUL ends it, line breaks become blanks.
std::string OneLine(const std::string& value) {
    std::string line = value.substr(0, value.find('\0'));
    for (char& c : line) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return line;
}

std::string Join(const IniLines& ini) {
    std::string text;
    for (const std::string& line : ini.lines) {
        text += line;
        text += '\n';
    }
    return text;
}

void SetKey(IniLines& ini, const std::string& section, const std::string& key,
            const std::string& value) {
    const std::string lineEnd = ini.crlf ? "\r" : "";
    std::string entry = key + "=" + OneLine(value) + lineEnd;
    Position position = Locate(ini, section, key, nullptr);
    if (position.section == std::string::npos) {
        ini.lines.push_back("[" + section + "]" + lineEnd);
        ini.lines.push_back(entry);
    } else if (position.key != std::string::npos) {
        ini.lines[position.key] = entry;
    } else {
        auto at = ini.lines.begin() + static_cast<std::ptrdiff_t>(position.lastEntry) + 1;
        ini.lines.insert(at, entry);
    }
}

} // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& path) {
    std::string value;
    return ReadValue(section, key, path, value) ? value : def;
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                         const std::string& path) {
    std::string value;
    if (!ReadValue(section, key, path, value)) {
        return def;
    }
    // Unsigned arithmetic wraps like the platform's own reader instead of overflowing.
    std::uint32_t number = 0;
    for (char c : value) {
        if (c < '0' || c > '9') {
            break;
        }
        number = number * 10u + static_cast<std::uint32_t>(c - '0');
    }
    return static_cast<int>(number);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path,
                               IniFileAccess access) {
    return WritePrivateProfileKeys(section, {{key, value}}, path, access);
}

bool WritePrivateProfileKeys(const std::string& section, const IniKeyValues& keys,
                             const std::string& path, IniFileAccess access) {
    if (!IsPlainName(section, std::string_view("]\r\n\0", 4))) {
        return false;
    }
    for (const auto& [key, value] : keys) {
        if (!IsPlainName(key, std::string_view("=\r\n\0", 4))) {
            return false;
        }
    }
    std::lock_guard guard(g_iniLock);
    std::string text;
    if (PathExists(path) && !ReadFileBounded(path, kMaxIniBytes, text) &&
        !SetFileAside(path, kSetAsideSuffix)) {
        return false;
    }
    IniLines ini = SplitLines(text);
    for (const auto& [key, value] : keys) {
        SetKey(ini, section, key, value);
    }
    return access == IniFileAccess::OwnerOnly ? WriteOwnerOnlyFileAtomically(path, Join(ini))
                                              : WriteFileAtomically(path, Join(ini));
}
