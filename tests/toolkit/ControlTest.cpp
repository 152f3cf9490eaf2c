/*
 * Drives the toolkit's controls in real windows built from small skins that each test writes
 * first. The recording window collects the notifications and messages its controls send, and the
 * tests compare those lists, so they clear them after setup to leave only what the tested step
 * caused. Changes made by code and changes made by the user are kept apart: the former reach the
 * Qt widget silently, the latter come back as notifications. Posted messages appear only once the
 * event loop has been pumped.
 */
#include "ToolkitFixture.h"
#include "ui/toolkit/controls/CEditUI.h"
#include "ui/toolkit/menu/CMenuWnd.h"
#include "ui/toolkit/controls/CSliderUI.h"
#include "ui/toolkit/controls/CWndUI.h"
#include "ui/toolkit/shell/ShellNotifyIcon.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

class ControlTest : public ToolkitTest {};

// The hidden control takes neither width nor a gap, which leaves four children and three gaps.
// Sharing 155 between two rounds down to 77 each, so a spans 65 to 142, b spans 147 to 224, and
// the column ends at 289, one pixel short of the inner edge at 290.
TEST_F(ControlTest, LayoutsShareTheRestAndKeepFixedSizesPaddingAndFloats) {
    WriteSkin(
        "layout.xml",
        R"(<Window size="300,200"><HorizontalLayout name="row" inset="10,10,10,10" childpadding="5">
        <Control name="fixed" width="50" padding="0,5,0,5"/>
        <Control name="a"/>
        <Control name="b" height="20"/>
        <Control name="hidden" width="40" visible="false"/>
        <VerticalLayout name="column" width="60">
          <Control name="top" height="30"/><Control name="rest"/>
          <Control name="float" float="true" pos="5,5,15,15"/>
        </VerticalLayout></HorizontalLayout></Window>)");
    CRecordingWnd wnd(u"layout.xml");
    wnd.Create(nullptr, u"layout", UI_WNDSTYLE_FRAME, 0);
    CPaintManagerUI& pm = wnd.GetPaintManager();
    // Inner width 280: 50 + 60 fixed, 3 gaps of 5, the rest (155) shared by a and b.
    struct Case {
        const char16_t* name;
        RECT pos;
    } cases[] = {
        {u"fixed", {10, 15, 60, 185}},  {u"a", {65, 10, 142, 190}},
        {u"b", {147, 10, 224, 30}},     {u"column", {229, 10, 289, 190}},
        {u"top", {229, 10, 289, 40}},   {u"rest", {229, 40, 289, 190}},
        {u"float", {234, 15, 244, 25}},
    };
    // Padding trims the fixed control's height from 10..190 to 15..185. The float's pos counts
    // from its column's corner: 229 + 5 = 234 and 10 + 5 = 15. It takes no room from top and rest.
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.name));
        EXPECT_EQ(pm.FindControl(c.name)->GetPos(), c.pos);
    }
    // Hiding a container hides what it holds; showing it again restores their own state.
    CControlUI* column = pm.FindControl(u"column");
    // IsVisible combines a control's own state with its container's, so top changes with the
    // column while hidden stays hidden throughout.
    column->SetVisible(false);
    EXPECT_FALSE(pm.FindControl(u"top")->IsVisible());
    column->SetVisible(true);
    EXPECT_TRUE(pm.FindControl(u"top")->IsVisible());
    EXPECT_FALSE(pm.FindControl(u"hidden")->IsVisible());
    EXPECT_EQ(pm.FindControl(POINT{100, 100}), pm.FindControl(u"a"));
    // The point lies inside both top and float, and the floating control wins.
    EXPECT_EQ(pm.FindControl(POINT{238, 20}), pm.FindControl(u"float"));
}

TEST_F(ControlTest, EditReportsTypingAndFocusLossButNotSetText) {
    WriteSkin("edit.xml", R"(<Window size="300,100"><VerticalLayout>
        <Edit name="editUser" height="30"/><Edit name="editPwd" height="30" password="true"/>
        </VerticalLayout></Window>)");
    CRecordingWnd wnd(u"edit.xml");
    wnd.Create(nullptr, u"edit", UI_WNDSTYLE_FRAME, 0);
    // Creating the window may already have caused notifications, which would spoil the comparisons
    // below.
    wnd.m_notifications.clear();
    CPaintManagerUI& pm = wnd.GetPaintManager();
    auto* user = pm.FindControlAs<CEditUI>(u"editUser");
    auto* pwd = pm.FindControlAs<CEditUI>(u"editPwd");
    ASSERT_TRUE(user && pwd);
    // The boxes are expected in skin order, user first; the echo modes checked next confirm it.
    const auto boxes = wnd.GetWidget()->findChildren<QLineEdit*>();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0]->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(boxes[1]->echoMode(), QLineEdit::Password);

    user->SetText(u"zeldemo");
    EXPECT_EQ(boxes[0]->text(), QStringLiteral("zeldemo"));
    EXPECT_TRUE(wnd.m_notifications.empty());

    QApplication::setActiveWindow(wnd.GetWidget()); // focus events need an active window
    boxes[1]->setFocus();
    wnd.m_notifications.clear(); // activation may have focused the first box
    // Each key gives its own notification, so two letters account for the two textchanged entries
    // expected below.
    QTest::keyClicks(boxes[1], QStringLiteral("ab"));
    EXPECT_EQ(pwd->GetText(), u"ab");
    // Moving the focus to the other box is what makes editPwd report killfocus. The gain of focus
    // by editUser adds no entry.
    boxes[0]->setFocus();
    EXPECT_EQ(wnd.m_notifications,
              (std::vector<std::u16string>{u"textchanged:editPwd", u"textchanged:editPwd",
                                           u"killfocus:editPwd"}));
}

