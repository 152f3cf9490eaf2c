#pragma once

#include "ChildProcess.h"
#include "TempDir.h"
#include "TestCertificates.h"

#include <memory>
#include <string>

namespace zeltest {

// stunnel4 on 127.0.0.1 in front of a plain TCP peer: it accepts TLS with the given
// certificate on a port of its own and forwards the plain bytes to 127.0.0.1:`target`.
class TlsTunnel {
public:
    // nullptr when stunnel is missing or does not become ready (its log on stderr).
    static std::unique_ptr<TlsTunnel> Start(const CertificateFiles& certificate, int target);
    ~TlsTunnel();
    TlsTunnel(const TlsTunnel&) = delete;
    TlsTunnel& operator=(const TlsTunnel&) = delete;

    int Port() const { return m_port; }
    pid_t Pid() const { return m_process ? m_process->Pid() : -1; }
    void Stop();
    std::string Log() const { return ReadTextFile(m_dir.File("stunnel.log")); }

private:
    TlsTunnel() = default;
    bool Launch(const std::string& program, const CertificateFiles& certificate, int target);

    TempDir m_dir{"zeltls"};
    std::unique_ptr<ChildProcess> m_process;
    int m_port = -1;
};

} // namespace zeltest
