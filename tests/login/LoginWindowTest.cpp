#include "LoginTestEnvironment.h"
#include "ScriptedHttpServer.h"
#include "account/CLoginWnd.h"
#include "app/CommandLine.h"
#include "config/UserSettings.h"
#include "ui/toolkit/CEditUI.h"
#include "ui/toolkit/CPaintManagerUI.h"
#include "ui/toolkit/WinApi.h"
#include "ui/toolkit/WindowMessages.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr const char* kAccounts = R"({
  "zeldemo": {"password": "pw", "reply": {"Flag": 100, "Uin": "u-demo", "stream": "demo"}}
})";

// The main window's side: counts hand-overs, and checks they come on the user interface
// thread with the login window hidden by then.
class RecordingOwner : public ILoginOwner {
public:
    void OnLoginSuccess() override {
        ++successes;
        onUiThread = std::this_thread::get_id() == uiThread;
        loginHiddenFirst = window != nullptr && !::IsWindowVisible(window->GetHWND());
    }
    CLoginWnd* window = nullptr;
    const std::thread::id uiThread = std::this_thread::get_id();
    std::atomic<int> successes{0};
    bool onUiThread = false;
    bool loginHiddenFirst = false;
};

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// The login window on the Qt offscreen platform with the program's own skin; this thread is
// the user interface thread.
class LoginWindowTest : public testing::Test {
protected:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        CPaintManagerUI::SetResourceZip(nullptr, 0);
        CPaintManagerUI::SetResourceType(UILIB_FILE);
        CPaintManagerUI::SetResourcePath(u"" ZEL_BINARY_DIR "/bin/zel2.0skin/");
        ASSERT_TRUE(env.Start(kAccounts));
    }

    // Created as the main window creates it: no parent, "登录", centred, shown.
    void OpenWindow() {
        window = std::make_unique<CLoginWnd>(owner);
        owner.window = window.get();
        ASSERT_NE(window->Create(nullptr, u"登录", UI_WNDSTYLE_FRAME, 0), nullptr);
        window->CenterWindow();
        window->ShowWindow(true, true);
    }

    CEditUI* Edit(const char16_t* name) const {
        return window->GetPaintManager().FindControlAs<CEditUI>(name);
    }
    void Click(const char16_t* name) const {
        CPaintManagerUI& manager = window->GetPaintManager();
        manager.SendNotify(manager.FindControl(name), u"click");
    }
    void WaitForTheRequest() const {
        ASSERT_TRUE(PumpUntil([this] { return !window->LoginInFlight(); }));
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(); // the posted completion, if any
        }
    }

    void TearDown() override {
        if (window) {
            if (window->LoginInFlight()) {
                WaitForTheRequest();
            }
            ::DestroyWindow(window->GetHWND());
            window.reset();
        }
        QCoreApplication::processEvents();
    }

    zeltest::LoginTestEnvironment env;
    RecordingOwner owner;
    std::unique_ptr<CLoginWnd> window;
};

// Both stored: both edits filled; only one of them: both stay as the skin has them.
TEST_F(LoginWindowTest, EditsOpenFilledOnlyWhenAccountAndPasswordAreStored) {
    struct Case {
        const char* account;
        const char* password;
        const char16_t* shownAccount;
        const char16_t* shownPassword;
    };
    for (const Case& c : {Case{"张三", "pw", u"张三", u"pw"}, Case{"zeldemo", "", u"", u""},
                          Case{"", "pw", u"", u""}}) {
        TheUserSettings().SetAccount(c.account, c.password, "");
        OpenWindow();
        ASSERT_NE(Edit(u"editUser"), nullptr);
        ASSERT_NE(Edit(u"editPwd"), nullptr);
        EXPECT_EQ(Edit(u"editUser")->GetText(), c.shownAccount);
        EXPECT_EQ(Edit(u"editPwd")->GetText(), c.shownPassword);
        ::DestroyWindow(window->GetHWND());
        window.reset();
    }
}

