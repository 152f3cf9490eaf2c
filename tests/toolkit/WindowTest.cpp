/*
 * Drives skinned windows through Win32-style calls and Qt events: modal loops and quitting,
 * placement, style words, hit testing, dragging, child surfaces and the window's shape. A test
 * creates recording windows, acts on them and compares rectangles, return codes or recorded
 * messages. Many expected numbers follow from the basic skin: 300 x 200, caption 30 high, size box
 * 4 wide, minimum 120 x 80. In the modal tests the close or quit request is queued before
 * ShowModal, because that call returns only once such a request has been handled.
 */
#include "ToolkitFixture.h"
#include "ui/toolkit/controls/CControlUI.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QRegion>
#include <QWidget>

class WindowTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        // The base SetUp makes the folder, so the skin can be written only after it.
        WriteSkin("basic.xml", kBasicSkin);
    }
};

// A dialog that frees itself once its window is gone, as several of the program's dialogs do.
class CSelfDeletingDlg : public CRecordingWnd {
public:
    // The flag is written by the destructor, so it must outlive the dialog.
    explicit CSelfDeletingDlg(bool* deleted) : CRecordingWnd(u"basic.xml"), m_deleted(deleted) {}
    ~CSelfDeletingDlg() override { *m_deleted = true; }

protected:
    void OnFinalMessage(HWND hWnd) override {
        CRecordingWnd::OnFinalMessage(hWnd);
        // This comes last, since the base call still writes to members, and it requires a dialog
        // made with new.
        delete this;
    }

private:
    bool* m_deleted;
};

TEST_F(WindowTest, ShowModalReturnsTheCloseCodeAndSurvivesASelfDeletingDialog) {
    CRecordingWnd owner(u"basic.xml");
    ASSERT_NE(owner.Create(nullptr, u"owner", UI_WNDSTYLE_FRAME, 0), nullptr);
    bool deleted = false;
    auto* dlg = new CSelfDeletingDlg(&deleted);
    ASSERT_NE(dlg->Create(owner, u"EDLG", UI_WNDSTYLE_DIALOG, 0), nullptr);
    EXPECT_EQ(::GetParent(dlg->GetHWND()), owner.GetHWND());
    dlg->Close(18); // handled inside the modal loop
    // The dialog is freed during this call, so ShowModal must bring the code out without touching
    // the object again. From here on dlg dangles and only the flag may be read.
    EXPECT_EQ(dlg->ShowModal(), 18u);
    EXPECT_TRUE(deleted);

    CRecordingWnd plain(u"basic.xml");
    plain.Create(owner, u"plain", UI_WNDSTYLE_DIALOG, 0);
    ::PostMessage(plain.GetHWND(), WM_CLOSE, 0, 0); // closed as a window manager closes it
    // A close that carries no code gives 0.
    EXPECT_EQ(plain.ShowModal(), 0u);
    EXPECT_TRUE(plain.m_finalMessage);
}

TEST_F(WindowTest, QuitRequestEndsAModalLoopAndThenTheMessageLoop) {
    CRecordingWnd dlg(u"basic.xml");
    ASSERT_NE(dlg.Create(nullptr, u"modal", UI_WNDSTYLE_DIALOG, 0), nullptr);
    ::PostQuitMessage(18);
    dlg.ShowModal();
    EXPECT_TRUE(::IsWindow(dlg.GetHWND())) << "a quit request does not close the window";
    // The modal loop passes the quit request on instead of using it up; otherwise this loop would
    // find none and go on waiting.
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), 18);
}

