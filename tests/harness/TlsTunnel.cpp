/*
 * Puts a TLS endpoint in front of a plain loopback port by running stunnel as a child. Start finds
 * the program and picks a port; Launch writes a configuration for that port, starts the child and
 * waits for it to listen.
 */
#include "TlsTunnel.h"

#include <iostream>

namespace zeltest {

namespace {

constexpr int kPortAttempts = 3;

} // namespace

std::unique_ptr<TlsTunnel> TlsTunnel::Start(const CertificateFiles& certificate, int target) {
    std::string program = FindProgram("stunnel4");
    if (program.empty()) {
        program = FindProgram("stunnel");
    }
    // An empty certificate path is what TestCertificates::Issue returns on failure, so its result
    // can be passed on unchecked and ends here.
    if (program.empty() || certificate.cert.empty()) {
        std::cerr << "zeltest: stunnel4 or the certificate is missing\n";
        return nullptr;
    }
    auto tunnel = std::unique_ptr<TlsTunnel>(new TlsTunnel());
    // Another process may take the port between the pick and stunnel's bind, so each of the three
    // tries uses a new one.
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        tunnel->m_port = FreeTcpPort();
        if (tunnel->Launch(program, certificate, target)) {
            return tunnel;
        }
    }
    std::cerr << "zeltest: stunnel did not become ready:\n" << tunnel->Log() << "\n";
    return nullptr;
}

TlsTunnel::~TlsTunnel() {
    Stop();
}

// Uses m_port, which must be set before the call. Each attempt writes the same configuration path
// again. The empty pid setting makes stunnel create no pid file, and with no client option in the
// section it takes the server side of TLS.
bool TlsTunnel::Launch(const std::string& program, const CertificateFiles& certificate,
                       int target) {
    // In the foreground, so the harness owns the process and its whole lifetime.
    const std::string config = "foreground = yes\n"
                               "pid =\n"
                               "debug = 5\n"
                               "[tunnel]\n"
                               "accept = 127.0.0.1:" +
                               std::to_string(m_port) +
                               "\n"
                               "connect = 127.0.0.1:" +
                               std::to_string(target) + "\ncert = " + certificate.cert +
                               "\nkey = " + certificate.key + "\n";
    const std::string configPath = m_dir.File("stunnel.conf");
    if (!WriteTextFile(configPath, config)) {
        return false;
    }
    m_process = ChildProcess::Start({program, configPath}, {}, m_dir.File("stunnel.log"));
    return m_process && m_process->AwaitListening({m_port});
}

void TlsTunnel::Stop() {
    if (m_process) {
        m_process->Stop();
    }
}

} // namespace zeltest