// A click logs in with the edits' texts; the completion comes back on this thread, hides
// the window and hands over to the owner.
TEST_F(LoginWindowTest, ClickLogsInAndHandsOverOnTheUiThread) {
    OpenWindow();
    Edit(u"editUser")->SetText(u"zeldemo");
    Edit(u"editPwd")->SetText(u"pw");
    Click(u"login");
    ASSERT_TRUE(PumpUntil([this] { return owner.successes > 0; }));
    EXPECT_EQ(owner.successes, 1);
    EXPECT_TRUE(owner.onUiThread);
    EXPECT_TRUE(owner.loginHiddenFirst);
    EXPECT_EQ(TheUserSettings().USERID, "zeldemo");
    EXPECT_EQ(TheUserSettings().USERPWD, "pw");
    EXPECT_TRUE(env.MessageBoxes().empty());
}

TEST_F(LoginWindowTest, FailedLoginKeepsTheWindowAndItsTexts) {
    OpenWindow();
    Edit(u"editUser")->SetText(u"zeldemo");
    Edit(u"editPwd")->SetText(u"wrong");
    Click(u"login");
    WaitForTheRequest();
    ASSERT_EQ(env.MessageBoxes().size(), 1u);
    EXPECT_EQ(env.MessageBoxes()[0].text, u"用户名或者密码错误！");
    EXPECT_EQ(owner.successes, 0);
    EXPECT_TRUE(::IsWindowVisible(window->GetHWND()));
    EXPECT_EQ(Edit(u"editUser")->GetText(), u"zeldemo");
    EXPECT_EQ(Edit(u"editPwd")->GetText(), u"wrong");
}

// A second click while the first request waits for its reply starts nothing.
TEST_F(LoginWindowTest, SecondClickWhileARequestIsInFlightIsIgnored) {
    auto slow = zeltest::ScriptedHttpServer::Start();
    ASSERT_NE(slow, nullptr);
    slow->SetReply({"", 0}); // never answers
    env.Files().Rewrite("[Http]\nTotalTimeoutMs=1500\n[Endpoints]\nLoginHost=127.0.0.1:" +
                        std::to_string(slow->Port()) + "\n");
    OpenWindow(); // reads the login URL and the time-outs
    Click(u"login");
    ASSERT_TRUE(slow->WaitForRequests(1, 5s));
    EXPECT_TRUE(window->LoginInFlight());
    Click(u"login");
    WaitForTheRequest();
    EXPECT_EQ(slow->Requests().size(), 1u);
    EXPECT_EQ(owner.successes, 0);
}

// The launch link's argument logs in with the digest as it is; the password is not
// remembered, so the next start opens with empty edits.
TEST_F(LoginWindowTest, CommandLineHandOffLogsInWithTheDigest) {
    const CommandLineCredentials credentials = ParseCommandLineCredentials(
        "zelcast:login?aWQ9emVsZGVtbyZwd2Q9OGZlNGMxMTQ1MTI4MWMwOTRhNjU3OGU2ZGRiZjVlZWQ=");
    ASSERT_TRUE(credentials.found);
    OpenWindow();
    window->LoginWithDigest(credentials.account, credentials.password);
    ASSERT_TRUE(PumpUntil([this] { return owner.successes > 0; }));
    EXPECT_EQ(TheUserSettings().USERID, "zeldemo");
    EXPECT_EQ(TheUserSettings().USERPWD, "");

    ::DestroyWindow(window->GetHWND());
    window.reset();
    OpenWindow();
    EXPECT_EQ(Edit(u"editUser")->GetText(), u"");
}

// Closing the window, by its close button or otherwise, ends the message loop with code 2.
TEST_F(LoginWindowTest, ClosingEndsTheMessageLoopWithCodeTwo) {
    OpenWindow();
    Click(u"closebtn");
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), 2);

    window->Close();
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), 2);
    EXPECT_FALSE(::IsWindow(window->GetHWND()));
}

} // namespace
