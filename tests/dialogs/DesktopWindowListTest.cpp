// The desktop's window list on a real X server without a window manager (the root window's
// mapped children); titles from _NET_WM_NAME or WM_NAME. The window manager's client list is
// what the end-to-end window share case under openbox lists.

#include "PeerHarness.h"
#include "platform/CXcbDesktopWindowList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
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

private:
    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        // A failed request gives no reply; the atom is then XCB_ATOM_NONE.
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        // XCB replies are allocated with malloc and belong to the caller.
        std::free(reply);
        return atom;
    }
    void SetText(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                 const std::string& text) {
        // Format 8 means the length counts bytes, so UTF-8 and Latin-1 texts pass through
        // unchanged.
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                            static_cast<uint32_t>(text.size()), text.data());
    }
    // A round trip: the server has done everything asked before it.
    void Sync() {
        // The reply's content does not matter, only that it arrived; it also flushes the requests
        // still buffered on this side.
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