TEST_F(WindowTest, ModalLoopInsideAModalLoopReturnsInnerFirst) {
    CRecordingWnd outer(u"basic.xml");
    CRecordingWnd inner(u"basic.xml");
    outer.Create(nullptr, u"outer", UI_WNDSTYLE_DIALOG, 0);
    inner.Create(outer, u"inner", UI_WNDSTYLE_DIALOG, 0);
    // Starts at 0, so the 3 checked below also proves that the handler ran.
    UINT innerCode = 0;
    outer.m_onMessage = [&](UINT msg) {
        if (msg == WM_USER + 7) {
            // Queued behind the outer dialog's Close(4), so the inner loop meets both requests and
            // must end with its own code, 3.
            inner.Close(3);
            innerCode = inner.ShowModal();
        }
    };
    outer.PostMessage(WM_USER + 7);
    outer.Close(4); // arrives while the inner loop runs; the outer loop ends after it
    // The 4 was handled while the inner loop ran, so it has to be kept until control is back in
    // the outer one.
    EXPECT_EQ(outer.ShowModal(), 4u);
    EXPECT_EQ(innerCode, 3u);
    EXPECT_FALSE(::IsWindow(inner.GetHWND()));
}

TEST_F(WindowTest, SkinSizeCentringAndPlacement) {
    CRecordingWnd wnd(u"basic.xml");
    // 990 x 690 is asked for on purpose, to differ from the size in the skin.
    ASSERT_NE(wnd.Create(nullptr, u"Zelcast", UI_WNDSTYLE_FRAME, 0, 0, 0, 990, 690), nullptr);
    EXPECT_TRUE(wnd.m_initialised);
    RECT rc;
    ASSERT_TRUE(::GetWindowRect(wnd, &rc));
    EXPECT_EQ(rc.right - rc.left, 300) << "the skin's size wins";
    EXPECT_EQ(rc.bottom - rc.top, 200);
    ::GetClientRect(wnd, &rc);
    // The client area equals the whole window: nothing is taken off for a system frame.
    EXPECT_EQ(rc, (RECT{0, 0, 300, 200}));

    ASSERT_TRUE(::MoveWindow(wnd, 40, 50, 400, 250, true));
    ::GetWindowRect(wnd, &rc);
    // MoveWindow takes a width and a height, RECT holds edges: 40 + 400 = 440 and 50 + 250 = 300.
    EXPECT_EQ(rc, (RECT{40, 50, 440, 300}));
    // The layout follows at once: the close button sits at the right edge.
    EXPECT_EQ(wnd.GetPaintManager().FindControl(u"closebtn")->GetPos(), (RECT{370, 0, 400, 30}));

    ::SetWindowPos(wnd, nullptr, 0, 0, 320, 240, SWP_NOMOVE | SWP_NOZORDER);
    ::GetWindowRect(wnd, &rc);
    // SWP_NOMOVE makes the 0, 0 ignored, so the window stays at 40, 50 and ends at 40 + 320 = 360
    // and 50 + 240 = 290.
    EXPECT_EQ(rc, (RECT{40, 50, 360, 290}));
    POINT pt{10, 20};
    ::ClientToScreen(wnd, &pt);
    // Client point 10, 20 plus the window's corner 40, 50.
    EXPECT_EQ(pt, (POINT{50, 70}));

    wnd.ShowWindow(false);
    ::SetWindowPos(wnd, nullptr, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER);
    // The button is 30 wide and ends at the new right edge: 500 - 30 = 470.
    EXPECT_EQ(wnd.GetPaintManager().FindControl(u"closebtn")->GetPos(), (RECT{470, 0, 500, 30}))
        << "a hidden window is laid out too";
}

