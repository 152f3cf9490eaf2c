/*
 * Seals a password with libsodium's secret box and opens it again, both with the key that LoadKey
 * reads from the key file. Protect lets LoadKey create a missing key; Unprotect does not, since a
 * new key could not open an old value. The sealed bytes are the nonce, then the MAC and the
 * ciphertext.
 */
#include "config/CPasswordProtector.h"

#include "platform/FileIo.h"

#include <sodium.h>
#include <vector>

namespace {

constexpr int kBase64Variant = sodium_base64_VARIANT_ORIGINAL;

// sodium_init gives 1 when the library is already initialised, so only a negative result counts as
// failure; the static keeps the first answer.
bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string ToBase64(const std::vector<unsigned char>& bytes) {
    std::string text(sodium_base64_encoded_len(bytes.size(), kBase64Variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), kBase64Variant);
    // The encoded length includes the closing NUL, which is cut off here: 3 bytes ask for 5
    // characters and leave 4.
    text.resize(text.find('\0'));
    return text;
}

bool FromBase64(const std::string& text, std::vector<unsigned char>& bytes) {
    if (text.empty()) {
        return false; // libsodium takes no empty buffers
    }
    // Base64 never decodes to more bytes than it has characters, so this is room enough until the
    // resize below.
    bytes.assign(text.size(), 0);
    std::size_t length = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          nullptr, kBase64Variant) != 0) {
        return false;
    }
    bytes.resize(length);
    return true;
}

} // namespace

CPasswordProtector::CPasswordProtector(std::string keyFolder)
    : m_keyPath(std::move(keyFolder) + "/userpwd.key") {}

bool CPasswordProtector::LoadKey(bool create, std::string& key) const {
    if (!SodiumReady()) {
        return false;
    }
    if (create && !PathExists(m_keyPath)) {
        std::string folder = m_keyPath.substr(0, m_keyPath.find_last_of('/'));
        // The results of making the folder and the file are not checked here; the return
        // expression decides whether a usable key exists.
        MakeDirectories(folder, 0700);
        std::string fresh(crypto_secretbox_KEYBYTES, '\0');
        randombytes_buf(fresh.data(), fresh.size());
        CreateFileExclusively(m_keyPath, fresh, 0600); // another process may have won: read
        sodium_memzero(fresh.data(), fresh.size());
    }
    // Only a key file of the right size that belongs to this user is used.
    return IsOwnRegularFile(m_keyPath) &&
           ReadFileBounded(m_keyPath, crypto_secretbox_KEYBYTES, key) &&
           key.size() == crypto_secretbox_KEYBYTES;
}

std::string CPasswordProtector::Protect(const std::string& password) const {
    std::string key;
    if (password.empty() || !LoadKey(true, key)) {
        return {};
    }
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                      password.size());
    unsigned char* nonce = sealed.data();
    // A nonce must not repeat under the same key, so each call draws a new one; sealing the same
    // password twice gives different texts.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                          nonce, reinterpret_cast<const unsigned char*>(key.data()));
    sodium_memzero(key.data(), key.size());
    return kMarker + ToBase64(sealed);
}

std::string CPasswordProtector::Unprotect(const std::string& stored) const {
    const std::string marker = kMarker;
    if (stored.compare(0, marker.size(), marker) != 0) {
        return stored;
    }
    std::vector<unsigned char> sealed;
    std::string key;
    // The size test must come before the subtractions below, which would wrap around. With a
    // 24-byte nonce and a 16-byte MAC, 50 sealed bytes hold a 10-byte password.
    if (!FromBase64(stored.substr(marker.size()), sealed) ||
        sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES ||
        !LoadKey(false, key)) {
        return {};
    }
    const unsigned char* nonce = sealed.data();
    std::size_t boxSize = sealed.size() - crypto_secretbox_NONCEBYTES;
    std::string password(boxSize - crypto_secretbox_MACBYTES, '\0');
    bool opened =
        crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(password.data()),
                                   nonce + crypto_secretbox_NONCEBYTES, boxSize, nonce,
                                   reinterpret_cast<const unsigned char*>(key.data())) == 0;
    sodium_memzero(key.data(), key.size());
    return opened ? password : std::string();
}
