/*
 * Builds a certificate authority with OpenSSL and issues server certificates from it as PEM files.
 * The constructor makes and signs the authority, writes its certificate and only then stores it,
 * so Issue returns empty paths whenever an earlier step failed. The authority's private key stays
 * in memory and is never written to the folder.
 */
#include "TestCertificates.h"

#include <arpa/inet.h>
#include <cstdio>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

namespace zeltest {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

KeyPtr NewKey() {
    return KeyPtr(EVP_EC_gen("P-256"));
}

// The context gives the extension parser both certificates: "hash", for one, is computed from the
// subject's public key, which must be set by then. X509_add_ext stores a copy, so the extension
// made here is freed whether or not adding worked.
bool AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension == nullptr) {
        return false;
    }
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// The buffer holds the larger IPv6 form of 16 bytes; only whether the text parses matters, and the
// bytes are dropped.
bool IsAddress(const std::string& host) {
    unsigned char bytes[16];
    return inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
           inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

// A certificate for `subject`'s key; `issuer` null makes it sign itself.
CertPtr NewCertificate(const std::string& commonName, EVP_PKEY* subject, X509* issuer, long from,
                       long to, long serial) {
    CertPtr cert(X509_new());
    if (!cert) {
        return nullptr;
    }
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Both limits are offsets in seconds from now: -60 and 86400 give a certificate valid from a
    // minute ago until a day ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), from);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), to);
    X509_set_pubkey(cert.get(), subject);
    // This points into the certificate, which keeps ownership: the entry added below changes the
    // certificate directly, and a self-signed one then copies the finished name as its issuer.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    return cert;
}

// Writes one object per file: the certificate if there is one, otherwise the key, unencrypted.
bool WritePem(const std::string& path, X509* cert, EVP_PKEY* key) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    // The mode is narrowed while the file is still empty, before key bytes go in.
    if (key != nullptr) {
        chmod(path.c_str(), 0600);
    }
    const bool written =
        cert ? PEM_write_X509(file, cert) == 1
             : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // Closing comes first so that it happens even after a failed write, and an error in flushing
    // the last bytes counts as failure too.
    return std::fclose(file) == 0 && written;
}

} // namespace

// The authority's own certificate takes serial 1, so issued ones start at 2; self-signed ones use
// up numbers from the same counter.
struct TestCertificates::Authority {
    KeyPtr key;
    CertPtr cert;
    long serial = 1;
};

TestCertificates::TestCertificates(std::string folder) : m_folder(std::move(folder)) {
    auto authority = std::make_unique<Authority>();
    authority->key = NewKey();
    if (!authority->key) {
        return;
    }
    authority->cert = NewCertificate("Zelcast Test CA", authority->key.get(), nullptr, -60, 86400,
                                     authority->serial++);
    X509* ca = authority->cert.get();
    // The signature covers the extensions, so all of them must be in place before X509_sign, which
    // returns 0 on failure.
    if (!ca || !AddExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE") ||
        !AddExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !AddExtension(ca, ca, NID_subject_key_identifier, "hash") ||
        X509_sign(ca, authority->key.get(), EVP_sha256()) == 0) {
        return;
    }
    const std::string path = m_folder + "/ca.crt";
    if (!WritePem(path, ca, nullptr)) {
        return;
    }
    m_caFile = path;
    m_authority = authority.release();
}

TestCertificates::~TestCertificates() {
    // The type is complete only in this source file, so the raw pointer has to be deleted here.
    delete m_authority;
}

CertificateFiles TestCertificates::Issue(const Request& request) {
    if (m_authority == nullptr) {
        return {};
    }
    KeyPtr key = NewKey();
    if (!key) {
        return {};
    }
    // A self-signed request has no issuer and signs with its new key; the name, the extensions and
    // the signature below all follow from this pair.
    X509* issuer = request.selfSigned ? nullptr : m_authority->cert.get();
    EVP_PKEY* issuerKey = request.selfSigned ? key.get() : m_authority->key.get();
    CertPtr cert = NewCertificate(request.host, key.get(), issuer, request.validFromSeconds,
                                  request.validToSeconds, m_authority->serial++);
    const std::string altName = (IsAddress(request.host) ? "IP:" : "DNS:") + request.host;
    if (!cert ||
        !AddExtension(cert.get(), issuer ? issuer : cert.get(), NID_subject_alt_name, altName) ||
        !AddExtension(cert.get(), issuer ? issuer : cert.get(), NID_ext_key_usage, "serverAuth") ||
        X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0) {
        return {};
    }
    CertificateFiles files{m_folder + "/" + request.name + ".crt",
                           m_folder + "/" + request.name + ".key"};
    if (!WritePem(files.cert, cert.get(), nullptr) || !WritePem(files.key, nullptr, key.get())) {
        return {};
    }
    return files;
}

} // namespace zeltest
