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

// What the reporter's arguments are made of, fixed at installation.
struct InstalledHandler {
    bool installed = false;
    std::string programPath;
    std::string dumpPath;
    std::string version;
};

InstalledHandler& Installed() {
    static InstalledHandler installed;
    return installed;
}

// The arguments for the account in the user settings now.
std::vector<std::string> CurrentReporterArguments(const InstalledHandler& handler) {
    const UserSettings& settings = TheUserSettings();
    const CrashInformation information{AppSettings::Instance().CrashUploadUrl(),
                                       handler.dumpPath,
                                       settings.USERID,
                                       ExeNameFor(handler.programPath),
                                       handler.version,
                                       settings.OUTRESOLUTION};
    return ReporterArguments(handler.dumpPath, handler.programPath,
                             FileVersionText(handler.version),
                             CrashInformationDocument(information));
}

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
    InstalledHandler handler{false, programPath, dumpPath, GetProgramVersion()};
    CrashDumpPlan plan{dumpPath, reporterPath, CurrentReporterArguments(handler)};
    handler.installed = InstallCrashDumpHandler(std::move(plan));
    Installed() = std::move(handler);
}

std::string DumpIniPath() {
    return StateDir() + "/DUMP.ini";
}

void WriteCrashContext() {
    const UserSettings& settings = TheUserSettings();
    // It names the user: for the user's eyes only.
    WritePrivateProfileKeys(kDumpSection,
                            {{"Resolution", settings.OUTRESOLUTION},
                             {"UserID", settings.USERID},
                             {"ADUin", settings.Uin},
                             {"DumpStatus", "NoPub"}},
                            DumpIniPath(), IniFileAccess::OwnerOnly);
    if (Installed().installed) {
        UpdateCrashReporterArguments(CurrentReporterArguments(Installed()));
    }
}

void SetDumpStatus(const std::string& status) {
    WritePrivateProfileString(kDumpSection, "DumpStatus", status, DumpIniPath(),
                              IniFileAccess::OwnerOnly);
}
