#pragma once

#include <string>

namespace zeltest {

// The files of one server certificate: the certificate (PEM) and its private key (PEM, 0600).
struct CertificateFiles {
    std::string cert;
    std::string key;
};

// A test certificate authority made on the spot (OpenSSL), and server certificates issued by
// it or signed by themselves, for TLS peers on loopback. Files go into `folder`.
class TestCertificates {
public:
    explicit TestCertificates(std::string folder);
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // False when the authority could not be made.
    bool Ok() const { return !m_caFile.empty(); }
    // The authority's certificate, for a client's CA file setting.
    const std::string& CaFile() const { return m_caFile; }

    struct Request {
        std::string name;            // file names: name.crt, name.key
        std::string host;            // the subject alternative name: an IP address or DNS name
        long validFromSeconds = -60; // relative to now
        long validToSeconds = 3600;  // relative to now: negative makes an expired certificate
        bool selfSigned = false;     // signed by its own key instead of the authority's
    };
    // Empty paths when it could not be made.
    CertificateFiles Issue(const Request& request);

private:
    struct Authority;
    std::string m_folder;
    std::string m_caFile;
    Authority* m_authority = nullptr;
};

} // namespace zeltest
