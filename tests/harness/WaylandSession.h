#pragma once

#include "ChildProcess.h"
#include "TempDir.h"

#include <memory>
#include <string>
#include <vector>

namespace zeltest {

// A private headless Wayland session (wayland/wayland-session.sh): sway, PipeWire, the
// screen-cast portal with the test backend, and a window redrawing `picture` (an ffmpeg
// lavfi graph) over the whole 1280x720 output. sway refuses root: Start returns nullptr
// with the reason when run as root. A program that uses the portal runs as this user too.
class WaylandSession {
public:
    struct Options {
        std::string picture = "color=c=0x3060c0:s=1280x720:rate=30";
        // A program the backend asks for the output (prints "HEADLESS-1", or exits non-zero
        // to refuse); empty: the backend grants HEADLESS-1 without asking.
        std::string chooser;
        // A screen-cast backend offering one window (zel-window-cast) instead of the wlr
        // backend and its monitor; empty: the wlr backend.
        std::string windowCast;
        // A StatusNotifierWatcher on the session's bus (tray/status-notifier-watcher.py).
        bool trayWatcher = false;
    };
    static std::unique_ptr<WaylandSession> Start(const Options& options);
    static std::unique_ptr<WaylandSession> Start() { return Start(Options{}); }
    ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    // "NAME=value" entries for a program in the session (WAYLAND_DISPLAY, the bus, ...).
    const std::vector<std::string>& Environment() const { return m_environment; }
    // The session's private folder (its logs, a place for a test's own files).
    const TempDir& Dir() const { return m_dir; }
    void Stop();
    // The logs of every peer in the session.
    std::string Log() const;

private:
    WaylandSession() = default;

    TempDir m_dir{"zelwl"};
    std::unique_ptr<ChildProcess> m_process;
    std::vector<std::string> m_environment;
};

// Where wayland-session.sh is: ZEL_WAYLAND_SESSION when set, else the source tree's.
std::string WaylandSessionScript();

} // namespace zeltest
