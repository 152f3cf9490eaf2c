// The desktop's requests to end the program (SIGINT, SIGTERM, SIGHUP) become a quit request
// on the user interface thread; a second one ends the process at once.

#include "ui/toolkit/shell/QuitSignals.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

#include "ToolkitFixture.h"

#include <csignal>

class QuitSignalsTest : public ToolkitTest {};

TEST_F(QuitSignalsTest, ASignalEndsTheMessageLoopAndASecondEndsTheProcess) {
    ASSERT_TRUE(QuitOnTerminationSignals());
    CRecordingWnd dlg(u"basic.xml");
    ASSERT_NE(dlg.Create(nullptr, u"modal", UI_WNDSTYLE_DIALOG, 0), nullptr);
    // Raised inside a modal loop: that loop gives way, then the program's loop ends.
    dlg.m_onMessage = [](UINT msg) {
        if (msg == WM_USER + 1) {
            ::raise(SIGHUP);
        }
    };
    dlg.PostMessage(WM_USER + 1);
    dlg.ShowModal();
    EXPECT_TRUE(::IsWindow(dlg.GetHWND())) << "the window stays for the exit path";
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), 128 + SIGHUP);

    // The exit path is under way now: a presenter who asks again does not wait for it.
    EXPECT_EXIT(::raise(SIGTERM), ::testing::KilledBySignal(SIGTERM), "");
}
