#pragma once

#include "TempDir.h"

#include <string>

namespace zeltest {

// A private files folder for one test: ZEL_FILES_DIR points at it and its zelcast.ini holds
// the given text, read into AppSettings at once. The destructor clears the variable and reads
// the settings again, so the next test starts from the built-in values.
class SettingsSandbox {
public:
    explicit SettingsSandbox(const std::string& zelcastIni = "");
    ~SettingsSandbox();
    SettingsSandbox(const SettingsSandbox&) = delete;
    SettingsSandbox& operator=(const SettingsSandbox&) = delete;

    const std::string& Path() const { return m_dir.Path(); }
    std::string File(const std::string& name) const { return m_dir.File(name); }
    // Replaces zelcast.ini and reads the settings again.
    void Rewrite(const std::string& zelcastIni);

private:
    TempDir m_dir{"zelfiles"};
};

} // namespace zeltest
