/*
 * Names a recording after its start time, checks its folder and starts the capture proxy on the
 * resulting path. StartRecordingInto does not look at whether the folder exists; that answer comes
 * from PrepareRecordFolder.
 */
#include "ui/settings/RecordingPath.h"

#include "account/VideoParam.h"
#include "config/UserSettings.h"
#include "net/TextHelpers.h"
#include "platform/FileIo.h"
#include "publish/CScreenCaptureProxy.h"

#include <cstdio>
#include <ctime>
#include <limits>

std::string JoinRecordPath(const std::string& folder, const std::string& fileName) {
    if (!folder.empty() && folder.back() == '/') {
        return folder + fileName;
    }
    return folder + "/" + fileName;
}

std::string NewRecordFilePath(const std::string& folder, std::int32_t seconds) {
    std::int32_t number = seconds;
    for (;;) {
        char name[32];
        std::snprintf(name, sizeof name, "%d.flv", static_cast<int>(number));
        std::string path = JoinRecordPath(folder, name);
        // With 100.flv and 101.flv present, a start at 100 gives 102.flv. The largest 32-bit
        // number ends the search, because adding one to it would overflow.
        if (!PathExists(path) || number == std::numeric_limits<std::int32_t>::max()) {
            return path;
        }
        ++number;
    }
}

bool PrepareRecordFolder(const std::string& folder) {
    if (!IsExistingDirectory(folder) && folder == VideoParam::DefaultRecordFolder()) {
        std::string made = folder;
        UserSettings::MakeDirs(made);
    }
    // Asked again after the attempt, so a folder that could not be made gives false.
    return IsExistingDirectory(folder);
}

bool StartRecordingInto(CScreenCaptureProxy& proxy, const std::string& folder) {
    if (proxy.IsRecording()) {
        return true;
    }
    const auto seconds = static_cast<std::int32_t>(std::time(nullptr));
    return proxy.StartRecord(AnsiToUnicode(NewRecordFilePath(folder, seconds)));
}