TEST_F(ControlTest, SliderReportsMovesButNotSetValue) {
    WriteSkin("basic.xml", kBasicSkin);
    CRecordingWnd wnd(u"basic.xml");
    wnd.Create(nullptr, u"slider", UI_WNDSTYLE_FRAME, 0);
    wnd.m_notifications.clear();
    auto* slider = wnd.GetPaintManager().FindControlAs<CSliderUI>(u"slidervolume");
    ASSERT_NE(slider, nullptr);
    // The starting value comes from the skin, with no call to SetValue yet.
    EXPECT_EQ(slider->GetValue(), 30);
    slider->SetValue(80);
    EXPECT_TRUE(wnd.m_notifications.empty());
    auto* widget = wnd.GetWidget()->findChild<QSlider*>();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->value(), 80);
    // The action goes through the Qt slider as a user's step would, so the control follows from 80
    // to 81 and reports one change.
    widget->triggerAction(QAbstractSlider::SliderSingleStepAdd); // the presenter's move
    EXPECT_EQ(slider->GetValue(), 81);
    EXPECT_EQ(wnd.m_notifications, std::vector<std::u16string>{u"valuechanged:slidervolume"});
}

TEST_F(ControlTest, MenuPostsTheChosenItemToTheMainWindow) {
    WriteSkin("basic.xml", kBasicSkin);
    WriteSkin("trayMenu.xml", R"(<Window size="140,0"><Menu inset="2,2,2,2">
        <MenuElement name="windowsWnd" text="共享屏幕" userdata="d1"/>
        <MenuElement name="menu_exit" text="退出" userdata="d2"/></Menu></Window>)");
    CRecordingWnd main(u"basic.xml");
    main.Create(nullptr, u"main", UI_WNDSTYLE_FRAME, 0);
    // With right and bottom alignment the menu extends left and up from the point: 400 - 140 =
    // 260. The skin gives its height as 0, so the height follows from the content, here 72 with
    // the insets of 2 above and below.
    CMenuWnd* menu =
        CMenuWnd::CreateMenu(nullptr, u"trayMenu.xml", POINT{400, 300}, &main.GetPaintManager(),
                             nullptr, eMenuAlignment_Right | eMenuAlignment_Bottom);
    ASSERT_NE(menu, nullptr);
    // The handle is kept because the menu closes after a choice; from then on the test asks about
    // the handle and leaves the menu pointer alone.
    const HWND menuWindow = menu->GetHWND();
    RECT rc;
    ::GetWindowRect(menuWindow, &rc);
    EXPECT_EQ(rc, (RECT{260, 228, 400, 300})) << "right and bottom edges at the point";
    // The condition is never met, so this simply runs the event loop for the full 100 ms.
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    ASSERT_TRUE(::IsWindow(menuWindow)) << "an open menu waits for a choice";
    menu->ChooseItem(menu->GetPaintManager().FindControl(u"menu_exit"));
    // The message and the closing of the menu are separate events, so both are awaited before
    // either is relied on.
    ASSERT_TRUE(PumpUntil([&] { return !main.m_messages.empty() && !::IsWindow(menuWindow); }));
    ASSERT_EQ(main.m_messages[0].msg, UM_MENU_CLICK);
    // The receiver owns this record, and its strings must be read before DeletePtr frees it.
    auto* cmd = reinterpret_cast<MenuCmd*>(main.m_messages[0].wParam);
    EXPECT_EQ(std::u16string(cmd->szName), u"menu_exit");
    EXPECT_EQ(std::u16string(cmd->szText), u"退出");
    EXPECT_EQ(std::u16string(cmd->szUserData), u"d2");
    CPaintManagerUI::DeletePtr(cmd);

    // The main window goes before the click arrives: the menu's record is freed with the
    // message (the sanitizer build's leak check sees it otherwise).
    menu = CMenuWnd::CreateMenu(nullptr, u"trayMenu.xml", POINT{400, 300}, &main.GetPaintManager());
    ASSERT_NE(menu, nullptr);
    // The first click is still in the list, and its record has already been freed. Clearing the
    // list lets the final check show that no second click arrived.
    main.m_messages.clear();
    menu->ChooseItem(menu->GetPaintManager().FindControl(u"windowsWnd"));
    ::DestroyWindow(main);
    Pump();
    EXPECT_TRUE(main.m_messages.empty());
}

