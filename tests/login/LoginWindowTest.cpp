#include "LoginTestEnvironment.h"
#include "PeerUtil.h"
#include "ScriptedHttpServer.h"
#include "account/AccountFile.h"
#include "account/CLoginWnd.h"
#include "account/LoginRequestWorker.h"
#include "app/CommandLine.h"
#include "account/VideoParam.h"
#include "config/UserSettings.h"
#include "ui/toolkit/controls/CEditUI.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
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

// Runs this (the user interface) thread's events while it waits.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    return zeltest::WaitUntil(
        [&done] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return done();
        },
        limit);
}

// The program's skinned message box (window class "MessageBox") while it is up.
QWidget* ShownBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("MessageBox") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// Shows the reply handling's box through the worker, as the login session does, and notes
// what the worker answered once the box is gone.
class BoxShowingSink : public CNetProcNotifySink {
public:
    void OnResponse(std::string /*reply*/) override {
        carryOn = worker->ShowMessage(u"用户名或者密码错误！");
        handled = true;
    }
    void NotifyResponse(std::string reply, bool /*whole*/) override { OnResponse(reply); }
    void OnRequestTime(int /*milliseconds*/) override {}

    LoginRequestWorker* worker = nullptr;
    std::atomic<bool> carryOn{true};
    std::atomic<bool> handled{false};
};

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

// The launch link's cases without a name log in with both texts empty: the request goes out,
// and no account file is written for the empty name (it would name the folder).
TEST_F(LoginWindowTest, AnEmptyAccountNameIsSentAndKeepsNoAccountFile) {
    env.StopLoginService();
    ASSERT_TRUE(env.Start(R"({"": {"password": "", "reply": {"Flag": 100, "Uin": "u-none",
                                                                "stream": "none"}}})"));
    OpenWindow();
    Edit(u"editUser")->SetText(u"");
    Edit(u"editPwd")->SetText(u"");
    Click(u"login");
    ASSERT_TRUE(PumpUntil([this] { return owner.successes > 0; }));
    EXPECT_TRUE(env.MessageBoxes().empty());
    EXPECT_EQ(TheUserSettings().USERID, "");
    EXPECT_EQ(TheVideoParam().AccountFile(), "");
    EXPECT_EQ(TheVideoParam().stream, "none");
    const std::string folder = GetUserDir();
    if (std::filesystem::is_directory(folder)) {
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << "no file for the empty name";
    }
}

TEST_F(LoginWindowTest, SecondClickWhileARequestIsInFlightIsIgnored) {
    auto slow = zeltest::ScriptedHttpServer::Start();
    ASSERT_NE(slow, nullptr);
    slow->SetReply({"", 0}); // never answers
    env.UseLoginHost("127.0.0.1:" + std::to_string(slow->Port()), "[Http]\nTotalTimeoutMs=1500\n");
    OpenWindow(); // reads the login URL and the time-outs
    Edit(u"editUser")->SetText(u"zeldemo");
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

// The program takes the login window down after its message loop: a request still waiting
// for a silent peer (time-outs of a minute by default) must not hold that up, and its reply
// is not handled any more.
TEST_F(LoginWindowTest, TakingTheWindowDownDoesNotWaitForAPeerThatSaysNothing) {
    auto silent = zeltest::ScriptedHttpServer::Start();
    ASSERT_NE(silent, nullptr);
    silent->SetReply({"", 0});
    env.UseLoginHost("127.0.0.1:" + std::to_string(silent->Port()));
    OpenWindow();
    Edit(u"editUser")->SetText(u"zeldemo");
    Click(u"login");
    ASSERT_TRUE(silent->WaitForRequests(1, 5s));

    const auto start = std::chrono::steady_clock::now();
    window.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_TRUE(env.MessageBoxes().empty());
    EXPECT_EQ(owner.successes, 0);
}

// A box of the reply handling waits for the user interface thread; when that thread takes the
// login window down instead (the program is ending), closing does not wait for the box, and
// the worker, once its box is answered after all, is told to touch nothing of its owner.
TEST_F(LoginWindowTest, ClosingTheWorkerAbandonsAMessageBoxThatIsUp) {
    OpenWindow(); // the application and its user interface thread, as in the program
    env.StopRecordingMessageBoxes();
    BoxShowingSink sink; // outlives the worker's thread
    auto worker = std::make_unique<LoginRequestWorker>(HttpTimeouts{1000, 2000});
    sink.worker = worker.get();
    worker->SetSink(&sink);

    std::chrono::steady_clock::duration closing{};
    QTimer whileTheBoxIsUp;
    QObject::connect(&whileTheBoxIsUp, &QTimer::timeout, [&] {
        QWidget* box = ShownBox();
        if (box == nullptr) {
            return;
        }
        whileTheBoxIsUp.stop();
        const auto start = std::chrono::steady_clock::now();
        worker.reset();
        closing = std::chrono::steady_clock::now() - start;
        box->close(); // answered as its close button does
    });
    whileTheBoxIsUp.start(20);
    ASSERT_TRUE(worker->Start("")); // an empty URL: the empty reply comes at once
    ASSERT_TRUE(PumpUntil([&] { return sink.handled.load(); }));
    EXPECT_EQ(worker, nullptr);
    EXPECT_LT(closing, 1s);
    EXPECT_FALSE(sink.carryOn);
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
