#pragma once

#include "FakeEngine.h"
#include "telemetry/CSystemMonitor.h"
#include "telemetry/CUsageReporter.h"
#include "ui/main/CMainWnd.h"
#include "ui/toolkit/shell/CMessageBoxRecorder.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

class CControlUI;

namespace zeltest {

// A main window built from the real skins under the offscreen platform, with the recording
// fake engine behind its proxy, logged in (OnLoginSuccess) as the account "tester".
class MainWndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    // On another Qt platform ("xcb" on a display of the suite's own); "" is offscreen.
    static void SetUpTestSuiteOn(const std::string& platform);
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Creates the window; LogIn runs what the login window does on success.
    void CreateMainWindow();
    void LogIn();

    // Runs posted messages until `done` or `limit`.
    bool PumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
    void Pump();

    CControlUI* Control(const std::u16string& name) const;
    std::u16string Text(const std::u16string& name) const;
    DWORD TextColor(const std::u16string& name) const;
    void Click(const std::u16string& name);
    // The engine reports a status on its own thread; the window shows it once pumped.
    void EngineStatus(const char* status);
    void GoLive();
    // Logs in with one camera, "Cam A", chooses it and goes live.
    void GoLiveOnTheCamera();

    // While a modal dialog runs inside `open`, `answer` clicks its control `button`.
    // Returns the question the dialog showed ("" when none opened).
    std::u16string AnswerModal(const std::function<void()>& open, const std::u16string& title,
                               const std::u16string& button);

    std::string FilesDir() const;

    FakeEngine engine;
    std::unique_ptr<CMainWnd> main;
    std::unique_ptr<CMessageBoxRecorder> boxes;
    std::unique_ptr<CSystemMonitor> monitor;
    std::unique_ptr<CUsageReporter> reporter;
};

} // namespace zeltest
