#pragma once

#include "ChildProcess.h"
#include "TempDir.h"

#include <memory>
#include <string>
#include <vector>

namespace zeltest {

// A private PulseAudio daemon in the foreground (a child of ours), reached only through its
// own Unix socket, with a private XDG_RUNTIME_DIR and HOME. Devices:
// - null sink "zel_mic_sink", whose monitor is remapped to the source "zel_mic"
//   ("Zel Test Microphone", the default source): what is played into the sink is heard on
//   the microphone;
// - null sink "zel_out", the default sink, standing for the desktop's sound output.
class PulseServer {
public:
    static std::unique_ptr<PulseServer> Start();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // "unix:/.../native", the value for PULSE_SERVER.
    std::string ServerAddress() const;
    // PULSE_SERVER plus a private HOME and XDG_RUNTIME_DIR, for clients started as children.
    std::vector<std::string> Environment() const;
    std::string MicSource() const { return "zel_mic"; }
    std::string MicSink() const { return "zel_mic_sink"; }
    std::string OutputSink() const { return "zel_out"; }
    // Plays a sound file into `sinkName` (paplay); the player stops when the result dies.
    std::unique_ptr<ChildProcess> Play(const std::string& wavPath,
                                       const std::string& sinkName) const;
    // Runs pactl with `args` against this server.
    RunResult Pactl(const std::vector<std::string>& args) const;

    pid_t Pid() const { return m_process ? m_process->Pid() : -1; }
    bool Running() { return m_process && m_process->Running(); }
    void Stop();
    std::string Log() const;

private:
    PulseServer() = default;
    bool Launch();
    bool LoadDevices() const;

    TempDir m_dir{"zelpa"};
    std::unique_ptr<ChildProcess> m_process;
};

} // namespace zeltest
