/*
 * Looks for a window by title among the root window's direct children, and sends a window a close
 * request. Each call uses its own display connection, opened through one helper that first
 * installs the quiet error handler and closed when the owning pointer leaves scope.
 */
#include "X11Windows.h"

#include "X11Title.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <memory>

namespace {

// Windows come and go while the test looks (the program is starting or ending): a request on
// a window that just went away is no failure of the test.
int IgnoreXErrors(Display* /*display*/, XErrorEvent* /*error*/) {
    return 0;
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr Open(const std::string& name) {
    // Xlib's default handler ends the process on a protocol error. The replacement is
    // process-wide, so it must be in place before the first request.
    XSetErrorHandler(&IgnoreXErrors);
    return DisplayPtr(XOpenDisplay(name.c_str()));
}

} // namespace

std::optional<X11WindowInfo> FindViewableWindow(const std::string& displayName,
                                                const std::string& title) {
    DisplayPtr display = Open(displayName);
    if (!display) {
        return std::nullopt;
    }
    Window root = DefaultRootWindow(display.get());
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display.get(), root, &rootReturn, &parent, &children, &count)) {
        return std::nullopt;
    }
    std::optional<X11WindowInfo> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        // A child that vanished since XQueryTree makes this return 0, and the search goes on with
        // the next one.
        if (XGetWindowAttributes(display.get(), children[i], &attributes) &&
            attributes.map_state == IsViewable &&
            X11WindowTitle(display.get(), children[i]) == title) {
            // The parent is the root window, so x and y are screen coordinates.
            found = X11WindowInfo{children[i], attributes.x, attributes.y, attributes.width,
                                  attributes.height};
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

bool SendDeleteWindow(const std::string& displayName, std::uint64_t window) {
    DisplayPtr display = Open(displayName);
    if (!display) {
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // Nonzero means only that the request could be encoded, not that the window still exists or
    // will close.
    const bool sent =
        XSendEvent(display.get(), static_cast<Window>(window), False, NoEventMask, &event) != 0;
    XFlush(display.get());
    return sent;
}
