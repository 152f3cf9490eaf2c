// The desktop's window list on a real X server without a window manager (the root window's
// mapped children); titles from _NET_WM_NAME or WM_NAME. The window manager's client list is
// what the end-to-end window share case under openbox lists.

#include "PeerHarness.h"
#include "XcbAtom.h"
#include "platform/CXcbDesktopWindowList.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace zeltest {
namespace {

using namespace std::chrono_literals;

// Top-level windows made on our own connection, the way programs name them.
class TestWindows {
public:
    // The window list under test opens the display separately, so requests made here have no order
    // relative to its queries unless Sync() is called.
    explicit TestWindows(const std::string& display)
        : m_connection(xcb_connect(display.c_str(), nullptr)) {
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    }
    ~TestWindows() { xcb_disconnect(m_connection); }
    TestWindows(const TestWindows&) = delete;
    TestWindows& operator=(const TestWindows&) = delete;

    bool Ok() const { return xcb_connection_has_error(m_connection) == 0; }

    // Makes a 200x100 top-level window, with an empty name meaning that its property is not set at
    // all. Returns only after the server has handled everything, so a list taken next sees the
    // window in its final state.
    xcb_window_t Make(const std::string& netWmName, const std::string& wmName, bool mapped) {
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_screen->root, 10, 10, 200,
                          100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0, nullptr);
        // Properties go on before mapping, so the window never appears without its title.
        if (!netWmName.empty()) {
            SetText(window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), netWmName);
        }
        if (!wmName.empty()) {
            SetText(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, wmName);
        }
        if (mapped) {
            xcb_map_window(m_connection, window);
        }
        Sync();
        return window;
    }

    // A 32-bit property of `type` (a CARDINAL, ATOM, WINDOW or WM_STATE list).
    void SetWords(xcb_window_t window, const char* property, xcb_atom_t type,
                  const std::vector<uint32_t>& words) {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, Atom(property), type, 32,
                            static_cast<uint32_t>(words.size()), words.data());
        Sync();
    }
    xcb_window_t Root() const { return m_screen->root; }

    xcb_atom_t Atom(const char* name) { return InternAtom(m_connection, name); }
    void SetText(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                 const std::string& text) {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                            static_cast<uint32_t>(text.size()), text.data());
    }
    // A round trip: the server has done everything asked before it.
    void Sync() {
        std::free(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t* m_connection;
    xcb_screen_t* m_screen = nullptr;
};

class DesktopWindowList : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh server for each test has no windows but the test's own, so exact counts hold.
        xvfb = XvfbServer::Start(800, 600);
        ASSERT_TRUE(xvfb);
        // The window list takes no display argument and finds the server through this variable.
        setenv("DISPLAY", xvfb->Display().c_str(), 1);
    }

    // Title by window, as the service lists them now.
    static std::map<xcb_window_t, std::string> Listed() {
        std::map<xcb_window_t, std::string> listed;
        // A new list object for each call, so nothing is remembered from an earlier one.
        for (const DesktopWindow& window : CXcbDesktopWindowList().VisibleTopLevelWindows()) {
            listed[static_cast<xcb_window_t>(window.id)] = window.title;
        }
        return listed;
    }

    std::unique_ptr<XvfbServer> xvfb;
};

TEST_F(DesktopWindowList, MappedWindowsWithTheirTitles) {
    TestWindows windows(xvfb->Display());
    ASSERT_TRUE(windows.Ok());
    // Both names are set: _NET_WM_NAME must win over WM_NAME.
    const xcb_window_t utf8 = windows.Make("直播 Ω", "fallback", true);
    // WM_NAME of type STRING is Latin-1: the single byte E9 must come back as UTF-8 "é".
    const xcb_window_t latin1 = windows.Make("", "caf\xe9", true);
    const xcb_window_t untitled = windows.Make("", "", true);
    const xcb_window_t hidden = windows.Make("hidden", "", false);
    std::map<xcb_window_t, std::string> listed = Listed();
    // Checked before the lookups below, because operator[] on a map adds a missing key.
    EXPECT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[utf8], "直播 Ω");
    EXPECT_EQ(listed[latin1], "café");
    EXPECT_EQ(listed[untitled], "");
    // count() adds nothing, unlike operator[].
    EXPECT_EQ(listed.count(hidden), 0u);
}

// The program's own windows (its frame, menus, helpers) and the desktop's panels are nothing
// to share; under a window manager a minimised window still is.
TEST_F(DesktopWindowList, LeavesOutOwnWindowsAndPanelsAndKeepsMinimisedOnes) {
    TestWindows windows(xvfb->Display());
    ASSERT_TRUE(windows.Ok());
    const xcb_window_t own = windows.Make("CaptureDlg", "", true);
    windows.SetWords(own, "_NET_WM_PID", XCB_ATOM_CARDINAL, {static_cast<uint32_t>(getpid())});
    const xcb_window_t other = windows.Make("editor", "", true);
    windows.SetWords(other, "_NET_WM_PID", XCB_ATOM_CARDINAL,
                     {static_cast<uint32_t>(getpid()) + 1});
    const xcb_window_t panel = windows.Make("panel", "", true);
    windows.SetWords(panel, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM,
                     {windows.Atom("_NET_WM_WINDOW_TYPE_DOCK")});
    const xcb_window_t minimised = windows.Make("minimised", "", false);
    const xcb_window_t withdrawn = windows.Make("withdrawn", "", false);
    EXPECT_EQ(Listed(), (std::map<xcb_window_t, std::string>{{other, "editor"}}));

    // A window manager lists its clients and marks the minimised one iconic (3).
    windows.SetWords(minimised, "WM_STATE", windows.Atom("WM_STATE"), {3, 0});
    windows.SetWords(withdrawn, "WM_STATE", windows.Atom("WM_STATE"), {0, 0});
    windows.SetWords(windows.Root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW,
                     {own, other, panel, minimised, withdrawn});
    EXPECT_EQ(Listed(),
              (std::map<xcb_window_t, std::string>{{other, "editor"}, {minimised, "minimised"}}));
}

TEST(DesktopWindowListWithoutDisplay, IsEmpty) {
    const char* display = std::getenv("DISPLAY");
    // Copied, since setenv may invalidate the pointer getenv returned.
    const std::string saved = display != nullptr ? display : "";
    // A display number with no server behind it: the connection fails, and the result must be an
    // empty list rather than an error.
    setenv("DISPLAY", ":987654", 1);
    EXPECT_TRUE(CXcbDesktopWindowList().VisibleTopLevelWindows().empty());
    // The environment is shared by the whole test process, so it is put back for later tests; an
    // empty value is treated like an unset one.
    if (saved.empty()) {
        unsetenv("DISPLAY");
    } else {
        setenv("DISPLAY", saved.c_str(), 1);
    }
}

} // namespace
} // namespace zeltest
