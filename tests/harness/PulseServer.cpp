/*
 * Runs a private PulseAudio daemon and gives it a fake microphone and a fake sound output. Start
 * launches the daemon, waits until pactl gets an answer, and only then loads the devices, which
 * are set up through pactl as well. Environment is the shared link: the daemon, pactl and paplay
 * are all started with it, so they agree on socket, home and runtime folder. If a step fails,
 * Start prints the log and returns nullptr.
 */
#include "PulseServer.h"

#include <filesystem>
#include <iostream>
#include <sys/stat.h>

namespace zeltest {

std::unique_ptr<PulseServer> PulseServer::Start() {
    auto server = std::unique_ptr<PulseServer>(new PulseServer());
    if (server->m_dir.Path().empty()) {
        std::cerr << "zeltest: pulseaudio: no private folder\n";
        return nullptr;
    }
    if (!server->Launch()) {
        std::cerr << "zeltest: pulseaudio did not become ready:\n" << server->Log() << "\n";
        return nullptr;
    }
    if (!server->LoadDevices()) {
        std::cerr << "zeltest: pulseaudio devices could not be set up:\n" << server->Log() << "\n";
        return nullptr;
    }
    return server;
}

PulseServer::~PulseServer() {
    Stop();
}

std::string PulseServer::ServerAddress() const {
    return "unix:" + m_dir.File("native");
}

std::vector<std::string> PulseServer::Environment() const {
    return {"PULSE_SERVER=" + ServerAddress(), "HOME=" + m_dir.File("home"),
            "XDG_RUNTIME_DIR=" + m_dir.File("runtime")};
}

bool PulseServer::Launch() {
    std::error_code error;
    // Environment names these two folders, so they are made before the daemon starts. The mode is
    // set separately because create_directories leaves it to the umask.
    for (const char* sub : {"home", "runtime"}) {
        std::filesystem::create_directories(m_dir.File(sub), error);
        chmod(m_dir.File(sub).c_str(), 0700);
    }
    // No configuration scripts (-n): only the protocol module, on our socket, without a
    // cookie; no realtime or dbus helpers, which a test machine does not have.
    m_process = ChildProcess::Start(
        {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
         "--use-pid-file=no", "--realtime=no", "--high-priority=no", "--log-target=stderr",
         "--load=module-native-protocol-unix auth-anonymous=1 socket=" + m_dir.File("native")},
        Environment(), m_dir.File("pulseaudio.log"));
    if (!m_process) {
        return false;
    }
    // The wait also ends when the daemon dies, so that a failed start does not use up the whole
    // timeout. That makes `ready` true for a dead daemon too, hence the second look at Running. A
    // pactl call has its own limit of 3 seconds, so the last one may run past the deadline.
    const bool ready = WaitUntil(
        [this] { return !m_process->Running() || Pactl({"info"}).exitCode == 0; }, kReadyTimeout);
    return ready && m_process->Running();
}

bool PulseServer::LoadDevices() const {
    // The order matters: the remapped source needs the monitor of zel_mic_sink, and a default can
    // only name a device that exists. The inner quotes keep the microphone's description, which
    // has spaces, together as one value.
    const std::vector<std::vector<std::string>> steps = {
        {"load-module", "module-null-sink", "sink_name=zel_mic_sink",
         "sink_properties=device.description=zel_mic_sink"},
        {"load-module", "module-null-sink", "sink_name=zel_out",
         "sink_properties=device.description=zel_out"},
        {"load-module", "module-remap-source", "master=zel_mic_sink.monitor", "source_name=zel_mic",
         "source_properties='device.description=\"Zel Test Microphone\"'"},
        {"set-default-sink", "zel_out"},
        {"set-default-source", "zel_mic"},
    };
    // The first failure ends the setup, since later steps build on earlier ones. Each step has at
    // least two words, which the message below relies on.
    for (const auto& step : steps) {
        const RunResult done = Pactl(step);
        if (done.exitCode != 0) {
            std::cerr << "zeltest: pactl " << step[0] << " " << step[1]
                      << " failed: " << done.output << "\n";
            return false;
        }
    }
    return true;
}

RunResult PulseServer::Pactl(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return ChildProcess::Run(argv, std::chrono::milliseconds(3000), Environment());
}

std::unique_ptr<ChildProcess> PulseServer::Play(const std::string& wavPath,
                                                const std::string& sinkName) const {
    return ChildProcess::Start({"paplay", "-d", sinkName, wavPath}, Environment(),
                               m_dir.File("paplay.log"));
}

void PulseServer::Stop() {
    if (m_process) {
        m_process->Stop();
    }
}

std::string PulseServer::Log() const {
    return ReadTextFile(m_dir.File("pulseaudio.log"));
}

} // namespace zeltest
