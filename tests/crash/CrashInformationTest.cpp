/*
 * Checks the pure text functions behind a crash report: the dump path and program name made from a
 * program path, the JSON document, the reporter's argument list and the version text. No crash or
 * process is involved; each test feeds literals and compares exact results. The document is built
 * first and then handed to the argument builder, so two limits apply in turn: one on the document,
 * one on the joined command line.
 */
#include "crash/CrashInformation.h"

#include <gtest/gtest.h>
#include <json/json.h>

// Only the last dot of the last path component starts an extension: "zel.tar.gz" gives "zel.tar".
// A leading dot belongs to the name, so ".zel" stays whole.
TEST(CrashInformation, DumpNameComesFromTheFileNameOnly) {
    const struct {
        const char* program;
        const char* dumpPath;
        const char* exeName;
    } cases[] = {
        {"/opt/zel2.0/zelcast", "/files/zelcast.dmp", "zelcast"}, // a "." in a folder name
        {"/opt/zel2.0/zelcast.bin", "/files/zelcast.dmp", "zelcast"},
        {"/opt/app/ZEL.EXE", "/files/ZEL.dmp", "ZEL"},
        {"/opt/app/zel.tar.gz", "/files/zel.tar.dmp", "zel.tar"},
        {"/opt/app/.zel", "/files/.zel.dmp", ".zel"},
        {"zelcast", "/files/zelcast.dmp", "zelcast"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DumpPathFor(c.program, "/files"), c.dumpPath) << c.program;
        EXPECT_EQ(ExeNameFor(c.program), c.exeName) << c.program;
    }
}

TEST(CrashInformation, DocumentIsStyledWithSortedKeys) {
    // The initialisers are positional and all text, so reordering the struct's fields would still
    // compile but put values under the wrong keys.
    const CrashInformation information{"http://127.0.0.1:8780/vexor/media/bengkui.php",
                                       "/files/zelcast.dmp",
                                       "",
                                       "zelcast",
                                       "2.0.1.0",
                                       "640*360"};
    EXPECT_EQ(CrashInformationDocument(information),
              "{\n"
              "   \"Account\" : \"\",\n"
              "   \"DumpFilePath\" : \"/files/zelcast.dmp\",\n"
              "   \"ExeName\" : \"zelcast\",\n"
              "   \"OutResolution\" : \"640*360\",\n"
              "   \"ToolVersion\" : \"2.0.1.0\",\n"
              "   \"UploadUrl\" : \"http://127.0.0.1:8780/vexor/media/bengkui.php\"\n"
              "}\n");
}

TEST(CrashInformation, LongTextsAreCut) {
    CrashInformation information;
    // Far over the limit, so the size check below must meet the maximum exactly.
    information.Account = std::string(3000, 'a');
    const std::string document = CrashInformationDocument(information);
    ASSERT_EQ(document.size(), kMaxCrashInformationLength);

    const std::string dump = "/files/" + std::string(200, 'd') + ".dmp";
    const std::string program = "/opt/" + std::string(200, 'p');
    const auto arguments = ReporterArguments(dump, program, "2.0.1.0", document);
    ASSERT_EQ(arguments.size(), 9U);
    EXPECT_EQ(arguments[1], dump);
    EXPECT_EQ(arguments[3], program);
    EXPECT_EQ(arguments[8], "-pid"); // the options after the document survive the cut
    EXPECT_EQ(document.rfind(arguments[7], 0), 0U) << "the document keeps its beginning";
    // Counts the command line as joined text: each argument plus one separator, with room kept for
    // the process id that follows "-pid".
    std::size_t joined = 10; // the widest process id
    for (const auto& argument : arguments) {
        joined += argument.size() + 1;
    }
    EXPECT_LE(joined, kMaxReporterCommandLength);
    // With the check above, the length may only be the limit or one less: the document is cut no
    // more than needed.
    EXPECT_GT(joined, kMaxReporterCommandLength - 2);
}

TEST(CrashInformation, ShortArgumentsStayWhole) {
    // Nine entries, ending in "-pid" without its value.
    const auto arguments = ReporterArguments("/f/zelcast.dmp", "/p/zelcast", "2.0.1.0", "{}\n");
    const std::vector<std::string> expected = {
        "-f", "/f/zelcast.dmp", "-t", "/p/zelcast", "-v", "2.0.1.0", "-a", "{}\n", "-pid"};
    EXPECT_EQ(arguments, expected);
}

TEST(CrashInformation, FileVersionIsFourNumbersOrZeros) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"2.0.1.0", "2.0.1.0"}, {"10.20.30.40", "10.20.30.40"}, {"", "0.0.0.0"},
        {"2.0.1", "0.0.0.0"},   {"2.0.1.0-dev", "0.0.0.0"},     {"a.b.c.d", "0.0.0.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileVersionText(c.text), c.expected) << c.text;
    }
}
