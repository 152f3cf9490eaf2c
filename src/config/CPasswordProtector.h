#pragma once

#include <string>

// Protects the remembered password for the user: libsodium secret-box with a random key kept
// in a file of mode 0600 in the user's configuration folder ("userpwd.key"), created on the
// first Protect. The stored form is kMarker followed by base64 of nonce and box.
class CPasswordProtector {
public:
    static constexpr const char* kMarker = "ZELPWD1:";

    explicit CPasswordProtector(std::string keyFolder);

    // "" for an empty password, and when no key can be had (the password is then not kept).
    std::string Protect(const std::string& password) const;
    // A value without the marker is a clear-text password from an old file and comes back as
    // it is; a marked value that cannot be opened (other key, damaged) gives "".
    std::string Unprotect(const std::string& stored) const;

private:
    bool LoadKey(bool create, std::string& key) const;

    std::string m_keyPath;
};
