#pragma once

#include <string>
#include <vector>

struct _XDisplay; // Xlib's Display, whose macros stay out of the tests

namespace zeltest {

// Every top-level window an X display maps from the watch's start on, however briefly: the
// root's substructure events, read over a connection of its own. Without a window manager a
// top-level window is a child of the root, so its own map is seen.
class XMapWatch {
public:
    explicit XMapWatch(const std::string& display);
    ~XMapWatch();
    XMapWatch(const XMapWatch&) = delete;
    XMapWatch& operator=(const XMapWatch&) = delete;

    bool Watching() const { return m_display != nullptr; }
    // The titles of the windows mapped so far, in order ("" for an untitled one).
    std::vector<std::string> MappedTitles();

private:
    _XDisplay* m_display = nullptr;
    std::vector<std::string> m_titles;
};

} // namespace zeltest
