#include "config/AppSettings.h"

#include "ChildProcess.h"
#include "PeerHarness.h"
#include "TestFiles.h"
#include "net/TextHelpers.h"
#include "platform/AppPaths.h"
#include "platform/FileIo.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using zeltest::WriteTextFile;
using namespace std::chrono_literals;

// Every test runs in its own process (one CTest test per case), so the environment and the
// process-wide settings start fresh each time.
class AppSettingsTest : public ::testing::Test {
protected:
    // The variable must be set before the reload, which reads from the files folder; otherwise a
    // zelcast.ini elsewhere could change the built-in values under test.
    void SetUp() override {
        ASSERT_FALSE(m_dir.Path().empty());
        ::setenv("ZEL_FILES_DIR", m_dir.Path().c_str(), 1);
        AppSettings::Instance().Reload();
    }
    void TearDown() override {
        ::unsetenv("ZEL_FILES_DIR");
        // The code page lives outside AppSettings, in the text helpers, so it is reset on its own.
        SetAnsiCodePage("");
    }
    // The settings object keeps its values in memory, so a changed file counts only after Reload.
    void WriteSettings(const std::string& text) {
        WriteTextFile(m_dir.File("zelcast.ini"), text);
        AppSettings::Instance().Reload();
    }

    zeltest::TempDir m_dir{"zelapp"};
};

struct TextSetting {
    const char* key;
    std::function<std::string()> read;
    const char* builtIn;
};

// Pairs each key of the [Endpoints] section with its getter and built-in value. The getters read
// when they are called, not when the table is made, so they show the values after a later reload.
// They refer to the single settings object, which outlives this function.
std::vector<TextSetting> TextSettings() {
    AppSettings& s = AppSettings::Instance();
    return {
        {"LoginHost", [&s] { return s.LoginHost(); }, "127.0.0.1:8780"},
        {"CollectionBaseUrl", [&s] { return s.CollectionBaseUrl(); }, "http://127.0.0.1:8780"},
        {"MqttBrokerUrl", [&s] { return s.MqttBrokerUrl(); }, "tcp://127.0.0.1:1883"},
        {"MqttUserName", [&s] { return s.MqttUserName(); }, ""},
        {"MqttPassword", [&s] { return s.MqttPassword(); }, ""},
        {"CrashUploadUrl", [&s] { return s.CrashUploadUrl(); },
         "http://127.0.0.1:8780/vexor/media/bengkui.php"},
        {"PublishHost", [&s] { return s.PublishHost(); }, "127.0.0.1:1935"},
        {"PublishApplication", [&s] { return s.PublishApplication(); }, "live"},
    };
}

TEST_F(AppSettingsTest, BuiltInValuesPointAtTheLocalPeers) {
    for (const TextSetting& setting : TextSettings()) {
        EXPECT_EQ(setting.read(), setting.builtIn) << setting.key;
    }
    // The stream name has no fixed built-in value and so is not in the table; only its form is
    // checked, 32 lower-case hexadecimal digits.
    const std::string stream = AppSettings::Instance().PublishStream();
    EXPECT_EQ(stream.size(), 32u);
    EXPECT_EQ(stream.find_first_not_of("0123456789abcdef"), std::string::npos) << stream;
    EXPECT_EQ(AppSettings::Instance().HttpConnectTimeoutMs(), 10000);
    EXPECT_EQ(AppSettings::Instance().HttpTotalTimeoutMs(), 60000);
    EXPECT_EQ(AppSettings::Instance().AnsiCodePage(), "");
}

TEST_F(AppSettingsTest, TheSettingsFileReplacesEachValue) {
    std::string text = "[Endpoints]\n";
    for (const TextSetting& setting : TextSettings()) {
        // Each value contains its own key, such as "set LoginHost", so a getter that reads the
        // wrong key is caught.
        text += std::string(setting.key) + "=set " + setting.key + "\n";
    }
    // PublishStream has to come before the [Http] line to fall in the [Endpoints] section.
    text += "PublishStream=abc\n[Http]\nConnectTimeoutMs=1500\nTotalTimeoutMs=2500\n";
    WriteSettings(text);
    for (const TextSetting& setting : TextSettings()) {
        EXPECT_EQ(setting.read(), std::string("set ") + setting.key);
    }
    EXPECT_EQ(AppSettings::Instance().PublishStream(), "abc");
    EXPECT_EQ(AppSettings::Instance().HttpConnectTimeoutMs(), 1500);
    EXPECT_EQ(AppSettings::Instance().HttpTotalTimeoutMs(), 2500);
}

