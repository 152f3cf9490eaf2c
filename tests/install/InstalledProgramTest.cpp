// The package installed into this machine: its files, the validators, the manuals, and the
// launch link opened through xdg-open on a desktop session of the test's own. Run by run.sh
// (root, after installing the package); skipped unless ZEL_INSTALL_TEST=1.

#include "PeerHarness.h"
#include "ProgramHelpers.h"
#include "SkinProbe.h"
#include "XDesktop.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

using namespace zeltest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Also serves as this account's stream name, so IsPublishing(kSecondAccount) shows which account
// is live.
constexpr const char* kSecondAccount = "zelsecond";

// Exactly "1" switches the tests on; an unset variable or another value leaves them skipped.
bool Enabled() {
    const char* flag = std::getenv("ZEL_INSTALL_TEST");
    return flag != nullptr && std::string(flag) == "1";
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would leave the caller running. Used in SetUp, it keeps the test body from running, but TearDown
// still runs.
#define SKIP_UNLESS_INSTALLED()                                                                \
    if (!Enabled()) {                                                                          \
        GTEST_SKIP() << "the package install test runs from tests/install/run.sh";             \
    }

// A file that cannot be opened gives an empty string, so the searches callers make in the result
// then fail to find their text.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether any file below `folder` holds `text`.
bool FolderMentions(const std::string& folder, const std::string& text) {
    // The iterator throws when the folder does not exist. Each regular file is read whole and
    // searched as raw bytes, so the text is found in whatever format the file has, as long as it
    // is stored there unescaped.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && ReadFile(entry.path()).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(InstalledPackageTest, EveryPieceIsWhereDebianAndTheDesktopLookForIt) {
    SKIP_UNLESS_INSTALLED();
    const char* paths[] = {
        "/usr/bin/zelcast",
        "/usr/bin/rtmpcastrel-publish",
        "/usr/lib/x86_64-linux-gnu/zelcast/libRtmpCastrel.so",
        "/usr/share/zelcast/zel2.0skin/MainWnd.xml",
        "/usr/share/applications/zelcast.desktop",
        "/usr/share/metainfo/org.zelcast.zelcast.metainfo.xml",
        "/usr/share/icons/hicolor/48x48/apps/zelcast.png",
        "/usr/share/icons/hicolor/256x256/apps/zelcast.png",
        "/usr/share/icons/hicolor/scalable/apps/zelcast.svg",
        "/usr/share/doc/zelcast/copyright",
    };
    // EXPECT rather than ASSERT, so one run lists each missing path.
    for (const char* path : paths) {
        EXPECT_TRUE(fs::exists(path)) << path;
    }
    const std::string entry = ReadFile("/usr/share/applications/zelcast.desktop");
    // The newlines on both sides make this match a complete line: a TryExec line or an Exec line
    // with further arguments would not do. %u is the desktop entry field that receives the single
    // link.
    EXPECT_NE(entry.find("\nExec=zelcast %u\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/zelcast;\n"), std::string::npos) << entry;
    // The desktop database trigger ran: the scheme maps to the entry.
    EXPECT_NE(ReadFile("/usr/share/applications/mimeinfo.cache")
                  .find("x-scheme-handler/zelcast=zelcast.desktop;"),
              std::string::npos);
}

TEST(InstalledPackageTest, ValidatorsLintianAndManAcceptIt) {
    SKIP_UNLESS_INSTALLED();
    const char* deb = std::getenv("ZEL_INSTALL_DEB");
    // Must stop the test here when the variable is missing, because the list below builds a
    // std::string from the pointer, which is undefined for null.
    ASSERT_NE(deb, nullptr) << "run.sh names the package in ZEL_INSTALL_DEB";
    // Each row is one command that must exit with 0. Lintian is told to fail on errors, so its
    // warnings pass; appstreamcli is kept off the network; man -w only locates the page, so it
    // fails when the page is not installed.
    const std::vector<std::vector<std::string>> checks = {
        {"desktop-file-validate", "/usr/share/applications/zelcast.desktop"},
        {"appstreamcli", "validate", "--no-net",
         "/usr/share/metainfo/org.zelcast.zelcast.metainfo.xml"},
        {"lintian", "--fail-on", "error", deb},
        {"man", "-w", "zelcast"},
        {"man", "-w", "rtmpcastrel-publish"},
    };
    for (const auto& check : checks) {
        const RunResult result = ChildProcess::Run(check, 120s);
        EXPECT_EQ(result.exitCode, 0) << check[0] << " " << check.back() << ":\n" << result.output;
    }
    // The tool finds the engine in its private folder.
    const RunResult tool = ChildProcess::Run({"rtmpcastrel-publish", "--url", "rtmp://127.0.0.1:1/x"}, 30s);
    // The exit code is left out on purpose of the check: the address points at port 1, where no
    // stream server is expected, so only the loader's message matters.
    EXPECT_EQ(tool.output.find("cannot load libRtmpCastrel.so"), std::string::npos)
        << tool.output;
}

// A desktop session of the test's own: Xvfb, a session bus, PulseAudio, XDG folders under a
// private home and a data folder with the installed desktop entry, the local peers, and the
// deployment's settings in /etc/zelcast.
class LaunchLinkTest : public ::testing::Test {
protected:
    // The order matters. The account file needs the RTMP server's port, the room service needs the
    // account file, and the settings need the addresses of the room service and the broker. The
    // environment is completed by StartSessionBus, so programs that should see the bus start after
    // it.
    void SetUp() override {
        SKIP_UNLESS_INSTALLED();
        // The same size is given to XDesktop in the test, so both agree on the screen.
        m_xvfb = XvfbServer::Start(1920, 1080);
        m_pulse = PulseServer::Start();
        m_rtmp = RtmpServer::Start();
        m_mqtt = MqttBroker::Start();
        ASSERT_TRUE(m_xvfb && m_pulse && m_rtmp && m_mqtt) << "a peer did not start";
        m_room = RoomService::Start(WriteTwoAccounts(), m_dir.File("records.jsonl"));
        ASSERT_TRUE(m_room);

        const std::string home = m_dir.File("home");
        // WriteSettings later opens a file in this folder, and an ofstream does not create missing
        // folders.
        fs::create_directories(home + "/.config/zelcast");
        fs::create_directories(home + "/.local/share");
        // The XDG rules want the runtime folder closed to other users. create_directories leaves
        // the mode to the umask, so it is set explicitly afterwards.
        fs::create_directories(m_dir.File("run"));
        ::chmod(m_dir.File("run").c_str(), 0700);
        m_env = m_pulse->Environment();
        // HOME and the XDG folders all lead into the temporary folder, so the program neither
        // reads nor changes the real user's files. The videos folder is called Filme, unlike the
        // default Videos, so a program that ignored the variable would be noticed.
        m_env.insert(m_env.end(),
                     {m_xvfb->Environment(), "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                      "XDG_STATE_HOME=" + home + "/.local/state",
                      "XDG_DATA_HOME=" + home + "/.local/share", "XDG_DATA_DIRS=" + m_dir.File("share"),
                      "XDG_VIDEOS_DIR=" + home + "/Filme", "XDG_RUNTIME_DIR=" + m_dir.File("run"),
                      "QT_QPA_PLATFORM=xcb", "ZEL_FILES_DIR=", "XDG_CURRENT_DESKTOP="});
        m_home = home;
        StartSessionBus();
        WriteSettings();
        // The desktop's data folder holds the installed entry alone, and its database.
        const std::string applications = m_dir.File("share/applications");
        fs::create_directories(applications);
        // A link to the installed file, not a copy or a handwritten entry, so xdg-open works with
        // the very entry the package ships.
        fs::create_symlink("/usr/share/applications/zelcast.desktop",
                           applications + "/zelcast.desktop");
        // Writes the cache that maps the link scheme to the entry in this private folder; the
        // cache in /usr/share is outside the XDG_DATA_DIRS set above.
        const RunResult database =
            ChildProcess::Run({"update-desktop-database", applications}, 30s, m_env);
        ASSERT_EQ(database.exitCode, 0) << database.output;
    }

    // Runs after a skipped or failed SetUp as well, so members may still be null. The program is
    // stopped before its bus goes away, and the deployment's settings are removed last, once
    // nothing started here should need them.
    void TearDown() override {
        if (m_link) {
            m_link->Stop(15s); // the program leaves through its exit path
        }
        m_bus.reset();
        // Set only when WriteSettings created the folder itself; without this check a real
        // deployment's settings would be deleted.
        if (m_ownDeployment) {
            fs::remove_all("/etc/zelcast");
        }
    }

    std::string WriteTwoAccounts() {
        const std::string path = WriteAccounts(m_dir, m_rtmp->Port());
        Json::Value accounts;
        std::ifstream in(path);
        in >> accounts;
        // Json::Value copies deeply, so the changes below leave the demo account as it was. The
        // second account differs from it just in stream name and Uin, which is why Link can use
        // the same password digest for both.
        accounts[kSecondAccount] = accounts[kDemoAccount];
        accounts[kSecondAccount]["reply"]["stream"] = kSecondAccount;
        accounts[kSecondAccount]["reply"]["Uin"] = "10002";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the path is handed to the room service.
        std::ofstream(path) << accounts.toStyledString();
        return path;
    }

    void StartSessionBus() {
        const std::string address = "unix:path=" + m_dir.File("bus");
        // --nofork keeps the daemon in the process started here, so m_bus stands for the bus
        // itself and not for a parent that exits at once.
        m_bus = ChildProcess::Start({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--address=" + address},
                                    {}, m_dir.File("bus.log"));
        ASSERT_TRUE(m_bus);
        // The socket file appears when the daemon binds its address. Waiting for it keeps later
        // programs from connecting too early.
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(m_dir.File("bus")); }, 10s));
        m_env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
    }

    // The deployment's file names the room service (the built-in address would miss it); the
    // user's file names the broker and usage service. /etc/zelcast is the test's only when it
    // is not there yet (a deployment of this machine is left alone).
    void WriteSettings() {
        // The broker address is in both files when the test owns the deployment: port 1 there, the
        // real broker here. The user's value therefore has to win for the program to reach the
        // broker.
        std::string userSettings = "[Endpoints]\nCollectionBaseUrl=" + m_room->BaseUrl() +
                                   "\nMqttBrokerUrl=" + m_mqtt->Url() + "\n";
        if (!fs::exists("/etc/zelcast")) {
            fs::create_directories("/etc/zelcast");
            // Set before the file is written, so TearDown removes the folder even if writing goes
            // wrong.
            m_ownDeployment = true;
            std::ofstream("/etc/zelcast/zelcast.ini")
                << "[Endpoints]\nLoginHost=" << m_room->Host()
                << "\nMqttBrokerUrl=tcp://127.0.0.1:1\n";
        } else {
            userSettings += "LoginHost=" + m_room->Host() + "\n";
        }
        std::ofstream(m_home + "/.config/zelcast/zelcast.ini") << userSettings;
    }

    // The query is Base64 of the id and pwd fields; for zelsecond the encoded text starts with
    // "id=zelsecond&pwd=" and ends with the digest.
    static std::string Link(const std::string& account) {
        return "zelcast://launch?" + Base64("id=" + account + "&pwd=" + kDemoDigest);
    }

    // The accounts the room service was asked for, in order.
    std::vector<std::string> LoginsAsked() const {
        std::vector<std::string> accounts;
        std::ifstream in(m_room->RequestsFile());
        for (std::string line; std::getline(in, line);) {
            Json::Value request;
            std::istringstream text(line);
            if (text >> request) {
                accounts.push_back(request["query"]["id"].asString());
            }
        }
        return accounts;
    }

    // The login is awaited first because the window title is the same for both accounts: after a
    // switch, a window left from the earlier account would satisfy FindWindow at once. Only the
    // last login counts, so an earlier one for the same account is not enough once another
    // followed.
    bool ProgramWindowShows(const XDesktop& desktop, const std::string& account) {
        return WaitUntil([&] { return !LoginsAsked().empty() && LoginsAsked().back() == account; },
                         30s) &&
               desktop.FindWindow("Zelcast", 30s) && ConfirmLoginDialogs(desktop);
    }

    // Finds the button without asking the program: the skin file is laid out at 990 by 690 and the
    // result is moved by the window's screen position. A control at 10,20 in a window at 100,50 is
    // thus at 110,70 on screen. The main window must have that size for the click to hit.
    POINT BroadcastButton(const XDesktop& desktop) {
        const auto main = desktop.FindWindow("Zelcast", 5s);
        const auto geometry = main ? desktop.Geometry(*main) : std::nullopt;
        const auto controls = LayOutSkin(u"MainWnd.xml", {990, 690}, {u"startPubBtn"});
        if (!geometry || controls.count(u"startPubBtn") == 0) {
            // ASSERT cannot be used in a function that returns a value, so the failure is recorded
            // and a dummy point returned; the test goes on to its wait for the broadcast.
            ADD_FAILURE() << "no broadcast button";
            return {0, 0};
        }
        return Centre(Offset(controls.at(u"startPubBtn"), {geometry->left, geometry->top}));
    }

    // Waits for xdg-open to end, since a later start should hand its link over and exit. It uses
    // the first start's environment, so both see the same runtime folder and bus.
    RunResult OpenLater(const std::string& link) {
        return ChildProcess::Run({"xdg-open", link}, 60s, m_env);
    }

    std::string ProgramLog() const { return m_link ? m_link->Log() : std::string(); }

    // Declared first and so destroyed last: the processes below keep files and sockets in this
    // folder.
    TempDir m_dir{"zinst"};
    std::string m_home;
    std::vector<std::string> m_env;
    std::unique_ptr<XvfbServer> m_xvfb;
    std::unique_ptr<PulseServer> m_pulse;
    std::unique_ptr<RtmpServer> m_rtmp;
    std::unique_ptr<MqttBroker> m_mqtt;
    std::unique_ptr<RoomService> m_room;
    std::unique_ptr<ChildProcess> m_bus;
    std::unique_ptr<ChildProcess> m_link; // the first xdg-open: the program runs under it
    bool m_ownDeployment = false;
};

