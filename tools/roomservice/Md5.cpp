/*
 * Hashes the bytes in one libcrypto call and spells each digest byte as two hex digits.
 */
#include "Md5.h"

#include <cstdio>
#include <openssl/evp.h>

std::string Md5Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        return "";
    }
    std::string hex;
    // Two digits plus the terminating null.
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof(pair), "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}
