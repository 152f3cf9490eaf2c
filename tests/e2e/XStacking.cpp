/*
 * Lists the titles of an X display's viewable top-level windows in stacking order and compares two
 * titles in such a list. StackedTitles opens a connection of its own for each call and has
 * TitleWithin search each window's subtree for a name. StackedAbove sees just the list it is
 * given, so its answer holds for the moment that list was taken.
 */
#include "XStacking.h"

#include "X11Title.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>

namespace zeltest {
namespace {

// The window's own title, else the first title found inside it (a manager's frame).
std::string TitleWithin(Display* display, Window window, int depth) {
    std::string title = X11WindowTitle(display, window);
    // `depth` counts the levels still to be searched below this window; at 0 its own title is the
    // last word, even when empty.
    if (!title.empty() || depth == 0) {
        return title;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return "";
    }
    // Depth first: a title found anywhere under one child ends the loop before its next sibling is
    // asked.
    for (unsigned int i = 0; i < count && title.empty(); ++i) {
        title = TitleWithin(display, children[i], depth - 1);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return title;
}

} // namespace

std::vector<std::string> StackedTitles(const std::string& name) {
    std::vector<std::string> titles;
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) {
        return titles;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // XQueryTree answers the children in stacking order, bottom first.
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            // The attributes are filled in only when the call succeeds, so map_state must be read
            // after that test.
            if (XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable) {
                std::string title = TitleWithin(display, children[i], 3);
                if (!title.empty()) {
                    titles.push_back(std::move(title));
                }
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    XCloseDisplay(display);
    return titles;
}

bool StackedAbove(const std::vector<std::string>& titles, const std::string& upper,
                  const std::string& lower) {
    // Searching from the end makes the smaller distance the higher window: in {"A", "B", "C"}, "C"
    // is at 0 and "A" at 2, so "C" is above "A". Of several windows with one title the topmost
    // counts, and a title is never above itself.
    const auto up = std::find(titles.rbegin(), titles.rend(), upper);
    const auto low = std::find(titles.rbegin(), titles.rend(), lower);
    return up != titles.rend() && low != titles.rend() && up < low;
}

} // namespace zeltest
