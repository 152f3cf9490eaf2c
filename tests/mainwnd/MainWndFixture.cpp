/*
 * Builds a real main window for tests and drives it from the test thread. Suite setup writes a
 * screen layout and settings into a temporary folder, points the environment there and then
 * creates the Qt application; each test's setup resets the global settings and records and
 * registers the monitor, the reporter and the fake engine. LogIn creates the window when there is
 * none, and GoLive expects LogIn to have run. Clicks are sent straight to the window, while engine
 * reports are queued from another thread and take effect in Pump. Teardown destroys the window
 * before the services it was using.
 */
#include "MainWndFixture.h"

#include "PeerHarness.h"
#include "account/CLoginWnd.h"
#include "account/VideoParam.h"
#include "config/AppSettings.h"
#include "config/IDesktopMetrics.h"
#include "config/UserSettings.h"
#include "telemetry/CSystemMonitor.h"
#include "telemetry/CUsageReporter.h"
#include "telemetry/PublishRecord.h"
#include "ui/toolkit/controls/CControlUI.h"
#include "ui/toolkit/controls/CLabelUI.h"
#include "ui/toolkit/shell/CMessageBoxRecorder.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/window/CUiThread.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowImplBase.h"

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace zeltest {

namespace {

class FixedDesktop final : public IDesktopMetrics {
public:
    DesktopSize VirtualDesktopSize() const override { return {1920, 1080}; }
};

// The window is given a pointer to this object, so it has static lifetime and outlasts each
// window.
const FixedDesktop kDesktop;

// Shared by all tests of a suite, so files written by one test are still there for the next unless
// SetUp removes them.
std::unique_ptr<TempDir> g_filesDir;

} // namespace

void MainWndTest::SetUpTestSuite() {
    SetUpTestSuiteOn("");
}

// The order matters: Qt reads QT_QPA_PLATFORM when the application object is constructed, so the
// screen file and the environment must be ready before EnsureApplication.
void MainWndTest::SetUpTestSuiteOn(const std::string& platform) {
    g_filesDir = std::make_unique<TempDir>("zel-mainwnd");
    // Two monitors side by side: a full HD one and, right of it, a 1280 x 720 one.
    const std::string screens = g_filesDir->File("screens.json");
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before Qt opens it.
    std::ofstream(screens)
        << R"({"screens": [)"
        << R"({"name": "left", "x": 0, "y": 0, "width": 1920, "height": 1080},)"
        << R"({"name": "right", "x": 1920, "y": 0, "width": 1280, "height": 720})"
        << "]}";
    const std::string offscreen = "offscreen:configfile=" + screens;
    setenv("QT_QPA_PLATFORM", platform.empty() ? offscreen.c_str() : platform.c_str(), 1);
    setenv("ZEL_FILES_DIR", g_filesDir->Path().c_str(), 1);
    // Usage records go nowhere: nothing listens on the discard port.
    std::ofstream(g_filesDir->File("zelcast.ini"))
        << "[Endpoints]\nCollectionBaseUrl=http://127.0.0.1:9\nMqttBrokerUrl=tcp://127.0.0.1:9\n";
    // The settings are a process-wide instance and may hold values from an earlier suite, so they
    // are read again from the ini just written.
    AppSettings::Instance().Reload();
    CUiThread::Instance().EnsureApplication();
    CPaintManagerUI::SetResourceZip(nullptr, 0);
    CPaintManagerUI::SetResourceType(UILIB_FILE);
    // The built skin folder (images included) when there is one, else the skin sources;
    // ZEL_TEST_SKIN_DIR names a copy (a suite run as another user).
    const char* copy = std::getenv("ZEL_TEST_SKIN_DIR");
    // A variable that is set but empty counts as not set.
    std::string skins = copy != nullptr && *copy ? std::string(copy) + "/"
                                                 : std::string(ZEL_BINARY_DIR) + "/bin/zel2.0skin/";
    if (!std::filesystem::exists(skins + "MainWnd.xml")) {
        skins = std::string(ZEL_SOURCE_DIR) + "/skins/xml/";
    }
    // Each byte becomes one UTF-16 unit, which is right for ASCII paths.
    CPaintManagerUI::SetResourcePath(std::u16string(skins.begin(), skins.end()));
}

void MainWndTest::TearDownTestSuite() {
    g_filesDir.reset();
}

std::string MainWndTest::FilesDir() const {
    return g_filesDir->Path();
}

void MainWndTest::SetUp() {
    // Removes what an earlier test of the suite left behind, such as a stored "no tip" choice in
    // the account file. A file that does not exist is no error here.
    std::filesystem::remove(g_filesDir->File("user_config.xml"));
    std::filesystem::remove(g_filesDir->File("tester"));
    std::filesystem::remove(g_filesDir->File("DUMP.ini"));
    TheVideoParam() = VideoParam();
    UserSettings& settings = TheUserSettings();
    settings.USERID = "tester";
    settings.VOLUME = 80;
    settings.ANTINOISE = 0;
    settings.AUDIOMIX = 0;
    settings.CamIndex = 0;
    ThePublishRecord() = PublishRecord();
    monitor = std::make_unique<CSystemMonitor>();
    // The global gets a raw pointer while the fixture keeps ownership, so TearDown must clear it
    // before the object goes. The reporter below is handled the same way.
    SetTheSystemMonitor(monitor.get());
    reporter = std::make_unique<CUsageReporter>();
    SetTheUsageReporter(reporter.get());
    boxes = std::make_unique<CMessageBoxRecorder>();
    // A start without a microphone is refused, so one is present by default; a test of that
    // refusal empties the list itself.
    engine.SetMicrophones({u"Zel Test Microphone"});
    FakeEngine::InstallFactory(engine);
}

// The window goes first, while the engine, the monitor and the reporter still exist. Pump then
// runs what its destruction left queued, and each global pointer is set to null before its object
// is freed.
void MainWndTest::TearDown() {
    main.reset();
    Pump();
    FakeEngine::RemoveFactory();
    boxes.reset();
    SetTheUsageReporter(nullptr);
    reporter.reset();
    SetTheSystemMonitor(nullptr);
    monitor.reset();
}

void MainWndTest::CreateMainWindow() {
    main = std::make_unique<CMainWnd>();
    main->SetDesktopMetrics(&kDesktop);
    main->Create(nullptr, u"Zelcast", UI_WNDSTYLE_FRAME, 0, 0, 0, 990, 690);
    main->CenterWindow();
    main->ShowWindow(false, false);
    // The account's file, as a login writes it.
    TheVideoParam().SaveToIni(g_filesDir->File("tester"));
}

// Can be called again after an account switch: the existing window is reused and its login window
// hidden.
void MainWndTest::LogIn() {
    if (main == nullptr) {
        CreateMainWindow();
    }
    if (main->LoginWnd() != nullptr) {
        main->LoginWnd()->ShowWindow(false, false);
    }
    main->OnLoginSuccess();
    // Clearing before Pump drops the calls made directly by the login, but keeps those made by
    // messages it queued.
    engine.ClearCalls();
    Pump();
}

void MainWndTest::Pump() {
    // A handler may queue further messages, which the next round picks up. For longer chains or
    // work on other threads use PumpUntil.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The condition is tested before the clock, so one that already holds succeeds without pumping. A
// timeout returns false and reports no failure itself; the caller must check the result.
bool MainWndTest::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

CControlUI* MainWndTest::Control(const std::u16string& name) const {
    return main->GetPaintManager().FindControl(name);
}

std::u16string MainWndTest::Text(const std::u16string& name) const {
    CControlUI* control = Control(name);
    // A missing control gives a text that names it, so a comparison fails readably and no null
    // pointer is followed.
    return control != nullptr ? control->GetText() : u"(missing " + name + u")";
}

DWORD MainWndTest::TextColor(const std::u16string& name) const {
    auto* label = dynamic_cast<CLabelUI*>(Control(name));
    // Returns 0 for a missing control or one that is not a label, which equals no opaque colour.
    return label != nullptr ? label->GetTextColor() : 0;
}

void MainWndTest::Click(const std::u16string& name) {
    CControlUI* control = Control(name);
    // A failed assertion leaves this helper and not the calling test, which goes on to its next
    // line.
    ASSERT_NE(control, nullptr) << "no control " << std::string(name.begin(), name.end());
    main->GetPaintManager().SendNotify(control, u"click");
}

void MainWndTest::EngineStatus(const char* status) {
    IRtmpPublishManagerNotify* notify = engine.Notify();
    ASSERT_NE(notify, nullptr);
    std::thread engineThread([notify, status] { notify->OnStatus(0, status); });
    // Joining first keeps the `status` pointer valid for the thread and guarantees that the report
    // is queued before Pump looks for it.
    engineThread.join();
    Pump();
}

// The window must be idle, because the same button stops a running broadcast. The call list ends
// up empty, so a test sees just what happens once live.
void MainWndTest::GoLive() {
    Click(u"startPubBtn");
    EngineStatus("NetConnection.Connect.Success");
    EngineStatus("NetStream.Publish.Start");
    ASSERT_TRUE(main->IsBroadcasting());
    engine.ClearCalls();
}

void MainWndTest::GoLiveOnTheCamera() {
    engine.SetCameras({u"Cam A"});
    LogIn();
    main->SendMessage(UM_SWITCH_SOURCE, static_cast<WPARAM>(SourceKind::Camera));
    GoLive();
}

// A modal dialog keeps `open` from returning, so the answer is queued beforehand and runs in the
// dialog's own message loop. The test fails if no dialog with that title was found.
std::u16string MainWndTest::AnswerModal(const std::function<void()>& open,
                                        const std::u16string& title, const std::u16string& button) {
    struct State {
        bool found = false;
        std::u16string question;
    };
    auto state = std::make_shared<State>();
    const HWND owner = main->GetHWND();
    // Runs inside the dialog's modal loop; tries again on the next turn until the dialog is
    // there. Dropping `answer` after `open` ends the retries.
    auto answer = std::make_shared<std::function<void()>>();
    // The function refers to itself through a weak pointer: a shared one would form a cycle that
    // is never freed, and would keep the retries going after `answer` is dropped.
    std::weak_ptr<std::function<void()>> retry = answer;
    *answer = [state, owner, title, button, retry] {
        for (HWND child : CUiThread::Instance().ChildrenOf(owner)) {
            auto* dialog = dynamic_cast<WindowImplBase*>(CUiThread::Instance().Find(child));
            if (dialog == nullptr || ::GetWindowText(child) != title || !::IsWindow(child)) {
                continue;
            }
            state->found = true;
            // The question is read before the click, since the click may close the dialog. A
            // dialog without this control leaves the question empty.
            if (CControlUI* text = dialog->GetPaintManager().FindControl(u"exitText")) {
                state->question = text->GetText();
            }
            CControlUI* target = dialog->GetPaintManager().FindControl(button);
            // If the button is missing the dialog is closed instead, so that `open` returns and
            // the test does not hang.
            if (target != nullptr) {
                dialog->GetPaintManager().SendNotify(target, u"click");
            } else {
                ::PostMessage(child, WM_CLOSE);
            }
            return;
        }
        CUiThread::Instance().Post([retry] {
            if (auto again = retry.lock()) {
                (*again)();
            }
        });
    };
    // Queues a copy of the function, so this first attempt can still run in the Pump below if
    // `open` showed no dialog; its retry then finds the weak pointer expired and stops.
    CUiThread::Instance().Post([task = *answer] { task(); });
    open();
    answer.reset();
    Pump();
    EXPECT_TRUE(state->found) << "no dialog titled " << std::string(title.begin(), title.end());
    return state->question;
}

} // namespace zeltest
