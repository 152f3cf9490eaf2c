/*
 * Runs srt-live-transmit as a child that listens on a loopback UDP port and appends what it
 * receives to a file. Start chooses the port and Launch makes one attempt on it, succeeding only
 * if the port is bound and the process still lives.
 */
#include "SrtListener.h"

#include <iostream>

namespace zeltest {

namespace {

constexpr int kPortAttempts = 3;

} // namespace

std::unique_ptr<SrtListener> SrtListener::Start(const std::string& passphrase, int port) {
    const std::string program = FindProgram("srt-live-transmit");
    if (program.empty()) {
        std::cerr << "zeltest: srt-live-transmit is missing (Debian package srt-tools)\n";
        return nullptr;
    }
    auto listener = std::unique_ptr<SrtListener>(new SrtListener());
    // A free port can be taken by another process before the child binds it, so port 0 gets up to
    // three tries, each with a newly picked number. A caller's own port, say 9000, gets one.
    for (int attempt = 0; attempt < (port ? 1 : kPortAttempts); ++attempt) {
        listener->m_port = port ? port : FreeUdpPort();
        if (listener->Launch(program, passphrase)) {
            return listener;
        }
    }
    std::cerr << "zeltest: srt-live-transmit did not bind its port:\n" << listener->Log() << "\n";
    return nullptr;
}

SrtListener::~SrtListener() {
    Stop();
}

bool SrtListener::Launch(const std::string& program, const std::string& passphrase) {
    std::string source = "srt://127.0.0.1:" + std::to_string(m_port) + "?mode=listener";
    if (!passphrase.empty()) {
        source += "&passphrase=" + passphrase;
    }
    // "file://con" is its standard output: the shell sends that to the file, its own
    // diagnostics to the log.
    const std::string command = "exec \"$0\" -q \"$1\" file://con >> \"$2\"";
    // exec replaces the shell, so Pid and Stop act on srt-live-transmit itself. The program, URL
    // and file arrive as $0, $1 and $2, which keeps the shell from reading the & in the URL as an
    // operator.
    m_process = ChildProcess::Start({"sh", "-c", command, program, source, Output()}, {},
                                    m_dir.File("srt.log"));
    return m_process &&
           WaitUntil([this] { return UdpPortBound(m_port) || !m_process->Running(); },
                     kReadyTimeout) &&
           m_process->Running();
}

void SrtListener::Stop() {
    if (m_process) {
        m_process->Stop();
    }
}

} // namespace zeltest
