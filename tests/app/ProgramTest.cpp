// build/bin/zelcast on a private X server: it starts with the login window "登录" (the main
// window hidden), and closing the login window, as a window manager does or with its own
// close button, ends the message loop with code 2 and the program with status 0.

#include "PeerHarness.h"
#include "X11Windows.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

using namespace zeltest;

namespace {

struct CloseCase {
    const char* name;
    // Closes the login window shown at `login` on `display`.
    bool (*close)(const std::string& display, const X11WindowInfo& login);
};

void PrintTo(const CloseCase& c, std::ostream* out) {
    *out << c.name;
}

bool CloseLikeAWindowManager(const std::string& display, const X11WindowInfo& login) {
    return SendDeleteWindow(display, login.id);
}

// The skin's close button sits in the top-right corner: 36 x 36, 6 from the right, 4 down.
bool ClickCloseButton(const std::string& display, const X11WindowInfo& login) {
    const int x = login.x + login.width - 6 - 18;
    const int y = login.y + 4 + 18;
    RunResult click = ChildProcess::Run(
        {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}, kReadyTimeout,
        {"DISPLAY=" + display});
    return click.exitCode == 0;
}

class ProgramTest : public ::testing::TestWithParam<CloseCase> {};

} // namespace

TEST_P(ProgramTest, LoginWindowShowsAndClosingItEndsTheProgram) {
    auto xvfb = XvfbServer::Start();
    ASSERT_NE(xvfb, nullptr);
    TempDir files("zelapp");
    auto program = ChildProcess::Start({ZEL_BINARY_DIR "/bin/zelcast"},
                                       {xvfb->Environment(), "ZEL_FILES_DIR=" + files.Path(),
                                        "ZEL_USER_CONFIG_DIR=" + files.File("config"),
                                        "XDG_RUNTIME_DIR=" + files.Path(), "QT_QPA_PLATFORM=xcb",
                                        "ZEL_VERBOSE=1"},
                                       files.File("zelcast.log"));
    ASSERT_NE(program, nullptr);

    std::optional<X11WindowInfo> login;
    ASSERT_TRUE(
        WaitUntil([&] { return (login = FindViewableWindow(xvfb->Display(), "登录")).has_value(); },
                  kReadyTimeout))
        << program->Log();
    EXPECT_EQ(login->width, 380) << "the login skin's size";
    // Seen first where it stays, centred: one mapped in the corner and moved after took no
    // click aimed at where it was seen.
    EXPECT_EQ(login->x, (xvfb->Width() - login->width) / 2);
    EXPECT_EQ(login->y, (xvfb->Height() - login->height) / 2);
    EXPECT_FALSE(FindViewableWindow(xvfb->Display(), "Zelcast"))
        << "the main window stays hidden until a login";
    // No transparent huge pages, though the encoder asks for them: they keep memory resident
    // that nothing touches.
    std::ifstream proc("/proc/" + std::to_string(program->Pid()) + "/status");
    const std::string text{std::istreambuf_iterator<char>(proc), {}};
    EXPECT_NE(text.find("THP_enabled:\t0\n"), std::string::npos) << text;

    // One close is enough, on a busy machine too: the window is mapped where it stays.
    ASSERT_TRUE(GetParam().close(xvfb->Display(), *login));
    const std::optional<int> status = program->WaitExit(kReadyTimeout);
    ASSERT_TRUE(status.has_value()) << "still running after the close\n" << program->Log();
    EXPECT_EQ(*status, 0) << program->Log();
    EXPECT_NE(program->Log().find("message loop ended with code 2"), std::string::npos)
        << program->Log();
    // Nothing of the program is left: its process group is empty.
    EXPECT_EQ(::kill(-program->Pid(), 0), -1);
}

INSTANTIATE_TEST_SUITE_P(Close, ProgramTest,
                         ::testing::Values(CloseCase{"WindowManagerRequest",
                                                     &CloseLikeAWindowManager},
                                           CloseCase{"CloseButton", &ClickCloseButton}),
                         [](const auto& param) { return std::string(param.param.name); });
