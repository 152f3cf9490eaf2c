#pragma once

// Why a TLS server's certificate is not trusted, in words a presenter can pass on: the
// publication's TLS layer only says that the connection failed. Asked after a failed
// connection, so a good server costs no second handshake.

#include <string>

namespace rtmpcastrel {

class CTlsCheck {
public:
    // Trusts the system's store and `caFile` (PEM, "" for none), as the connection does.
    explicit CTlsCheck(std::string caFile) : m_caFile(std::move(caFile)) {}

    // One handshake with host:port within `timeoutMs` (at most 5000). "" when the certificate
    // is trusted for that host or no TLS answer came in time (the failure lies elsewhere);
    // otherwise the reason ("certificate has expired", "self-signed certificate", ...).
    std::string Refusal(const std::string& host, int port, int timeoutMs) const;

private:
    std::string m_caFile;
};

} // namespace rtmpcastrel
