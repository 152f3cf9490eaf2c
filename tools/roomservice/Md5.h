#pragma once

#include <string>

// 32 lower-case hexadecimal digits of the MD5 digest of `bytes` (libcrypto).
std::string Md5Hex(const std::string& bytes);
