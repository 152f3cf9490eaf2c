// The toolkit in this process on a real X server, with and without a window manager: a window
// keeps its X window through style, topmost and visibility changes (the window manager learns
// them as _NET_WM_STATE hints), and popup menus close as people expect.

#include "HeldWindowManager.h"
#include "ProgramHelpers.h"
#include "ToolkitFixture.h"
#include "XDesktop.h"
#include "XStacking.h"
#include "XcbAtom.h"
#include "ui/toolkit/menu/CMenuWnd.h"
#include "ui/toolkit/shell/ShellNotifyIcon.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <ostream>
#include <cstdlib>
#include <iterator>
#include <thread>
#include <xcb/xcb.h>

namespace zeltest {
namespace {

using namespace std::chrono_literals;

// One X server for the whole program: Qt connects to it once, at the first toolkit call. CTest
// runs every case in a process (and on a server) of its own; run by hand, the cases share the
// server and the window managers started and stopped on it.
XvfbServer& SharedXvfb() {
    static std::unique_ptr<XvfbServer> xvfb = [] {
        auto server = XvfbServer::Start(1280, 800);
        if (server) {
            setenv("DISPLAY", server->Display().c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
        }
        return server;
    }();
    if (!xvfb) {
        std::abort();
    }
    return *xvfb;
}

// The test's own X connection: what another client (a window manager, a pager) sees.
class XView {
public:
    explicit XView(const std::string& display)
        : m_connection(xcb_connect(display.c_str(), nullptr)) {}
    ~XView() { xcb_disconnect(m_connection); }
    XView(const XView&) = delete;
    XView& operator=(const XView&) = delete;

    xcb_atom_t Atom(const char* name) const { return InternAtom(m_connection, name); }

    std::vector<xcb_atom_t> State(xcb_window_t window) const {
        return AtomList(m_connection, window, "_NET_WM_STATE");
    }

    bool HasState(xcb_window_t window, const char* name) const {
        const auto state = State(window);
        return std::find(state.begin(), state.end(), Atom(name)) != state.end();
    }

    // A plain window of another client, mapped and given the keyboard focus.
    xcb_window_t FocusOtherWindow() {
        const xcb_window_t window = MapPlainWindow(900, 500, 100);
        Sync();
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        return window;
    }

    // True once a window manager has handled everything sent to it before the call (from
    // this connection or one already synced): it manages a window mapped now, after those
    // requests, only after them.
    bool WindowManagerCaughtUp() {
        const xcb_window_t window = MapPlainWindow(1200, 750, 10);
        const xcb_atom_t wmState = Atom("WM_STATE");
        bool managed = false;
        for (int attempt = 0; attempt < 500 && !managed; ++attempt) {
            auto* reply = xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, window, wmState, wmState, 0, 2),
                nullptr);
            managed = reply != nullptr && xcb_get_property_value_length(reply) > 0;
            std::free(reply);
            if (!managed) {
                std::this_thread::sleep_for(10ms);
            }
        }
        xcb_destroy_window(m_connection, window);
        Sync();
        return managed;
    }

    // True once the window manager has written `window`'s _NET_WM_STATE anew from what it
    // keeps itself: it is asked to set a state of no consequence here (demands-attention) and
    // to clear it again. The property the window's own program wrote is not what counts.
    bool WindowManagerRewroteState(xcb_window_t window) {
        for (const uint32_t action : {1U, 0U}) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = Atom("_NET_WM_STATE");
            event.data.data32[0] = action;
            event.data.data32[1] = Atom("_NET_WM_STATE_DEMANDS_ATTENTION");
            event.data.data32[3] = 2; // a pager's request
            xcb_send_event(m_connection, 0, Root(),
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&event));
        }
        return WindowManagerCaughtUp();
    }

