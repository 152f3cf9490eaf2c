/*
 * Exercises reading and writing of INI files through real files in a temporary folder. Every test
 * starts with a new sample.ini holding kSample, which the read tests query and some write tests
 * change or compare whole. Results are checked through the reading functions or from the raw text,
 * so layout, line endings and untouched lines count as well as values. Further tests cover the
 * file mode, leftover temporary files, files that cannot be read and writers running in parallel.
 */
#include "config/IniFile.h"

#include "PeerHarness.h"
#include "TestFiles.h"
#include "platform/FileIo.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using zeltest::ReadTextFile;
using zeltest::WriteTextFile;

// The read tests expect exact results from these lines, so a change here changes their tables too.
// The section VideoParam appears twice, differing only in case: "late" stands only in the second
// one and must read as missing, because a lookup stops at the first section that matches.
const char* const kSample = "; written by hand\n"
                            "[VideoParam]\n"
                            "  Stream  =  abc  \n"
                            "quoted=\"  spaced  \"\n"
                            "single='x'\n"
                            "mismatched=\"abc'\n"
                            "lonequote=\"\n"
                            "inner=a\"b\"\n"
                            "empty=\n"
                            "equals=a=b\n"
                            "number=123abc\n"
                            "padded=  42  \n"
                            "quotednumber=\"17\"\n"
                            "nodigits=abc\n"
                            "negative=-5\n"
                            "; commented=1\n"
                            "noequals\n"
                            "\n"
                            "[ Other ]\n"
                            "stream=other\n"
                            "[videoparam]\n"
                            "stream=second section of the same name\n"
                            "late=only in the second\n";

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // When this fatal assertion fails, gtest skips the test body, so no test goes on to write
        // files without a temporary folder.
        ASSERT_FALSE(m_dir.Path().empty());
        WriteTextFile(Sample(), kSample);
    }
    std::string Sample() const { return m_dir.File("sample.ini"); }
    std::string File(const std::string& name) const { return m_dir.File(name); }
    std::vector<std::string> Entries() const { return zeltest::FolderEntries(m_dir.Path()); }

    zeltest::TempDir m_dir{"zelini"};
};

struct TextCase {
    const char* section;
    const char* key;
    const char* expected;
};

TEST_F(IniFileTest, ReadsTextsLikeTheProfileFunctions) {
    // No stored value is the word "default", so that result can only mean the key was not found.
    // An empty result means the key was found with nothing after its equals sign.
    const TextCase cases[] = {
        {"VideoParam", "stream", "abc"}, // keys trimmed, case ignored
        {"VIDEOPARAM", "STREAM", "abc"},
        {"VideoParam", "quoted", "  spaced  "}, // one pair of quotes removed, inside kept
        {"VideoParam", "single", "x"},
        {"VideoParam", "mismatched", "\"abc'"},
        {"VideoParam", "lonequote", "\""},
        {"VideoParam", "inner", "a\"b\""},
        {"VideoParam", "empty", ""}, // present but empty: not the default
        {"VideoParam", "equals", "a=b"},
        {"Other", "stream", "other"},      // section name trimmed
        {"VideoParam", "late", "default"}, // the first of two sections counts
        {"VideoParam", "commented", "default"},
        {"VideoParam", "; commented", "default"},
        {"VideoParam", "noequals", "default"},
        {"VideoParam", "missing", "default"},
        {"Missing", "stream", "default"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "default", Sample()), c.expected)
            << c.section << "/" << c.key;
    }
}

TEST_F(IniFileTest, ReadsIntegersFromLeadingDigits) {
    // The value is the run of digits at the start, after blanks and quotes are removed: 123abc
    // gives 123. A minus sign is not a digit, so -5 gives 0, as does text without digits. The
    // caller's 7 comes back only for a key that is absent; a key that is present but empty gives
    // 0.
    const std::pair<const char*, int> cases[] = {
        {"number", 123}, {"padded", 42}, {"quotednumber", 17}, {"nodigits", 0},
        {"negative", 0}, {"empty", 0},   {"missing", 7},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(GetPrivateProfileInt("VideoParam", key, 7, Sample()), expected) << key;
    }
}

