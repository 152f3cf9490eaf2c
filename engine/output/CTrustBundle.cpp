/*
 * Joins the system's certificates and a CA file into one temporary file. m_path starts as the
 * caller's path, so each early return leaves that in force. Only a fully written bundle replaces
 * it and sets m_owned, on which the destructor deletes the file.
 */
#include "output/CTrustBundle.h"

#include <cstdlib>
#include <fstream>
#include <openssl/x509.h>
#include <sstream>
#include <unistd.h>

namespace rtmpcastrel {

namespace {

bool ReadWhole(const std::string& path, std::string* text) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    *text = content.str();
    return file.good() || file.eof();
}

} // namespace

CTrustBundle::CTrustBundle(const std::string& caFile) : m_path(caFile) {
    std::string extra;
    std::string system;
    if (caFile.empty() || !ReadWhole(caFile, &extra) || extra.empty() ||
        !ReadWhole(X509_get_default_cert_file(), &system)) {
        return;
    }
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/zel-trust-XXXXXX";
    const int fd = mkstemp(name.data()); // 0600
    if (fd < 0) {
        return;
    }
    // Without the newline between them, a store that lacks a final one would run into the CA
    // file's first line.
    const std::string bundle = system + "\n" + extra + "\n";
    const bool written = write(fd, bundle.data(), bundle.size()) == ssize_t(bundle.size());
    // close stands first so that the descriptor is released after a short write too.
    if (close(fd) != 0 || !written) {
        unlink(name.c_str());
        return;
    }
    m_path = name;
    m_owned = true;
}

CTrustBundle::~CTrustBundle() {
    if (m_owned) {
        unlink(m_path.c_str());
    }
}

} // namespace rtmpcastrel