private:
    xcb_window_t Root() const {
        return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }

    xcb_window_t MapPlainWindow(int16_t x, int16_t y, uint16_t size) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, x, y, size,
                          size, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(m_connection, window);
        return window;
    }

    // A round trip: what was sent before has been done.
    void Sync() {
        std::free(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t* m_connection;
};

struct DesktopCase {
    const char* name;
    bool windowManager;
};

void PrintTo(const DesktopCase& desktop, std::ostream* os) {
    *os << desktop.name;
}

class ToolkitOnX : public ToolkitTest, public ::testing::WithParamInterface<DesktopCase> {
protected:
    void SetUp() override {
        XvfbServer& xvfb = SharedXvfb();
        ToolkitTest::SetUp();
        WriteSkin("basic.xml", kBasicSkin);
        WriteSkin("menu.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="140,0"><Menu>
  <MenuElement name="first" text="共享屏幕" height="30"/>
  <MenuElement name="second" text="共享窗口" height="30"/>
  <MenuElement name="third" text="退出" height="30"/></Menu></Window>)");
        if (GetParam().windowManager) {
            windowManager = StartOpenbox({xvfb.Environment()}, dir.File("openbox.log"));
            ASSERT_TRUE(windowManager);
        }
        desktop =
            std::make_unique<XDesktop>(std::vector<std::string>{xvfb.Environment()}, 1280, 800);
        view = std::make_unique<XView>(xvfb.Display());
    }

    void TearDown() override {
        ToolkitTest::TearDown();
        if (windowManager) {
            windowManager->Stop();
            // Qt still connected: the next test's desktop starts without the manager.
            PumpUntil([] { return false; }, 200ms);
        }
    }

    // Pumps the toolkit's events until `done` or the time is up.
    bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
        return PumpUntil(done, limit);
    }

    // True when `window` has the two hints, and no others of the two: as the window manager
    // itself keeps them when one runs, else in the window's property.
    bool Holds(xcb_window_t window, bool skipTaskbar, bool above) {
        QGuiApplication::sync(); // what the toolkit sent has reached the server
        return (!windowManager || view->WindowManagerRewroteState(window)) &&
               view->HasState(window, "_NET_WM_STATE_SKIP_TASKBAR") == skipTaskbar &&
               view->HasState(window, "_NET_WM_STATE_ABOVE") == above;
    }

    // `owner` shown, then the test's menu opened at (400, 300) for it: the menu's window once
    // both are on screen, nullptr when one did not show.
    HWND OpenMenu(CRecordingWnd& owner) {
        owner.Create(nullptr, u"owner", UI_WNDSTYLE_FRAME, 0, 50, 50, 300, 200);
        if (!Eventually([&] { return desktop->FindWindow("owner", 100ms).has_value(); })) {
            return nullptr;
        }
        CMenuWnd* menu =
            CMenuWnd::CreateMenu(nullptr, u"menu.xml", POINT{400, 300}, &owner.GetPaintManager());
        if (menu == nullptr ||
            !Eventually([&] { return desktop->FindWindow("Menu", 100ms).has_value(); })) {
            return nullptr;
        }
        Pump();
        return menu->GetHWND();
    }

    TempDir dir{"zeltkx"};
    std::unique_ptr<ChildProcess> windowManager;
    std::unique_ptr<XDesktop> desktop;
    std::unique_ptr<XView> view;
};