TEST_F(IniFileTest, MissingOrUnreadableFilesGiveTheDefault) {
    EXPECT_EQ(GetPrivateProfileString("A", "k", "d", File("absent.ini")), "d");
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 5, m_dir.Path()), 5) << "a directory";
    // The length is given because the text holds NUL bytes, and a plain C string would end at the
    // first one. The 14 bytes include the literal's own terminator. The NUL inside the brackets
    // keeps the section from matching "A", so the default is expected.
    WriteTextFile(File("binary.ini"), std::string("\0\xff[A\0]\nk=\0v\n\xfe", 14));
    EXPECT_EQ(GetPrivateProfileString("A", "k", "d", File("binary.ini")), "d");
}

TEST_F(IniFileTest, ReadsCrLfFilesAndSkipsAByteOrderMark) {
    // Were the byte order mark kept as text, the first line would not be seen as a section header
    // and both reads would give their defaults. The blank and carriage return after "v" must both
    // be trimmed.
    WriteTextFile(File("crlf.ini"), "\xEF\xBB\xBF[A]\r\nk = v \r\nn=12\r\n");
    EXPECT_EQ(GetPrivateProfileString("a", "K", "d", File("crlf.ini")), "v");
    EXPECT_EQ(GetPrivateProfileInt("A", "n", 0, File("crlf.ini")), 12);
}

TEST_F(IniFileTest, WritingKeepsEveryOtherLine) {
    const std::string before = "; top comment\n"
                               "[A]\n"
                               "one = 1\n"
                               "Two=2\n"
                               "\n"
                               "[B]\n"
                               "x=\"quoted\"\n";
    struct WriteCase {
        const char* name;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    // Each case starts again from the same text and compares the whole file, so a change to
    // spacing, comments or quotes elsewhere fails. A replaced line takes the caller's spelling of
    // the key, here TWO for Two. A new key goes before the blank line that closes its section, not
    // after it. Each line break byte in a value becomes one blank, which is why "\r\n" leaves two
    // blanks before "evil".
    const WriteCase cases[] = {
        {"replaces in place, case ignored", "a", "TWO", "22",
         "; top comment\n[A]\none = 1\nTWO=22\n\n[B]\nx=\"quoted\"\n"},
        {"adds after the section's last key", "A", "three", "3",
         "; top comment\n[A]\none = 1\nTwo=2\nthree=3\n\n[B]\nx=\"quoted\"\n"},
        {"adds a section at the end", "C", "k", "v",
         "; top comment\n[A]\none = 1\nTwo=2\n\n[B]\nx=\"quoted\"\n[C]\nk=v\n"},
        {"line breaks cannot add keys", "B", "x", "a\n[A]\r\nevil=1",
         "; top comment\n[A]\none = 1\nTwo=2\n\n[B]\nx=a [A]  evil=1\n"},
    };
    for (const WriteCase& c : cases) {
        WriteTextFile(File("w.ini"), before);
        EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, File("w.ini"))) << c.name;
        EXPECT_EQ(ReadTextFile(File("w.ini")), c.after) << c.name;
    }
    WriteTextFile(File("w.ini"), before);
    // The length 8 carries the NUL into the call; the value is expected to end there, so "tail"
    // never reaches the file.
    EXPECT_TRUE(WritePrivateProfileString("B", "x", std::string("cut\0tail", 8), File("w.ini")));
    EXPECT_EQ(GetPrivateProfileString("B", "x", "", File("w.ini")), "cut");
    EXPECT_EQ(GetPrivateProfileString("A", "evil", "none", File("w.ini")), "none");
}

