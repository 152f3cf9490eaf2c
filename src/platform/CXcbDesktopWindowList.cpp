#include "platform/CXcbDesktopWindowList.h"

#include "platform/XcbScreen.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// The xcb library allocates replies with malloc, so they are released with free and not with
// delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    // The 1 means "only if it exists": a name that nobody has interned gives XCB_ATOM_NONE, for
    // which Property returns empty without asking the server.
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// A property's bytes and type; empty when absent.
std::string Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                     xcb_atom_t* type) {
    if (property == XCB_ATOM_NONE) {
        return {};
    }
    // The length limit counts 4-byte units, so 1 << 16 reads at most 262144 bytes and a longer
    // property is cut there.
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
        nullptr));
    if (reply == nullptr) {
        return {};
    }
    if (type != nullptr) {
        *type = reply->type;
    }
    const int length = xcb_get_property_value_length(reply.get());
    const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return length > 0 ? std::string(value, static_cast<std::size_t>(length)) : std::string();
}

// Latin-1 bytes equal the first 256 Unicode code points, so one from 0x80 up takes two UTF-8
// bytes: 0xE9 becomes 0xC3 0xA9.
std::string Latin1ToUtf8(const std::string& latin1) {
    std::string utf8;
    for (const unsigned char c : latin1) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

class XcbSession {
public:
    XcbSession() : m_connection(xcb_connect(nullptr, &m_screenNumber)) {}
    ~XcbSession() { xcb_disconnect(m_connection); }
    XcbSession(const XcbSession&) = delete;
    XcbSession& operator=(const XcbSession&) = delete;

    bool Open() {
        const xcb_screen_t* screen = XcbScreen(m_connection, m_screenNumber);
        if (screen == nullptr) {
            return false;
        }
        m_root = screen->root;
        m_netWmName = Atom(m_connection, "_NET_WM_NAME");
        m_utf8 = Atom(m_connection, "UTF8_STRING");
        m_netWmPid = Atom(m_connection, "_NET_WM_PID");
        m_windowType = Atom(m_connection, "_NET_WM_WINDOW_TYPE");
        m_desktopTypes[0] = Atom(m_connection, "_NET_WM_WINDOW_TYPE_DOCK");
        m_desktopTypes[1] = Atom(m_connection, "_NET_WM_WINDOW_TYPE_DESKTOP");
        m_wmState = Atom(m_connection, "WM_STATE");
        return true;
    }

    // True once TopLevelWindows found a window manager's client list.
    bool Managed() const { return m_managed; }

    // A window of this very process (the program's own and its toolkit's helpers).
    bool IsOwn(xcb_window_t window) const {
        const std::string pid = Property(m_connection, window, m_netWmPid, nullptr);
        uint32_t value = 0;
        if (pid.size() != sizeof value) {
            return false;
        }
        std::memcpy(&value, pid.data(), sizeof value);
        return value == static_cast<uint32_t>(getpid());
    }

    // The desktop's own furniture: panels, docks, the desktop window.
    bool IsDesktopPart(xcb_window_t window) const {
        const std::string types = Property(m_connection, window, m_windowType, nullptr);
        for (std::size_t at = 0; at + sizeof(xcb_atom_t) <= types.size();
             at += sizeof(xcb_atom_t)) {
            xcb_atom_t type = XCB_ATOM_NONE;
            std::memcpy(&type, types.data() + at, sizeof type);
            if (type != XCB_ATOM_NONE &&
                (type == m_desktopTypes[0] || type == m_desktopTypes[1])) {
                return true;
            }
        }
        return false;
    }

    // Minimised by the window manager: WM_STATE says IconicState.
    bool IsIconic(xcb_window_t window) const {
        constexpr uint32_t kIconicState = 3;
        const std::string state = Property(m_connection, window, m_wmState, nullptr);
        uint32_t value = 0;
        if (state.size() < sizeof value) {
            return false;
        }
        std::memcpy(&value, state.data(), sizeof value);
        return value == kIconicState;
    }

    // The window manager's clients, or the root's children without one.
    std::vector<xcb_window_t> TopLevelWindows() {
        const std::string list =
            Property(m_connection, m_root, Atom(m_connection, "_NET_CLIENT_LIST"), nullptr);
        std::vector<xcb_window_t> windows(list.size() / sizeof(xcb_window_t));
        if (!windows.empty()) {
            std::memcpy(windows.data(), list.data(), windows.size() * sizeof(xcb_window_t));
            m_managed = true;
            return windows;
        }
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
        if (tree != nullptr) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
        }
        return windows;
    }

    bool IsMapped(xcb_window_t window) const {
        const Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
        // Viewable is stricter than mapped: the window's ancestors have to be mapped as well.
        return attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    std::string Title(xcb_window_t window) const {
        std::string title = Property(m_connection, window, m_netWmName, nullptr);
        if (!title.empty()) {
            return title;
        }
        xcb_atom_t type = XCB_ATOM_NONE;
        title = Property(m_connection, window, XCB_ATOM_WM_NAME, &type);
        return type == m_utf8 ? title : Latin1ToUtf8(title);
    }

private:
    int m_screenNumber = 0;
    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_netWmName = XCB_ATOM_NONE;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
    xcb_atom_t m_netWmPid = XCB_ATOM_NONE;
    xcb_atom_t m_windowType = XCB_ATOM_NONE;
    xcb_atom_t m_desktopTypes[2] = {XCB_ATOM_NONE, XCB_ATOM_NONE};
    xcb_atom_t m_wmState = XCB_ATOM_NONE;
    bool m_managed = false;
};

} // namespace

std::vector<DesktopWindow> CXcbDesktopWindowList::VisibleTopLevelWindows() const {
    XcbSession session;
    std::vector<DesktopWindow> visible;
    if (!session.Open()) {
        return visible;
    }
    for (const xcb_window_t window : session.TopLevelWindows()) {
        if (session.IsOwn(window) || session.IsDesktopPart(window)) {
            continue; // nothing a presenter shares
        }
        // A window manager unmaps the windows it minimises; they are still there to share.
        if (session.IsMapped(window) || (session.Managed() && session.IsIconic(window))) {
            visible.push_back(DesktopWindow{window, session.Title(window)});
        }
    }
    return visible;
}

const IDesktopWindowList& DisplayWindowList() {
    static const CXcbDesktopWindowList windows;
    return windows;
}
