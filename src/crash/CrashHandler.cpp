#include "crash/CrashHandler.h"

#include "config/AppSettings.h"
#include "config/IniFile.h"
#include "config/UserSettings.h"
#include "crash/CrashInformation.h"
#include "platform/AppPaths.h"
#include "platform/CrashDumpHandler.h"
#include "telemetry/ProgramVersion.h"

#include <climits>
#include <cstdio>

namespace {

constexpr int kNoProgramPathLine = 590; // the number the "can't get filename" notice carries
constexpr char kDumpSection[] = "DUMP";

} // namespace

void InstallCrashHandler() {
    const std::string programPath = ProgramPath();
    if (programPath.empty()) {
        std::printf("(%d): can't get filename\n", kNoProgramPathLine);
        return;
    }
    const std::string reporterPath = ProgramDir() + "/ExceptionReporting";
    const std::string dumpPath = DumpPathFor(programPath, StateDir());
    if (programPath.size() >= PATH_MAX || reporterPath.size() >= PATH_MAX ||
        dumpPath.size() >= PATH_MAX) {
        return;
    }
    const std::string version = GetProgramVersion();
    const UserSettings& settings = TheUserSettings();
    const CrashInformation information{AppSettings::Instance().CrashUploadUrl(),
                                       dumpPath,
                                       settings.USERID,
                                       ExeNameFor(programPath),
                                       version,
                                       settings.OUTRESOLUTION};
    CrashDumpPlan plan{dumpPath, reporterPath,
                       ReporterArguments(dumpPath, programPath, FileVersionText(version),
                                         CrashInformationDocument(information))};
    InstallCrashDumpHandler(std::move(plan));
}

std::string DumpIniPath() {
    return StateDir() + "/DUMP.ini";
}

void WriteCrashContext() {
    const UserSettings& settings = TheUserSettings();
    const std::string path = DumpIniPath();
    WritePrivateProfileString(kDumpSection, "Resolution", settings.OUTRESOLUTION, path);
    WritePrivateProfileString(kDumpSection, "UserID", settings.USERID, path);
    WritePrivateProfileString(kDumpSection, "ADUin", settings.Uin, path);
    WritePrivateProfileString(kDumpSection, "DumpStatus", "NoPub", path);
}

void SetDumpStatus(const std::string& status) {
    WritePrivateProfileString(kDumpSection, "DumpStatus", status, DumpIniPath());
}