TEST_F(IniFileTest, WritingCreatesTheFileAndKeepsCrLf) {
    // The first call creates both file and section, the second must find that section again
    // instead of adding another. A new file gets plain line feeds, while a line added to a CRLF
    // file below takes the CRLF of its neighbours.
    EXPECT_TRUE(WritePrivateProfileString("S", "k", "v", File("new.ini")));
    EXPECT_TRUE(WritePrivateProfileString("S", "n", "2", File("new.ini")));
    EXPECT_EQ(ReadTextFile(File("new.ini")), "[S]\nk=v\nn=2\n");

    WriteTextFile(File("crlf.ini"), "[S]\r\nk=v\r\n");
    EXPECT_TRUE(WritePrivateProfileString("S", "m", "w", File("crlf.ini")));
    EXPECT_EQ(ReadTextFile(File("crlf.ini")), "[S]\r\nk=v\r\nm=w\r\n");
}

TEST_F(IniFileTest, RefusesNamesThatWouldBreakTheFile) {
    // Written as they stand, these names would be read back as something else: "k=x" would split
    // at its equals sign, ";k" would turn into a comment, "[k" would look like a header and " S"
    // would be trimmed to "S". A line break would start a new line of its own.
    const std::pair<std::string, std::string> cases[] = {
        {"", "k"},      {"S", ""},   {"a]b", "k"}, {"S", "k=x"}, {"S", "k\ny"},
        {"S\n[T", "k"}, {" S", "k"}, {"S", ";k"},  {"S", "[k"},
    };
    for (const auto& [section, key] : cases) {
        EXPECT_FALSE(WritePrivateProfileString(section, key, "v", Sample())) << section << key;
    }
    // A refused write must not touch the file at all, so the sample still has to match byte for
    // byte.
    EXPECT_EQ(ReadTextFile(Sample()), kSample);
}

TEST_F(IniFileTest, WritesAreAtomicAndKeepTheMode) {
    ::chmod(Sample().c_str(), 0640);
    // A save that replaces the file by a new one would lose the old mode unless it is carried
    // over; 0640 is set beforehand to show that it is.
    EXPECT_TRUE(WritePrivateProfileString("VideoParam", "stream", "new", Sample()));
    EXPECT_EQ(zeltest::ModeOf(Sample()), 0640);
    EXPECT_EQ(Entries(), std::vector<std::string>{"sample.ini"}) << "no temporary file left";

    // With umask 027, the usual 0666 for new files becomes 0640. The umask belongs to the whole
    // process, so it is put back straight after the write.
    const mode_t saved = ::umask(027);
    EXPECT_TRUE(WritePrivateProfileString("S", "k", "v", File("new.ini")));
    ::umask(saved);
    EXPECT_EQ(zeltest::ModeOf(File("new.ini")), 0640) << "a new file follows the umask";
    ::unlink(File("new.ini").c_str());

    // A missing parent folder makes the write fail; it is not created, and no temporary file may
    // stay behind.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", File("no/such/folder.ini")));
    EXPECT_EQ(Entries(), std::vector<std::string>{"sample.ini"});
}