TEST_F(LaunchLinkTest, LinksLogInSwitchAccountsWhileIdleAndAreRefusedWhileLive) {
    // Three links run through one program in turn, and each stage relies on the state the previous
    // one left: demo account logged in, second account logged in, second account live.
    const XDesktop desktop({m_xvfb->Environment()}, 1920, 1080);

    // The browser's hand-off: xdg-open finds the program through the desktop entry.
    m_link = ChildProcess::Start({"xdg-open", Link(kDemoAccount)}, m_env, m_dir.File("link.log"));
    ASSERT_TRUE(m_link);
    ASSERT_TRUE(ProgramWindowShows(desktop, kDemoAccount))
        << "no main window after the link's login\n"
        << ProgramLog();
    EXPECT_TRUE(fs::is_directory(m_home + "/.config/zelcast/usr")) << "the files folder";

    // A second link while idle goes to the running program, which switches to its account.
    const RunResult second = OpenLater(Link(kSecondAccount));
    EXPECT_EQ(second.exitCode, 0) << second.output;
    ASSERT_TRUE(ProgramWindowShows(desktop, kSecondAccount))
        << "the running program did not switch to the second account\n"
        << ProgramLog();
    // The window and login alone could come from a new process; the first one still running shows
    // that the link was handed over.
    ASSERT_TRUE(m_link->Running()) << "the first program ended";
    if (const auto main = desktop.FindWindow("Zelcast", 5s)) {
        desktop.SavePng(*main, ArtefactPath("installed-main-window.png"));
    }

    // Live, a third link is refused with a message and the broadcast goes on.
    desktop.Click(BroadcastButton(desktop));
    // The stream name proves that the switch reached the broadcast settings. It also makes sure
    // the program is live before the next link is sent.
    ASSERT_TRUE(WaitUntil([&] { return m_rtmp->IsPublishing(kSecondAccount); }, 30s))
        << ProgramLog();
    // Taken before the third link. The comparison comes after the wait for the message box, so the
    // program has had time to handle the link.
    const std::size_t loginsBefore = LoginsAsked().size();
    const RunResult third = OpenLater(Link(kDemoAccount));
    EXPECT_EQ(third.exitCode, 0) << third.output;
    const auto refusal = desktop.FindWindow("启动链接", 20s);
    EXPECT_TRUE(refusal) << "no message box for the refused link";
    EXPECT_TRUE(m_rtmp->IsPublishing(kSecondAccount)) << "the broadcast stopped";
    EXPECT_EQ(LoginsAsked().size(), loginsBefore) << "a login was attempted while live";
    if (refusal) {
        desktop.Key("Return");
        // The zero timeout leaves the repeated waiting to WaitUntil, which needs quick answers to
        // see the window disappear.
        EXPECT_TRUE(WaitUntil([&] { return !desktop.FindWindow("启动链接", 0ms); }, 10s));
    }
    EXPECT_TRUE(m_rtmp->IsPublishing(kSecondAccount));

    // The state folder is the XDG one, and nothing is written beside the program.
    m_link->Stop(15s);
    // Leaves TearDown nothing to stop. The file checks follow the stop, so they look at what the
    // program left behind on exit.
    m_link.reset();
    EXPECT_TRUE(fs::exists(m_home + "/.local/state/zelcast/DUMP.ini"));
    EXPECT_TRUE(fs::exists(m_home + "/.config/zelcast/user_config.xml"));
    EXPECT_TRUE(fs::is_directory(m_home + "/Filme/zelcast")) << "the recording folder";
    const std::string saved = ReadFile(m_home + "/.config/zelcast/user_config.xml");
    EXPECT_NE(saved.find(m_home + "/Filme/zelcast"), std::string::npos)
        << "the saved recording folder is not the videos folder's:\n"
        << saved;
    // The account's settings lie somewhere below usr, so the whole tree is searched instead of
    // naming one file.
    EXPECT_TRUE(FolderMentions(m_home + "/.config/zelcast/usr", m_home + "/Filme/zelcast/"))
        << "the account's recording folder is not the videos folder's";
    // The test runs as root, who may write to /usr/bin, so missing files here mean that the
    // program did not try to keep them there.
    EXPECT_FALSE(fs::exists("/usr/bin/user_config.xml"));
    EXPECT_FALSE(fs::exists("/usr/bin/usr"));
}

} // namespace