TEST_F(AppSettingsTest, TlsSettingsAndThePublishScheme) {
    EXPECT_EQ(AppSettings::Instance().PublishScheme(), "rtmp");
    EXPECT_EQ(AppSettings::Instance().TlsCaFile(), "");
    WriteSettings("[Endpoints]\nPublishScheme=RTMPS\n[Tls]\nCaFile=/etc/zel/ca.pem\n");
    EXPECT_EQ(AppSettings::Instance().PublishScheme(), "rtmps");
    EXPECT_EQ(AppSettings::Instance().TlsCaFile(), "/etc/zel/ca.pem");
    // Named, and kept: the publication then fails instead of going out in the clear.
    testing::internal::CaptureStderr();
    WriteSettings("[Endpoints]\nPublishScheme=rtmpz\n");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unknown PublishScheme \"rtmpz\""),
              std::string::npos);
    EXPECT_EQ(AppSettings::Instance().PublishScheme(), "rtmpz");
}

// The usable entries are kept in key order; each other one is named with its problem, never
// with its key; a file that others can read is named too.
TEST_F(AppSettingsTest, ExtraDestinationsKeepTheUsableOnes) {
    EXPECT_TRUE(AppSettings::Instance().ExtraDestinations().empty());
    const std::string path = m_dir.File("zelcast.ini");
    testing::internal::CaptureStderr();
    WriteSettings("[Destinations]\nExtra3=srt://c:9000?streamid=r\nExtra1=rtmp://a/live k3y1\n"
                  "Extra2=ftp://b/live s3cret\nExtra4=rtmps://d/app\nExtra9=rtmp://e/live k9\n");
    const std::string log = testing::internal::GetCapturedStderr();
    const std::vector<ExtraDestination> extras = AppSettings::Instance().ExtraDestinations();
    ASSERT_EQ(extras.size(), 2u);
    EXPECT_EQ(extras[0].url, "rtmp://a/live");
    EXPECT_EQ(extras[0].stream, "k3y1");
    EXPECT_EQ(extras[1].url, "srt://c:9000?streamid=r");
    EXPECT_NE(log.find("[Destinations] Extra2 left out: unknown scheme"), std::string::npos) << log;
    EXPECT_NE(log.find("[Destinations] Extra4 left out: an rtmp:// destination needs"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
    EXPECT_NE(log.find(path + " holds stream keys and others can read it"), std::string::npos)
        << log;

    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    AppSettings::Instance().Reload();
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("others can read"), std::string::npos);
}

// Zero, text, a negative number and an empty value are all refused, and each time-out returns to
// its own default, 10000 and 60000.
TEST_F(AppSettingsTest, UnusableTimeOutsKeepTheBuiltInOnes) {
    for (const char* value : {"0", "abc", "-5", ""}) {
        WriteSettings(std::string("[Http]\nConnectTimeoutMs=") + value +
                      "\nTotalTimeoutMs=" + value + "\n");
        EXPECT_EQ(AppSettings::Instance().HttpConnectTimeoutMs(), 10000) << value;
        EXPECT_EQ(AppSettings::Instance().HttpTotalTimeoutMs(), 60000) << value;
    }
}

TEST_F(AppSettingsTest, TheCodePageSettingReachesTheTextHelpers) {
    WriteSettings("[Text]\nAnsiCodePage=936\n");
    EXPECT_EQ(AnsiCharset(), "CP936");
    // Each of the two characters takes two bytes in code page 936, so the result has four bytes;
    // in UTF-8 it would have six.
    EXPECT_EQ(UnicodeToAnsi(u"全屏"), "\xC8\xAB\xC6\xC1");
    WriteSettings("[Text]\nAnsiCodePage=no-such-charset\n");
    EXPECT_EQ(AnsiCharset(), "UTF-8") << "an unknown one falls back to the locale's";
}

TEST_F(AppSettingsTest, HtmlUrlReplacesTheWholeLoginUrl) {
    EXPECT_EQ(AppSettings::Instance().LoadLoginUrl(),
              "http://127.0.0.1:8780/dev_wx/wpd/index.php?r=login/ChatBlockAuth");
    WriteSettings("[Endpoints]\nLoginHost=10.0.0.5:81\n");
    EXPECT_EQ(AppSettings::Instance().LoadLoginUrl(),
              "http://10.0.0.5:81/dev_wx/wpd/index.php?r=login/ChatBlockAuth");

    // HtmlURL.ini is looked up again on each call, so the changes below need no Reload.
    const std::string htmlUrl = m_dir.File("HtmlURL.ini");
    WriteTextFile(htmlUrl, "[PARAMS]\nURL=https://login.example/x.php?r=a\n");
    EXPECT_EQ(AppSettings::Instance().LoadLoginUrl(), "https://login.example/x.php?r=a");
    WriteTextFile(htmlUrl, "[PARAMS]\nURL=" + std::string(300, 'u') + "\n");
    EXPECT_EQ(AppSettings::Instance().LoadLoginUrl(), std::string(259, 'u')) << "259 bytes";
    // Without a [PARAMS] section the file counts as absent, and the URL is built again from the
    // LoginHost set above.
    WriteTextFile(htmlUrl, "[OTHER]\nURL=x\n");
    EXPECT_EQ(AppSettings::Instance().LoadLoginUrl(),
              "http://10.0.0.5:81/dev_wx/wpd/index.php?r=login/ChatBlockAuth");
}

// Run only inside a copy of this program that a test below started: prints the login URL.
TEST(AppSettingsInCopy, PrintsTheLoginUrl) {
    // In an ordinary run the variable is not set and the test is skipped; the parent test sets it
    // for the copy alone.
    if (std::getenv("ZEL_TEST_PRINT_LOGIN_URL") == nullptr) {
        GTEST_SKIP() << "only in the copy started by HtmlUrlBesideTheProgramIsTheFallback";
    }
    // The brackets mark where the URL starts and ends, so the parent can cut it out of the rest of
    // the test output.
    std::printf("login url: [%s]\n", AppSettings::Instance().LoadLoginUrl().c_str());
}

// A deployment's HtmlURL.ini beside the program counts when the files folder has none, as
// zelcast.ini does; the files folder's wins.
TEST_F(AppSettingsTest, HtmlUrlBesideTheProgramIsTheFallback) {
    // The program's folder follows from where its executable lies, so a copy in a folder of its
    // own can have an HtmlURL.ini beside it without touching the build folder.
    const std::string programDir = m_dir.File("program");
    ASSERT_TRUE(MakeDirectory(programDir));
    const std::string copy = programDir + "/config_test";
    std::filesystem::copy_file(ProgramPath(), copy);
    // The copy must be executable to be started.
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    WriteTextFile(programDir + "/HtmlURL.ini",
                  "[PARAMS]\nURL=http://deployment.example/login?r=1\n");
    // Starts the copy, limited to the printing test, and returns the URL it printed. It runs again
    // on each call, so the second call sees the file added in between.
    const auto loginUrl = [&] {
        const zeltest::RunResult run = zeltest::ChildProcess::Run(
            {copy, "--gtest_filter=AppSettingsInCopy.*"}, 20s,
            {"ZEL_TEST_PRINT_LOGIN_URL=1", "ZEL_FILES_DIR=" + m_dir.Path()});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const std::size_t start = run.output.find("login url: [");
        const std::size_t end = run.output.find(']', start);
        // The marker is 12 characters long, hence the offsets. When it is missing the whole output
        // is returned, so the failed comparison shows what the copy printed.
        return start == std::string::npos ? run.output
                                          : run.output.substr(start + 12, end - start - 12);
    };
    EXPECT_EQ(loginUrl(), "http://deployment.example/login?r=1");
    WriteTextFile(m_dir.File("HtmlURL.ini"), "[PARAMS]\nURL=http://files.example/login?r=2\n");
    EXPECT_EQ(loginUrl(), "http://files.example/login?r=2");
}

TEST(AppPathsTest, ProgramPathIsThisTest) {
    const std::string path = ProgramPath();
    EXPECT_EQ(path.substr(path.find_last_of('/') + 1), "config_test");
    EXPECT_EQ(ProgramDir(), path.substr(0, path.find_last_of('/')));
}

TEST(AppPathsTest, FilesDirFollowsEnvironmentThenSettingThenProgramFolder) {
    // All three sources are tried from the strongest down. The variable is given with a trailing
    // slash and comes back without it; once it is unset the setting counts, and an empty setting
    // leaves the program's folder.
    zeltest::TempDir dir{"zelpaths"};
    ::setenv("ZEL_FILES_DIR", (dir.Path() + "/env/").c_str(), 1);
    SetFilesDirSetting(dir.Path() + "/setting");
    EXPECT_EQ(FilesDir(), dir.Path() + "/env");
    ::unsetenv("ZEL_FILES_DIR");
    EXPECT_EQ(FilesDir(), dir.Path() + "/setting");
    SetFilesDirSetting("");
    EXPECT_EQ(FilesDir(), ProgramDir()) << "the build folder is writable";
}

TEST(AppPathsTest, UserConfigDirFollowsTheEnvironment) {
    ::setenv("HOME", "/home/someone", 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("ZEL_USER_CONFIG_DIR");
    EXPECT_EQ(UserConfigDir(), "/home/someone/.config/zelcast");
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    // A relative XDG_CONFIG_HOME is ignored, so the folder under HOME stays in use.
    EXPECT_EQ(UserConfigDir(), "/home/someone/.config/zelcast");
    ::setenv("XDG_CONFIG_HOME", "/xdg/", 1);
    EXPECT_EQ(UserConfigDir(), "/xdg/zelcast");
    ::setenv("ZEL_USER_CONFIG_DIR", "/tests/keys", 1);
    // The program's own variable wins over the other two and is taken as the complete path, with
    // no "zelcast" added.
    EXPECT_EQ(UserConfigDir(), "/tests/keys");
    EXPECT_EQ(HomeDir(), "/home/someone");
}

} // namespace