TEST_F(WindowTest, StyleWordsTopmostAndStyleChangedMessage) {
    CRecordingWnd wnd(u"basic.xml");
    wnd.Create(nullptr, u"styles", UI_WNDSTYLE_FRAME, 0);
    const LONG style = ::GetWindowLong(wnd, GWL_STYLE);
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_TRUE(style & WS_CAPTION);
    ::SetWindowLong(wnd, GWL_STYLE, style & static_cast<LONG>(WS_THICKFRAME));
    // The word written held no WS_VISIBLE, yet it reads back set: that bit follows whether the
    // window is shown, not what was stored.
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLong(wnd, GWL_STYLE)), WS_THICKFRAME | WS_VISIBLE);
    const LONG ex = ::GetWindowLong(wnd, GWL_EXSTYLE);
    ::SetWindowLong(wnd, GWL_EXSTYLE, ex ^ static_cast<LONG>(WS_EX_TOOLWINDOW));
    // The XOR flips the bit, so finding it set also shows that it was clear at first.
    EXPECT_TRUE(::GetWindowLong(wnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(::IsWindowVisible(wnd)) << "changing the style keeps the window shown";

    ::SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_TRUE(::GetWindowLong(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    ::SetWindowPos(wnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_FALSE(::GetWindowLong(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // WM_STYLECHANGED for each SetWindowLong, none for the topmost layer.
    std::vector<WPARAM> changed;
    // The record also takes WM_USER and above, so other messages are skipped. wParam says which of
    // the two words changed.
    for (const auto& m : wnd.m_messages) {
        if (m.msg == WM_STYLECHANGED) {
            changed.push_back(m.wParam);
        }
    }
    EXPECT_EQ(changed, (std::vector<WPARAM>{static_cast<WPARAM>(GWL_STYLE),
                                            static_cast<WPARAM>(GWL_EXSTYLE)}));
}

TEST_F(WindowTest, HitTestGivesSizeBoxAndCaptionButNotItsButtons) {
    CRecordingWnd wnd(u"basic.xml");
    wnd.Create(nullptr, u"hit", UI_WNDSTYLE_FRAME, 0, 100, 100, 0, 0);
    ::MoveWindow(wnd, 100, 100, 300, 200, true);
    // With a size box 4 wide in a 300 x 200 window, x = 298 and y = 198 lie in the right and
    // bottom strips. Where two strips meet, the corner wins over either edge.
    struct Case {
        int x, y; // client coordinates
        LRESULT withFrame;
        LRESULT withoutFrame;
    } cases[] = {
        {1, 100, HTLEFT, HTCLIENT},     {298, 100, HTRIGHT, HTCLIENT},
        {150, 1, HTTOP, HTCAPTION},     {150, 198, HTBOTTOM, HTCLIENT},
        {1, 1, HTTOPLEFT, HTCAPTION},   {298, 198, HTBOTTOMRIGHT, HTCLIENT},
        {50, 15, HTCAPTION, HTCAPTION}, // the title label lies in the caption
        {285, 15, HTCLIENT, HTCLIENT},  // the close button takes presses itself
        {150, 100, HTCLIENT, HTCLIENT},
    };
    // Without WS_THICKFRAME the size box is off and a point falls through to what lies under it:
    // 150, 1 changes from HTTOP to HTCAPTION, and 1, 100 from HTLEFT to HTCLIENT.
    for (DWORD style : {WS_THICKFRAME, DWORD{0}}) {
        ::SetWindowLong(wnd, GWL_STYLE, static_cast<LONG>(style));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
            // WM_NCHITTEST takes screen coordinates. The window stands at 100, 100, so client
            // point 285, 15 is sent as 385, 115.
            EXPECT_EQ(wnd.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(100 + c.x, 100 + c.y)),
                      style ? c.withFrame : c.withoutFrame);
        }
    }
}

TEST_F(WindowTest, PressOnCaptionDragsAndOnSizeBoxResizes) {
    CRecordingWnd wnd(u"basic.xml");
    wnd.Create(nullptr, u"drag", UI_WNDSTYLE_FRAME, 0);
    ::SetWindowLong(wnd, GWL_STYLE, static_cast<LONG>(WS_THICKFRAME));
    ::MoveWindow(wnd, 100, 100, 300, 200, true);
    QWidget* widget = wnd.GetWidget();
    // The screen position is worked out from where the window is at the time of the call, so once
    // a drag has moved it the same client point lies elsewhere on the screen.
    auto mouse = [&](QEvent::Type type, QPoint client, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(client), QPointF(widget->geometry().topLeft() + client),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        // sendEvent delivers before it returns, so the window's rectangle can be read without
        // pumping.
        QCoreApplication::sendEvent(widget, &event);
    };
    // Drag by the caption: the window follows the pointer.
    mouse(QEvent::MouseButtonPress, {50, 15}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {80, 35}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {80, 35}, Qt::NoButton);
    RECT rc;
    ::GetWindowRect(wnd, &rc);
    // The pointer went from 50, 15 to 80, 35, so the window moves by 30, 20 and keeps its size.
    // The release adds no further movement.
    EXPECT_EQ(rc, (RECT{130, 120, 430, 320}));
    // Pressing the caption is not a click on the label that lies in it.
    EXPECT_TRUE(wnd.m_clicks.empty());

    // Resize by the bottom-right corner, not below the skin's minimum (120 x 80).
    mouse(QEvent::MouseButtonPress, {298, 198}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {338, 218}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {338, 218}, Qt::NoButton);
    ::GetWindowRect(wnd, &rc);
    // The top left corner stays and the size grows by 40, 20 to 340 x 220, so the edges are 130 +
    // 340 = 470 and 120 + 220 = 340.
    EXPECT_EQ(rc, (RECT{130, 120, 470, 340}));
    mouse(QEvent::MouseButtonPress, {338, 218}, Qt::LeftButton);
    // A move of -338, -218 would leave 2 x 2, so the minimum takes over.
    mouse(QEvent::MouseMove, {0, 0}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {0, 0}, Qt::NoButton);
    ::GetWindowRect(wnd, &rc);
    EXPECT_EQ(rc.right - rc.left, 120);
    EXPECT_EQ(rc.bottom - rc.top, 80);

    // A window that takes WM_NCLBUTTONDOWN itself stops the default drag.
    wnd.m_handledMessage = WM_NCLBUTTONDOWN;
    ::GetWindowRect(wnd, &rc);
    // The window is now 120 wide and the close button starts at 90, so x = 50 still lies on the
    // caption.
    mouse(QEvent::MouseButtonPress, {50, 15}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {90, 45}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {90, 45}, Qt::NoButton);
    RECT after;
    ::GetWindowRect(wnd, &after);
    EXPECT_EQ(after, rc);
}

TEST_F(WindowTest, WindowSizeArrivesAfterTheControlsAreLaidOut) {
    CRecordingWnd wnd(u"basic.xml");
    wnd.Create(nullptr, u"size", UI_WNDSTYLE_FRAME, 0);
    std::vector<RECT> seen;
    wnd.m_onNotify = [&](TNotifyUI& msg) {
        if (msg.sType == u"windowsize") {
            // Read while the notification is being delivered, so a layout done only afterwards
            // would show the old place.
            seen.push_back(wnd.GetPaintManager().FindControl(u"closebtn")->GetPos());
        }
    };
    ::MoveWindow(wnd, 0, 0, 360, 220, true);
    // On a real X server the new size comes back in a configure event, possibly after a
    // stale one: wait for the last report to show the new layout.
    const RECT laidOut{330, 0, 360, 30};
    // The result is not used: on a timeout the checks below fail and print the rectangle last
    // seen. The test for empty must come first, as back() needs an element.
    PumpUntil([&] { return !seen.empty() && seen.back() == laidOut; });
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), laidOut);
}

TEST_F(WindowTest, CloseRequestOfTheWindowSystemDestroysTheWindow) {
    CRecordingWnd wnd(u"basic.xml");
    wnd.Create(nullptr, u"登录", UI_WNDSTYLE_FRAME, 0);
    // Kept aside so the same handle can be asked about after the window is gone.
    const HWND hWnd = wnd.GetHWND();
    EXPECT_EQ(::GetWindowText(hWnd), u"登录");
    wnd.GetWidget()->close(); // what a window manager's close request becomes
    // No pumping in between: the window is already destroyed when close() returns.
    EXPECT_FALSE(::IsWindow(hWnd));
    EXPECT_TRUE(wnd.m_finalMessage);
}

TEST_F(WindowTest, ChildSurfaceFollowsItsParent) {
    CRecordingWnd parent(u"basic.xml");
    parent.Create(nullptr, u"parent", UI_WNDSTYLE_FRAME, 0);
    // Created with no size; SetWindowPos places it further down.
    HWND child = ::CreateWindowEx(0, u"#32770", u"WndMediaDisplay", WS_CHILD | WS_VISIBLE, 0, 0, 0,
                                  0, parent);
    ASSERT_TRUE(::IsWindow(child));
    EXPECT_EQ(::GetParent(child), parent.GetHWND());
    EXPECT_EQ(::GetClassName(child), u"#32770");
    // Both sides are booleans, so one check serves either platform: true on both with xcb, false
    // on both otherwise.
    EXPECT_EQ(::GetNativeWindowId(child) != 0, QGuiApplication::platformName() == "xcb")
        << "a native window id on X11, none offscreen";
    ::SetWindowPos(child, nullptr, 10, 20, 100, 50, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT rc;
    ::GetWindowRect(child, &rc);
    // Edges again: 10 + 100 = 110 and 20 + 50 = 70. The parent's own place on the screen is not
    // added.
    EXPECT_EQ(rc, (RECT{10, 20, 110, 70})) << "in the parent's client coordinates";
    ::ShowWindow(child, SW_HIDE);
    EXPECT_FALSE(::IsWindowVisible(child));
    // A child style without a parent is refused with a null handle.
    EXPECT_EQ(::CreateWindowEx(0, u"#32770", u"x", WS_CHILD, 0, 0, 0, 0, nullptr), nullptr);
    ::DestroyWindow(parent);
    EXPECT_FALSE(::IsWindow(child)) << "a child goes with its parent";
}

// clear="true" cuts the control's inside (its border kept) out of the window's shape, so the
// desktop shows through; the hole follows the layout and goes with the control.
TEST_F(WindowTest, ClearControlIsAHoleInTheWindowThatFollowsTheLayout) {
    WriteSkin("frame.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,130" caption="0,0,0,30">
  <VerticalLayout>
    <Control name="bar" height="30" bkcolor="#FFE5484D"/>
    <Control name="hole" bordercolor="#FFE5484D" bordersize="3" clear="true"/>
  </VerticalLayout>
</Window>
)");
    CRecordingWnd wnd(u"frame.xml");
    ASSERT_NE(wnd.Create(nullptr, u"frame", UI_WNDSTYLE_FRAME, 0), nullptr);
    // The shape is read only after events have run, here and after each change below.
    Pump();
    const QRegion shape = wnd.GetWidget()->mask();
    // The hole control fills 0, 30 to 200, 130. Less its border of 3 on each side, the cut starts
    // at 3, 33 and is 200 - 6 = 194 wide and 100 - 6 = 94 high.
    EXPECT_EQ(shape, QRegion(0, 0, 200, 130) - QRegion(3, 33, 194, 94));

    ::MoveWindow(wnd, 0, 0, 300, 230, true);
    Pump();
    // The bar keeps its 30, so the control is 300 x 200 and the cut 294 x 194.
    EXPECT_EQ(wnd.GetWidget()->mask(), QRegion(0, 0, 300, 230) - QRegion(3, 33, 294, 194));

    wnd.GetPaintManager().FindControl(u"hole")->SetVisible(false);
    Pump();
    // In Qt an empty mask means that none is set, so the window is whole again and not wholly cut
    // away.
    EXPECT_TRUE(wnd.GetWidget()->mask().isEmpty()) << "no clear control, no hole";
}
