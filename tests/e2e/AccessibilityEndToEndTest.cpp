// The program as a screen reader meets it, over AT-SPI on a session bus of the test's own: the
// login window read and driven (account and password set, login pressed), a refused login's
// box read and answered, the main window's buttons listed by name, the start button pressed
// until the broadcast arrives, and the changes that follow announced.

#include "PeerHarness.h"
#include "ProgramHelpers.h"
#include "ProgramPeers.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace zeltest {
namespace {

using namespace std::chrono_literals;

class ScreenReader : public ::testing::Test, protected ProgramPeers {
protected:
    ScreenReader() : ProgramPeers("zela11y") {}

    void SetUp() override {
        ASSERT_TRUE(StartPeers(1600, 1000));
        // The session bus: the accessibility bus is started from it on the first request.
        const std::string socket = dir.File("bus");
        bus = ChildProcess::Start({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                   "--address=unix:path=" + socket},
                                  {}, dir.File("dbus.log"));
        ASSERT_TRUE(bus);
        ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(socket); }, 10s))
            << ReadTextFile(dir.File("dbus.log"));
        busAddress = "DBUS_SESSION_BUS_ADDRESS=unix:path=" + socket;

        std::vector<std::string> env = PeerEnvironment();
        env.insert(env.end(), {busAddress, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
                               "XDG_RUNTIME_DIR=" + dir.Path()});
        program =
            StartProgramAtLogin(dir.File("files"), *room, *mqtt, env, dir.File("zelcast.log"));
        ASSERT_TRUE(program);
    }

    void TearDown() override {
        if (program) {
            program->Stop();
        }
        if (bus) {
            bus->Stop(); // the accessibility bus it started follows it
        }
    }

    // The screen reader's helper (tests/e2e/atspi/zel_atspi.py) with these arguments.
    RunResult Reader(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {"/usr/bin/python3", std::string(ZEL_SOURCE_DIR) +
                                                                 "/tests/e2e/atspi/zel_atspi.py"};
        argv.insert(argv.end(), args.begin(), args.end());
        return ChildProcess::Run(argv, 30s, {busAddress, "LANG=C.UTF-8"});
    }

    // The window's objects ("role\tname\tstates" lines) once it is there and holds `expected`.
    std::string ListOnce(const std::string& window, const std::string& expected) const {
        std::string listed;
        WaitUntil(
            [&] {
                const RunResult run = Reader({"list", window});
                listed = run.output;
                return run.exitCode == 0 && listed.find(expected) != std::string::npos;
            },
            30s);
        return listed;
    }

    bool Press(const std::string& window, const std::string& name) const {
        return Reader({"press", window, name}).exitCode == 0;
    }

    bool Gone(const std::string& window) const {
        return WaitUntil([&] { return Reader({"list", window}).exitCode == 2; }, 15s);
    }

    std::string Log() const { return program ? program->Log() : std::string(); }

    std::string busAddress;
    std::unique_ptr<ChildProcess> bus;
    std::unique_ptr<ChildProcess> program;
};

bool Has(const std::string& listing, const std::string& line) {
    return listing.find(line) != std::string::npos;
}

TEST_F(ScreenReader, LogsInThroughARefusalAndGoesLiveByTheStartButton) {
    const std::string login = ListOnce("登录", "password text\t密码");
    ASSERT_TRUE(Has(login, "frame\t登录\t")) << login << Log();
    EXPECT_TRUE(Has(login, "text\t账号\t"));
    EXPECT_TRUE(Has(login, "push button\t登  录\t"));
    EXPECT_TRUE(Has(login, "push button\t关闭\t"));

    // A wrong password: the box is an alert whose text and button can be read and pressed.
    ASSERT_EQ(Reader({"text", "登录", "text", kDemoAccount}).exitCode, 0);
    ASSERT_EQ(Reader({"text", "登录", "password text", "wrong"}).exitCode, 0);
    ASSERT_TRUE(Press("登录", "登  录"));
    const std::string box = ListOnce("提示", "push button\t确定");
    ASSERT_TRUE(Has(box, "alert\t提示\t")) << box << Log();
    EXPECT_TRUE(Has(box, "label\t用户名或者密码错误！\t")) << "the box's text is not readable\n"
                                                           << box;
    ASSERT_TRUE(Press("提示", "确定"));
    ASSERT_TRUE(Gone("提示")) << "the box stayed after its button was pressed";

    ASSERT_EQ(Reader({"text", "登录", "password text", kDemoAccount}).exitCode, 0);
    ASSERT_TRUE(Press("登录", "登  录"));
    // The first run's settings dialog and guidance, answered as a screen reader would.
    ListOnce("CSettingDlg", "push button\t确定");
    ASSERT_TRUE(Press("CSettingDlg", "确定")) << Log();
    ListOnce("GuidanceDlg", "我知道了");
    Press("GuidanceDlg", "我知道了");

    const std::string main = ListOnce("Zelcast", "push button\t开始直播");
    for (const char* button :
         {"push button\t切换账号\t", "push button\t设置\t", "push button\t置顶\t",
          "push button\t最小化到托盘\t", "push button\t退出\t", "push button\t选择共享内容\t",
          "radio button\t屏幕共享\t", "slider\t音量\t"}) {
        EXPECT_TRUE(Has(main, button)) << button << " missing in\n" << main;
    }
    // What the program announces from here on, as a screen reader hears it.
    auto listener = ChildProcess::Start(
        {"/usr/bin/python3", std::string(ZEL_SOURCE_DIR) + "/tests/e2e/atspi/zel_atspi.py",
         "events"},
        {busAddress, "LANG=C.UTF-8"}, dir.File("events.log"));
    ASSERT_TRUE(listener);
    const auto heard = [&](const std::string& line) {
        return WaitUntil([&] { return Has(ReadTextFile(dir.File("events.log")), line); }, 20s);
    };
    ASSERT_TRUE(heard("ready"));
    ASSERT_TRUE(Press("Zelcast", "开始直播"));
    EXPECT_TRUE(WaitUntil([&] { return rtmp->IsPublishing(kDemoAccount); }, 20s))
        << "the start button's action did not go live\n"
        << Log();
    EXPECT_TRUE(heard("object:property-change:accessible-name\t结束直播"))
        << "the start button's new meaning was not announced\n"
        << ReadTextFile(dir.File("events.log"));
    EXPECT_TRUE(heard("object:property-change:accessible-name\t视频发布成功"))
        << "the new status was not announced\n"
        << ReadTextFile(dir.File("events.log"));
    ASSERT_TRUE(Press("Zelcast", "音频设置"));
    EXPECT_TRUE(heard("object:state-changed:checked\t音频设置"))
        << "the checked option was not announced\n"
        << ReadTextFile(dir.File("events.log"));
    listener->Stop();
}

} // namespace
} // namespace zeltest