// A file the reader refuses (too large, or no regular file at all) gives the defaults without
// blocking; the next write sets it aside whole and starts a fresh file, so the file does not
// stay frozen.
TEST_F(IniFileTest, AFileThatCannotBeReadIsSetAsideAndWrittenAfresh) {
    struct RefusedCase {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const RefusedCase cases[] = {
        {"over the size limit",
         [](const std::string& path) {
             WriteTextFile(path, "[A]\nk=v\n");
             // Growing the file this way keeps the valid "[A]" and "k=v" at its start. A reader
             // that took only the first part of an oversized file would return "v", and the check
             // for "d" below would catch it.
             ASSERT_EQ(::truncate(path.c_str(), 17 * 1024 * 1024), 0);
         }},
        {"a named pipe",
         [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same path, and the previous case leaves a fresh regular file there.
        // It has to go first, since mkfifo fails on a name that exists.
        const std::string path = File("refused.ini");
        ::unlink(path.c_str());
        c.make(path);
        std::string value;
        // The lambda may hold "value" by reference because the helper returns only after the read
        // has finished, even when it had to free a stuck reader.
        EXPECT_TRUE(zeltest::ReadsPipeWithoutBlocking(
            path, [&value, path] { value = GetPrivateProfileString("A", "k", "d", path); }));
        EXPECT_EQ(value, "d");
        EXPECT_TRUE(WritePrivateProfileString("A", "k", "w", path));
        EXPECT_EQ(GetPrivateProfileString("A", "k", "d", path), "w");
        EXPECT_TRUE(PathExists(path + ".unreadable"));
        EXPECT_TRUE(IsExistingFile(path));
    }
    // Depends on the order of the cases: the pipe comes second and must have replaced the
    // oversized file that the first case set aside under the same name.
    EXPECT_FALSE(IsExistingFile(File("refused.ini.unreadable"))) << "the pipe set aside last";
    EXPECT_FALSE(WritePrivateProfileString("A", "k", "w", m_dir.Path())) << "a directory stays";
}

// The id of a process that has ended.
pid_t EndedProcessId() {
    // The child leaves through _exit, which skips the exit handlers and output buffers it copied
    // from the test process. Waiting for it matters: an ended child that nobody has waited for
    // stays a zombie, and its id would still count as that of an existing process.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

// A save killed halfway leaves its temporary file; the next write in the folder removes those
// of ended processes, and leaves the ones of living processes and names not of our making.
TEST_F(IniFileTest, AWriteRemovesTemporaryFilesThatKilledSavesLeft) {
    const std::string ended = std::to_string(EndedProcessId());
    const std::string living = std::to_string(::getpid());
    // Only a name ending in ".tmp", a process id, an underscore and a number counts as a leftover.
    // The first two qualify and are removed, even the one that belongs to another file than the
    // one written. The third belongs to this running process, the fourth has no number part and
    // the fifth has a letter there, so these three stay.
    for (const std::string& name :
         {"sample.ini.tmp" + ended + "_0", "user_config.xml.tmp" + ended + "_12",
          "sample.ini.tmp" + living + "_999", "notes.tmp" + ended, "x.tmp" + ended + "_y"}) {
        WriteTextFile(File(name), "left over");
    }
    EXPECT_TRUE(WritePrivateProfileString("VideoParam", "stream", "new", Sample()));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"notes.tmp" + ended, "sample.ini",
                                                   "sample.ini.tmp" + living + "_999",
                                                   "x.tmp" + ended + "_y"}));
}

// Every write rewrites the shared file, so two writers that read the same old text would drop each
// other's keys. Threads 0 and 2 share section S0, threads 1 and 3 share S1, which makes them
// compete within a section as well as for the file.
TEST_F(IniFileTest, ConcurrentWritersLoseNoKey) {
    const std::string path = File("shared.ini");
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing its variable;
        // the path may be a reference, since all threads are joined before it goes out of scope.
        writers.emplace_back([t, &path] {
            for (int i = 0; i < 15; ++i) {
                WritePrivateProfileString("S" + std::to_string(t % 2),
                                          "k" + std::to_string(t) + "_" + std::to_string(i),
                                          std::to_string(i), path);
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 15; ++i) {
            // The default -1 is never written as a value, so a lost key cannot pass for a stored
            // one.
            EXPECT_EQ(GetPrivateProfileInt("S" + std::to_string(t % 2),
                                           "k" + std::to_string(t) + "_" + std::to_string(i), -1,
                                           path),
                      i);
        }
    }
}

TEST_F(IniFileTest, SeveralKeysInOneReplacement) {
    EXPECT_TRUE(WritePrivateProfileKeys("VideoParam", {{"stream", "s"}, {"added", "1"}}, Sample()));
    EXPECT_EQ(GetPrivateProfileString("VideoParam", "stream", "", Sample()), "s");
    EXPECT_EQ(GetPrivateProfileString("VideoParam", "added", "", Sample()), "1");
    EXPECT_EQ(GetPrivateProfileString("Other", "stream", "", Sample()), "other");
    // The second name is refused for its equals sign, and that must also hold back the valid "ok"
    // before it.
    EXPECT_FALSE(WritePrivateProfileKeys("VideoParam", {{"ok", "1"}, {"bad=", "2"}}, Sample()));
    EXPECT_EQ(GetPrivateProfileString("VideoParam", "ok", "none", Sample()), "none")
        << "all or nothing";
}

} // namespace
