// What the running program does with a later start's request, posted as the instance socket's
// thread posts it.

#include "MainWndFixture.h"

#include "account/VideoParam.h"
#include "config/IniFile.h"
#include "ui/main/AnotherStart.h"
#include "ui/toolkit/shell/CMessageBoxRecorder.h"
#include "ui/toolkit/window/WinApi.h"

#include <gtest/gtest.h>
#include <thread>

namespace zeltest {
namespace {

class MainWindowAnotherStart : public MainWndTest {
protected:
    // The thread is joined before pumping, so the request is already in the window's queue when
    // Pump runs, and its effects can be checked as soon as this returns. The window handle is read
    // beforehand, on the test's own thread.
    void Post(AnotherStart start) {
        const HWND window = main->GetHWND();
        std::thread([window, start] {
            auto* posted = new AnotherStart(start);
            ::PostMessage(window, CMainWnd::UM_ANOTHER_START, 0, reinterpret_cast<LPARAM>(posted),
                          [posted] { delete posted; });
        }).join();
        Pump();
    }
};

TEST_F(MainWindowAnotherStart, WhileLiveALinkIsRefusedWithAMessageAndTheBroadcastGoesOn) {
    LogIn();
    GoLive();
    // GoLive clears the engine's call list as its last step, so a call found below could have come
    // from this request and not from going live.
    Post({AnotherStart::Kind::Login, "someone", "digest"});
    const auto shown = boxes->Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find(u"正在直播中"), std::u16string::npos);
    EXPECT_TRUE(main->IsBroadcasting());
    EXPECT_TRUE(main->IsLoggedIn()) << "the account was switched while live";
    EXPECT_TRUE(engine.Calls().empty()) << "the engine was touched";
}

TEST_F(MainWindowAnotherStart, TheToggleOptionDoesWhatTheHotKeyDoes) {
    LogIn();
    const std::string file = TheVideoParam().AccountFile();
    Post({AnotherStart::Kind::ToggleLocalRecord, "", ""});
    // The default of -1 tells a key that was never written from a stored 0. The first request must
    // write 1 and the second 0, so the option toggles from off.
    EXPECT_EQ(GetPrivateProfileInt("UserConfig", "ShowLocalRecord", -1, file), 1);
    Post({AnotherStart::Kind::ToggleLocalRecord, "", ""});
    EXPECT_EQ(GetPrivateProfileInt("UserConfig", "ShowLocalRecord", -1, file), 0);
    EXPECT_TRUE(boxes->Boxes().empty());
}

TEST_F(MainWindowAnotherStart, TheMenuEntryAgainBringsTheHiddenWindowBack) {
    LogIn();
    main->ShowWindow(false, false); // as in the tray
    ASSERT_FALSE(::IsWindowVisible(main->GetHWND()));
    Post({AnotherStart::Kind::Show, "", ""});
    EXPECT_TRUE(::IsWindowVisible(main->GetHWND()));
    EXPECT_TRUE(main->IsLoggedIn());
}

} // namespace
} // namespace zeltest
