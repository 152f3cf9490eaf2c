/*
 * Starts a shell script that brings up a headless Wayland session, and collects the environment a
 * program needs to join it. Options travel to the script as arguments and variables; the answer
 * comes back as session.env in the private folder, whose appearance is the sign of readiness.
 * Start reads that file once, so the entries stay the same for the object's life.
 */
#include "WaylandSession.h"

#include "PeerUtil.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace zeltest {

namespace {

// Session start is about 1 s here; a loaded 2-core machine gets more.
constexpr std::chrono::seconds kSessionTimeout(30);

} // namespace

std::string WaylandSessionScript() {
    // A variable that is set but empty counts as unset.
    if (const char* script = std::getenv("ZEL_WAYLAND_SESSION"); script && *script) {
        return script;
    }
    return std::string(ZEL_SOURCE_DIR) + "/tests/harness/wayland/wayland-session.sh";
}

std::unique_ptr<WaylandSession> WaylandSession::Start(const Options& options) {
    if (geteuid() == 0) {
        std::fprintf(stderr, "WaylandSession: sway refuses root; run as a user "
                             "(scripts/test_wayland.sh does)\n");
        return nullptr;
    }
    std::unique_ptr<WaylandSession> session(new WaylandSession());
    const std::string& dir = session->m_dir.Path();
    // HOME points into the private folder, so programs that look there for settings do not find
    // the user's own.
    std::vector<std::string> env = {"HOME=" + dir};
    if (!options.chooser.empty()) {
        env.push_back("ZEL_WL_CHOOSER=" + options.chooser);
    }
    if (!options.windowCast.empty()) {
        env.push_back("ZEL_WL_WINDOW_CAST=" + options.windowCast);
    }
    if (options.trayWatcher) {
        env.push_back("ZEL_WL_TRAY=1");
    }
    session->m_process = ChildProcess::Start(
        {"bash", WaylandSessionScript(), dir, options.picture}, env, dir + "/session.log");
    const std::string envFile = dir + "/session.env";
    // The wait also ends when the script exits, so a failed start is reported without using up the
    // 30 seconds.
    const bool ready = session->m_process && WaitUntil(
        [&] { return access(envFile.c_str(), R_OK) == 0 || !session->m_process->Running(); },
        kSessionTimeout);
    // A finished wait may only mean that the script died, so the file is checked again.
    if (!ready || access(envFile.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "WaylandSession: the session did not start\n%s\n",
                     session->Log().c_str());
        return nullptr;
    }
    // Each non-empty line is taken whole as one "NAME=value" entry, with no unquoting.
    std::istringstream lines(ReadTextFile(envFile));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            session->m_environment.push_back(line);
        }
    }
    // No X server in this session: a program must not find the machine's.
    session->m_environment.push_back("DISPLAY=");
    return session;
}

WaylandSession::~WaylandSession() {
    Stop();
}

void WaylandSession::Stop() {
    if (m_process) {
        m_process->Stop();
    }
}

std::string WaylandSession::Log() const {
    // The process object is kept after Stop, so the script's own output can still be read then;
    // without a process only the named logs are gathered.
    std::string log = m_process ? m_process->Log() : "";
    for (const char* name : {"sway.log", "pipewire.log", "portal.log", "portal-wlr.log",
                             "window-cast.log", "redraw.log"}) {
        log += std::string("--- ") + name + "\n" + ReadTextFile(m_dir.File(name));
    }
    return log;
}

} // namespace zeltest
