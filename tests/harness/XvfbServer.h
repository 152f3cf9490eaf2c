#pragma once

#include "ChildProcess.h"
#include "TempDir.h"

#include <memory>
#include <string>

namespace zeltest {

// A private X server (Xvfb, no TCP listener, 24-bit screen 0) on a display number the
// server picks itself (-displayfd), so parallel tests never race for one.
class XvfbServer {
public:
    static std::unique_ptr<XvfbServer> Start(int width = 1920, int height = 1080);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", the value for DISPLAY.
    const std::string& Display() const { return m_display; }
    // "DISPLAY=:N", ready for ChildProcess environments.
    std::string Environment() const { return "DISPLAY=" + m_display; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    pid_t Pid() const { return m_process ? m_process->Pid() : -1; }
    bool Running() { return m_process && m_process->Running(); }
    void Stop();
    std::string Log() const;

private:
    XvfbServer() = default;

    TempDir m_dir{"zelxvfb"};
    std::unique_ptr<ChildProcess> m_process;
    std::string m_display;
    int m_width = 0;
    int m_height = 0;
};

} // namespace zeltest
