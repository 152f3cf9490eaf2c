#pragma once

#include <string>
#include <utility>
#include <vector>

// INI files with the semantics of the Windows profile functions: sections and keys match
// without regard to ASCII case; a value is the text after the first "=", with blanks around it
// and one pair of enclosing quotation marks (" or ') removed; the first of duplicate sections
// or keys counts; lines starting with ";" are comments. Texts are bytes, passed through as
// they are. Safe to call from several threads (one process-wide lock).

// The value, or `def` when the file, the section or the key is missing.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& path);
// The integer of the value's leading decimal digits (0 when it has none), or `def` when the
// key is missing.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                         const std::string& path);
// Who may read a file after a write: as before (a new file follows the umask), or only the
// user (0600 after every write), for files that hold secrets.
enum class IniFileAccess { Unchanged, OwnerOnly };

// Sets the key, creating the file, the section or the key as needed and keeping every other
// line of the file. Line breaks in the value become blanks (a value cannot add keys). The
// file is replaced atomically. False when the file cannot be read or written, or when the
// section or key name is empty or not a plain name.
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path,
                               IniFileAccess access = IniFileAccess::Unchanged);

using IniKeyValues = std::vector<std::pair<std::string, std::string>>;
// Sets several keys of one section in one replacement of the file (all or none of them), in
// the given order, as WritePrivateProfileString would one by one.
bool WritePrivateProfileKeys(const std::string& section, const IniKeyValues& keys,
                             const std::string& path,
                             IniFileAccess access = IniFileAccess::Unchanged);
