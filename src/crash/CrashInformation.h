#pragma once

#include <string>
#include <vector>

// The hand-off to the crash reporter: the dump's name, the crash information document and the
// reporter's arguments. Pure functions of their inputs.

// Cut limits of the hand-off (characters).
constexpr std::size_t kMaxCrashInformationLength = 1023;
constexpr std::size_t kMaxReporterCommandLength = 1023;

// The dump file: the program's file name with its extension, if any, replaced by ".dmp", in
// filesDir. Only the file name's own last "." counts ("/opt/zel2.0/zelcast" gives
// "zelcast.dmp"); a leading "." does not start an extension.
std::string DumpPathFor(const std::string& programPath, const std::string& filesDir);

// The program's file name without its folder and without its extension ("zelcast").
std::string ExeNameFor(const std::string& programPath);

struct CrashInformation {
    std::string UploadUrl;
    std::string DumpFilePath;
    std::string Account;
    std::string ExeName;
    std::string ToolVersion;
    std::string OutResolution;
};

// The JSON document (styled writer: keys in ascending order, one per line), cut to
// kMaxCrashInformationLength characters.
std::string CrashInformationDocument(const CrashInformation& information);

// "A.B.C.D" of four decimal numbers from a version text; "0.0.0.0" when it is not one.
std::string FileVersionText(const std::string& version);

// The reporter's arguments: -f DUMP -t PROGRAM -v VERSION -a DOCUMENT -pid, to be followed by
// the process id. The document is shortened so that the arguments joined by blanks, with a
// process id of up to ten digits, stay within kMaxReporterCommandLength characters.
std::vector<std::string> ReporterArguments(const std::string& dumpPath,
                                           const std::string& programPath,
                                           const std::string& version, const std::string& document);
