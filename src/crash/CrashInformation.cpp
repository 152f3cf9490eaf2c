/*
 * Builds the texts handed to the crash reporter. The program path yields the base name of the dump
 * file, the document is JSON cut to a fixed length, and the argument list shortens that document
 * again if the whole command would be too long.
 */
#include "crash/CrashInformation.h"

#include <cstdio>
#include <json/json.h>

namespace {

constexpr std::size_t kMaxProcessIdDigits = 10;

std::string FileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string ExeNameFor(const std::string& programPath) {
    const std::string name = FileNameOf(programPath);
    const auto dot = name.rfind('.');
    // ".zelcast" keeps its whole name, while "zelcast.1.bin" becomes "zelcast.1".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string DumpPathFor(const std::string& programPath, const std::string& filesDir) {
    return filesDir + "/" + ExeNameFor(programPath) + ".dmp";
}

std::string CrashInformationDocument(const CrashInformation& information) {
    Json::Value document(Json::objectValue);
    document["UploadUrl"] = information.UploadUrl;
    document["DumpFilePath"] = information.DumpFilePath;
    document["Account"] = information.Account;
    document["ExeName"] = information.ExeName;
    document["ToolVersion"] = information.ToolVersion;
    document["OutResolution"] = information.OutResolution;
    // The cut takes the end of the formatted text, where UploadUrl stands as the last key in
    // ascending order.
    return Json::StyledWriter().write(document).substr(0, kMaxCrashInformationLength);
}

std::string FileVersionText(const std::string& version) {
    unsigned parts[4] = {};
    char rest = '\0';
    if (std::sscanf(version.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3],
                    &rest) != 4) {
        return "0.0.0.0";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
    return text;
}

std::vector<std::string> ReporterArguments(const std::string& dumpPath,
                                           const std::string& programPath,
                                           const std::string& version,
                                           const std::string& document) {
    std::vector<std::string> arguments = {"-f",    dumpPath, "-t",     programPath, "-v",
                                          version, "-a",     document, "-pid"};
    // Starts with room for the process id; the 1 added below is the blank after each argument.
    std::size_t joined = kMaxProcessIdDigits;
    for (const std::string& argument : arguments) {
        joined += argument.size() + 1;
    }
    if (joined > kMaxReporterCommandLength) {
        // Index 7 is the document, the one argument that gives way: with joined at 1100 the excess
        // is 77, and 500 characters become 423. An excess beyond its size empties it.
        std::string& cut = arguments[7];
        const std::size_t excess = joined - kMaxReporterCommandLength;
        cut.resize(cut.size() > excess ? cut.size() - excess : 0);
    }
    return arguments;
}
