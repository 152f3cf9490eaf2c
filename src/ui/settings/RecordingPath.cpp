/*
 * Builds paths and tests whether they exist, without creating the file itself.
 */
#include "ui/settings/RecordingPath.h"

#include "platform/FileIo.h"

#include <cstdio>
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
        // At 2147483647 the search ends and returns that path even if it is taken, because another
        // increment would overflow the signed number.
        if (!PathExists(path) || number == std::numeric_limits<std::int32_t>::max()) {
            return path;
        }
        ++number;
    }
}