// The icon's entry is kept by window and uID, separately from whether a tray shows it. Adding
// returns false here but still stores the entry, so modifying and deleting succeed afterwards.
TEST_F(ControlTest, TrayIconWithoutATrayFailsToAddButKeepsItsState) {
    WriteSkin("basic.xml", kBasicSkin);
    CRecordingWnd main(u"basic.xml");
    main.Create(nullptr, u"main", UI_WNDSTYLE_FRAME, 0);
    NOTIFYICONDATAW nid;
    nid.hWnd = main;
    nid.uID = 0;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = UM_TRAY_NOTIFY;
    nid.hIcon = LoadIcon(nullptr, 108);
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &nid)) << "offscreen has no tray";
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &nid)) << "a repeated add fails harmlessly";
    EXPECT_EQ(GetNotifyIconResource(main, 0), 108);
    // The flags say which fields count, so this change concerns only the icon.
    nid.uFlags = NIF_ICON;
    nid.hIcon = LoadIcon(nullptr, 137);
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &nid));
    EXPECT_EQ(GetNotifyIconResource(main, 0), 137);
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));
    // Once deleted, the entry reports -1 as its icon, and a further modification fails because
    // there is nothing left to change.
    EXPECT_EQ(GetNotifyIconResource(main, 0), -1);
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &nid));
}

TEST_F(ControlTest, MediaDisplayHostKeepsItsChildWindowOnTheControl) {
    WriteSkin("media.xml", R"(<Window size="400,300"><VerticalLayout name="column">
        <Control name="top" height="40"/>
        <wndmediadisplay name="wndMedia" visible="false"/></VerticalLayout></Window>)");
    // The skin's element has to be turned into a control by the window, so this one overrides the
    // factory method and hands over its paint window as the parent of the hosted child.
    struct CHostWnd : CRecordingWnd {
        using CRecordingWnd::CRecordingWnd;
        CControlUI* CreateControl(const std::u16string& className) override {
            return CWndUI::CreateMediaDisplay(className, m_PaintManager.GetPaintWindow());
        }
    } wnd(u"media.xml");
    wnd.Create(nullptr, u"host", UI_WNDSTYLE_FRAME, 0);
    CPaintManagerUI& pm = wnd.GetPaintManager();
    auto* host = pm.FindControlAs<CWndUI>(u"wndMedia");
    ASSERT_NE(host, nullptr) << "the class name is compared without case";
    const HWND child = host->GetHostedWindow();
    ASSERT_TRUE(::IsWindow(child));
    EXPECT_EQ(::GetParent(child), wnd.GetHWND());
    // A native window id is expected only on the xcb platform; elsewhere, as offscreen, it is 0.
    EXPECT_EQ(host->GetNativeWindowId() != 0, QGuiApplication::platformName() == "xcb");
    EXPECT_FALSE(::IsWindowVisible(child)) << "hidden by the skin";

    // Showing the container around a hidden host leaves its window hidden.
    pm.FindControl(u"column")->SetVisible(false);
    // The host's own visible="false" outlasts its container being hidden and shown.
    pm.FindControl(u"column")->SetVisible(true);
    EXPECT_FALSE(::IsWindowVisible(child));

    host->SetVisible(true);
    // Laying out at once makes the position valid for the check below without pumping events. The
    // host gets what top leaves over: 300 - 40 = 260 high, from 40 to 300.
    pm.LayoutNow();
    EXPECT_TRUE(::IsWindowVisible(child));
    RECT rc;
    ::GetWindowRect(child, &rc);
    EXPECT_EQ(rc, (RECT{0, 40, 400, 300}));
    // The child window follows SetPos directly, with no layout call in between.
    host->SetPos(RECT{10, 50, 330, 230});
    ::GetWindowRect(child, &rc);
    EXPECT_EQ(rc, (RECT{10, 50, 330, 230}));
    pm.FindControl(u"column")->SetVisible(false);
    EXPECT_FALSE(::IsWindowVisible(child)) << "hidden with its container";
    // The host's own state changes while its container is hidden, and showing the container must
    // respect the new state.
    host->SetVisible(false);
    pm.FindControl(u"column")->SetVisible(true);
    EXPECT_FALSE(::IsWindowVisible(child));

    // A class name other than its own yields null and creates no control.
    EXPECT_EQ(CWndUI::CreateMediaDisplay(u"Label", wnd.GetHWND()), nullptr);
}