TEST_P(ToolkitOnX, AWindowKeepsItsXWindowThroughStyleTopmostAndVisibility) {
    CRecordingWnd wnd(u"basic.xml");
    wnd.Create(nullptr, u"identity", UI_WNDSTYLE_FRAME, 0, 100, 100, 300, 200);
    const HWND child =
        ::CreateWindowEx(0, u"MediaDisplay", u"", WS_CHILD | WS_VISIBLE, 10, 40, 200, 120, wnd);
    ASSERT_NE(child, nullptr);
    const auto id = static_cast<xcb_window_t>(::GetNativeWindowId(wnd));
    const auto childId = ::GetNativeWindowId(child);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Eventually([&] { return desktop->FindWindow("identity", 100ms).has_value(); }));

    const auto flipToolWindow = [&] {
        const LONG ex = ::GetWindowLong(wnd, GWL_EXSTYLE);
        ::SetWindowLong(wnd, GWL_EXSTYLE, ex ^ static_cast<LONG>(WS_EX_TOOLWINDOW));
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        bool skipTaskbar;
        bool above;
    } steps[] = {
        {"tool window while shown", flipToolWindow, true, false},
        {"hidden", [&] { wnd.ShowWindow(false); }, true, false},
        {"ordinary again while hidden", flipToolWindow, false, false},
        {"shown", [&] { wnd.ShowWindow(true); }, false, false},
        {"topmost", [&] { ::SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); },
         false, true},
        {"tool window and topmost", flipToolWindow, true, true},
        {"hidden and shown",
         [&] {
             wnd.ShowWindow(false);
             wnd.ShowWindow(true);
         },
         true, true},
        {"not topmost",
         [&] { ::SetWindowPos(wnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }, true,
         false},
        {"minimised and restored",
         [&] {
             ::ShowWindow(wnd, SW_MINIMIZE);
             Pump();
             ::ShowWindow(wnd, SW_RESTORE);
         },
         true, false},
    };
    for (const Step& step : steps) {
        step.act();
        Pump();
        EXPECT_EQ(::GetNativeWindowId(wnd), id) << step.what;
        EXPECT_EQ(::GetNativeWindowId(child), childId) << step.what;
        if (!::IsWindowVisible(wnd)) {
            continue; // a window manager takes the state of a hidden window at its next map
        }
        EXPECT_TRUE(Eventually([&] { return Holds(id, step.skipTaskbar, step.above); }))
            << step.what;
    }
    EXPECT_EQ(wnd.GetWidget()->windowType(), Qt::Window) << "Qt's flags stay as they were made";
    EXPECT_FALSE(wnd.GetWidget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// A hidden window lets its picture go (the login window stays hidden all day after the login),
// and shown again it is on the screen whole, in the same X window, also after hiding twice.
TEST_P(ToolkitOnX, AHiddenWindowLetsItsPictureGoAndIsPaintedWholeWhenShownAgain) {
    WriteSkin("solid.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,120"><VerticalLayout bkcolor="#FF30A050"/></Window>)");
    const Rgb green{0x30, 0xA0, 0x50};
    CRecordingWnd wnd(u"solid.xml");
    wnd.Create(nullptr, u"picture", UI_WNDSTYLE_FRAME, 0, 500, 300, 200, 120);
    const auto id = ::GetNativeWindowId(wnd);
    const auto showsGreen = [&] {
        const std::optional<RECT> rect = desktop->Geometry(id);
        if (!rect || rect->right - rect->left != 200) {
            return false;
        }
        return desktop->Grab().Count(*rect, green, 8) == 200 * 120;
    };
    ASSERT_TRUE(Eventually(showsGreen));
    for (const char* round : {"first", "second"}) {
        wnd.ShowWindow(false);
        Pump();
        const QBackingStore* store = wnd.GetWidget()->backingStore();
        ASSERT_NE(store, nullptr) << round;
        EXPECT_LT(store->size().width() * store->size().height(), 200 * 120) << round;
        wnd.ShowWindow(true);
        EXPECT_TRUE(Eventually(showsGreen)) << round;
        EXPECT_EQ(::GetNativeWindowId(wnd), id) << round;
    }
}

// A hint changed right after a show, while a window manager may still be taking the window
// (no wait for it in between): the manager ends up holding it, not only the property.
TEST_P(ToolkitOnX, AHintChangedRightAfterAShowHolds) {
    const auto topmost = [](CRecordingWnd& wnd) {
        ::SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    };
    const auto notTopmost = [](CRecordingWnd& wnd) {
        ::SetWindowPos(wnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    };
    const auto toolWindow = [](CRecordingWnd& wnd) {
        ::SetWindowLong(wnd, GWL_EXSTYLE,
                        ::GetWindowLong(wnd, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_TOOLWINDOW));
    };
    struct Case {
        const char* what;
        bool showAgain;     // hidden and shown again after the manager took the first show
        bool topmostBefore; // topmost, and held so, before that
        std::function<void(CRecordingWnd&)> change;
        bool skipTaskbar;
        bool above;
    } cases[] = {
        {"topmost right after the first show", false, false, topmost, false, true},
        {"a tool window right after the first show", false, false, toolWindow, true, false},
        {"topmost right after a show again", true, false, topmost, false, true},
        {"a tool window right after a show again", true, false, toolWindow, true, false},
        {"no longer topmost right after a show again", true, true, notTopmost, false, false},
    };
    for (const Case& c : cases) {
        CRecordingWnd wnd(u"basic.xml");
        wnd.Create(nullptr, u"hinted", UI_WNDSTYLE_FRAME, 0, 100, 100, 300, 200);
        const auto id = static_cast<xcb_window_t>(::GetNativeWindowId(wnd));
        if (c.showAgain) {
            if (c.topmostBefore) {
                topmost(wnd);
            }
            ASSERT_TRUE(Eventually([&] { return Holds(id, false, c.topmostBefore); })) << c.what;
            wnd.ShowWindow(false);
            wnd.ShowWindow(true);
        }
        c.change(wnd);
        EXPECT_TRUE(Eventually([&] { return Holds(id, c.skipTaskbar, c.above); })) << c.what;
    }
}

// A window manager that is slow to take a window (the test's own, holding the map request):
// while the window is mapped its property is the manager's and a hint changed meanwhile is
// asked for, and asked for again once the manager has taken the window, since a request that
// came before may have been dropped.
class ToolkitUnderASlowManager : public ToolkitOnX {};

TEST_P(ToolkitUnderASlowManager, AHintChangedBeforeTheManagerTookTheWindowIsAskedForAgain) {
    HeldWindowManager manager(SharedXvfb().Display());
    ASSERT_TRUE(manager.Running());
    CRecordingWnd wnd(u"basic.xml");
    wnd.Create(nullptr, u"slow", UI_WNDSTYLE_FRAME, 0, 100, 100, 300, 200);
    const auto id = static_cast<xcb_window_t>(::GetNativeWindowId(wnd));
    ASSERT_TRUE(Eventually([&] { return manager.MapRequested(id); }));
    ::SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    QGuiApplication::sync();

    const xcb_atom_t above = manager.Atom("_NET_WM_STATE_ABOVE");
    const auto askedAbove = [&](const std::vector<HeldWindowManager::StateRequest>& requests) {
        return std::any_of(requests.begin(), requests.end(), [&](const auto& request) {
            return request.window == id && request.action == 1 &&
                   (request.first == above || request.second == above);
        });
    };
    EXPECT_TRUE(askedAbove(manager.TakeStateRequests()));
    const std::vector<xcb_atom_t> property = manager.StateProperty(id);
    EXPECT_EQ(std::count(property.begin(), property.end(), above), 0)
        << "the toolkit wrote the property of a mapped window";

    manager.Take(id);
    EXPECT_TRUE(Eventually([&] { return askedAbove(manager.TakeStateRequests()); }))
        << "not asked for again once the manager took the window";
}

// The owner of a running modal window raised (activated late, or by the program itself): the
// question stays the top window, above a topmost window too. A window manager raises a modal
// window's owner in its place, so a topmost window raised above it there would stay above.
TEST_P(ToolkitOnX, AModalWindowStaysAboveATopmostWindowWhenItsOwnerIsRaised) {
    CRecordingWnd owner(u"basic.xml");
    owner.Create(nullptr, u"owner", UI_WNDSTYLE_FRAME, 0, 50, 50, 400, 300);
    CRecordingWnd topmost(u"basic.xml");
    topmost.Create(nullptr, u"topmost", UI_WNDSTYLE_FRAME, 0, 300, 150, 400, 300);
    ::SetWindowPos(topmost, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    CRecordingWnd question(u"basic.xml");
    question.Create(owner, u"question", UI_WNDSTYLE_DIALOG, 0, 150, 100, 250, 120);
    const std::string display = SharedXvfb().Display();
    // Everything this process asked of the server, and of a window manager, is done.
    const auto settle = [&] {
        QGuiApplication::sync();
        return !windowManager || view->WindowManagerCaughtUp();
    };
    std::vector<std::string> before;
    std::vector<std::string> after;
    question.m_onMessage = [&](UINT msg) {
        if (msg != WM_USER + 1) {
            return;
        }
        Eventually([&] { return desktop->FindWindow("question", 100ms).has_value(); });
        EXPECT_TRUE(settle());
        before = StackedTitles(display);
        ::SetForegroundWindow(owner);
        EXPECT_TRUE(settle());
        after = StackedTitles(display);
        question.Close(IDOK);
    };
    question.PostMessage(WM_USER + 1);
    EXPECT_EQ(question.ShowModal(), static_cast<UINT>(IDOK));
    for (const auto* titles : {&before, &after}) {
        std::vector<std::string> ours;
        std::copy_if(titles->begin(), titles->end(), std::back_inserter(ours),
                     [](const std::string& title) { return title != "Openbox"; });
        std::string read;
        for (const std::string& title : *titles) {
            read += "[" + title + "] ";
        }
        EXPECT_TRUE(!ours.empty() && ours.back() == "question") << read << "(bottom to top)";
        EXPECT_TRUE(StackedAbove(*titles, "topmost", "owner")) << read;
    }
}

// Each way a presenter leaves an open menu without choosing; the menu is gone afterwards and
// reported nothing.
TEST_P(ToolkitOnX, AMenuClosesOnEscapeAnOutsideClickItsOwnerHidingAndLostFocus) {
    struct Case {
        const char* what;
        std::function<void(CRecordingWnd&)> leave;
    } cases[] = {
        {"Escape", [&](CRecordingWnd&) { desktop->Key("Escape"); }},
        {"a click on the owner",
         [&](CRecordingWnd&) {
             desktop->Click({150, 150});
         }},
        {"a click on the desktop",
         [&](CRecordingWnd&) {
             desktop->Click({1100, 700});
         }},
        {"the owner hiding", [&](CRecordingWnd& owner) { owner.ShowWindow(false); }},
        {"another program taking the focus", [&](CRecordingWnd&) { view->FocusOtherWindow(); }},
    };
    for (const Case& c : cases) {
        CRecordingWnd owner(u"basic.xml");
        const HWND menuWindow = OpenMenu(owner);
        ASSERT_NE(menuWindow, nullptr) << c.what;
        c.leave(owner);
        EXPECT_TRUE(Eventually([&] { return !::IsWindow(menuWindow); })) << c.what;
        Pump();
        EXPECT_TRUE(owner.m_messages.empty()) << c.what << ": nothing chosen";
        if (::IsWindow(menuWindow)) {
            ::DestroyWindow(menuWindow);
        }
    }
}

TEST_P(ToolkitOnX, ArrowsAndEnterChooseInAMenu) {
    CRecordingWnd owner(u"basic.xml");
    ASSERT_NE(OpenMenu(owner), nullptr);
    // From no item: Down reaches the first, two more the third, Up the second.
    desktop->Keys({"Down", "Down", "Down", "Up", "Return"});
    ASSERT_TRUE(Eventually([&] { return !owner.m_messages.empty(); }));
    ASSERT_EQ(owner.m_messages[0].msg, UM_MENU_CLICK);
    auto* cmd = reinterpret_cast<MenuCmd*>(owner.m_messages[0].wParam);
    EXPECT_EQ(std::u16string(cmd->szName), u"second");
    CPaintManagerUI::DeletePtr(cmd);
}

// The tray's menu and a second click on the icon while it is open: the click closes the menu
// and does nothing else.
TEST_P(ToolkitOnX, ASecondClickOnTheTrayIconClosesItsMenu) {
    XvfbServer& xvfb = SharedXvfb();
    // The tray before the window manager: openbox adopts a panel that is there, while a panel
    // that comes up under a running openbox may never be mapped.
    if (windowManager) {
        windowManager->Stop();
        windowManager.reset();
    }
    auto tray = ChildProcess::Start({"trayer", "--edge", "bottom", "--align", "right",
                                     "--widthtype", "pixel", "--width", "120", "--heighttype",
                                     "pixel", "--height", "32", "--SetDockType", "true"},
                                    {xvfb.Environment()}, dir.File("trayer.log"));
    ASSERT_TRUE(tray);
    const auto panel = desktop->FindWindow("panel", 10s);
    ASSERT_TRUE(panel) << ReadTextFile(dir.File("trayer.log"));
    if (GetParam().windowManager) {
        windowManager = StartOpenbox({xvfb.Environment()}, dir.File("openbox-tray.log"));
        ASSERT_TRUE(windowManager);
    }
    CRecordingWnd owner(u"basic.xml");
    owner.Create(nullptr, u"owner", UI_WNDSTYLE_FRAME, 0, 50, 50, 300, 200);
    CMenuWnd* menu = nullptr;
    owner.m_onMessage = [&](UINT msg) {
        if (msg == UM_TRAY_NOTIFY && owner.m_messages.back().lParam == WM_RBUTTONDOWN) {
            POINT cursor{};
            ::GetCursorPos(&cursor);
            menu = CMenuWnd::CreateMenu(nullptr, u"menu.xml", cursor, &owner.GetPaintManager(),
                                        nullptr, eMenuAlignment_Left | eMenuAlignment_Bottom);
        }
    };
    NOTIFYICONDATAW nid;
    nid.hWnd = owner;
    nid.uID = 1;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = UM_TRAY_NOTIFY;
    nid.hIcon = LoadIcon(nullptr, 108);
    ::Shell_NotifyIconW(NIM_ADD, &nid);
    ASSERT_TRUE(Eventually([&] { return ::IsNotifyIconShown(owner, 1); }, 10s));
    const auto panelRect = desktop->Geometry(*panel);
    ASSERT_TRUE(panelRect);
    // trayer docks the only icon at the panel's right end, as wide as the panel is high.
    const POINT icon{panelRect->right - 16, (panelRect->top + panelRect->bottom) / 2};
    ASSERT_TRUE(Eventually(
        [&] {
            if (menu == nullptr) {
                ChildProcess::Run({"xdotool", "mousemove", std::to_string(icon.x),
                                   std::to_string(icon.y), "click", "3"},
                                  5s, {xvfb.Environment()});
            }
            return menu != nullptr && desktop->FindWindow("Menu", 100ms).has_value();
        },
        10s))
        << "a right click on the icon opened no menu";
    const HWND menuWindow = menu->GetHWND();
    owner.m_messages.clear();
    // The pointer is on the icon already (where a "mousemove --sync" would wait for good).
    ChildProcess::Run({"xdotool", "click", "1"}, 5s, {xvfb.Environment()});
    EXPECT_TRUE(Eventually([&] { return !::IsWindow(menuWindow); }))
        << "the menu stayed open through a click on the icon";
    Pump();
    EXPECT_TRUE(owner.m_messages.empty()) << "the closing click reached the icon too";
    ::Shell_NotifyIconW(NIM_DELETE, &nid);
    if (::IsWindow(menuWindow)) {
        ::DestroyWindow(menuWindow);
    }
    tray->Stop();
}

INSTANTIATE_TEST_SUITE_P(Desktops, ToolkitOnX,
                         ::testing::Values(DesktopCase{"NoWindowManager", false},
                                           DesktopCase{"Openbox", true}),
                         [](const auto& param) { return std::string(param.param.name); });

// The test's own manager needs a display without another.
INSTANTIATE_TEST_SUITE_P(Desktops, ToolkitUnderASlowManager,
                         ::testing::Values(DesktopCase{"NoWindowManager", false}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace zeltest
