/*
 * Switches the settings folder through a process-wide environment variable, set before the first
 * reload and cleared before the last so that each reload sees the change.
 */
#include "SettingsSandbox.h"

#include "PeerUtil.h"
#include "config/AppSettings.h"

#include <cstdlib>

namespace zeltest {

SettingsSandbox::SettingsSandbox(const std::string& zelcastIni) {
    ::setenv("ZEL_FILES_DIR", m_dir.Path().c_str(), 1);
    Rewrite(zelcastIni);
}

SettingsSandbox::~SettingsSandbox() {
    ::unsetenv("ZEL_FILES_DIR");
    AppSettings::Instance().Reload();
}

void SettingsSandbox::Rewrite(const std::string& zelcastIni) {
    WriteTextFile(m_dir.File("zelcast.ini"), zelcastIni);
    AppSettings::Instance().Reload();
}

} // namespace zeltest
