#pragma once

#include <cstdint>
#include <string>

// The login usage record: filled by the login flow, posted after every attempt that reached
// the login service. Texts are ANSI text. One process-wide instance (TheLoginRecord) without
// a lock: only the login worker writes and posts it.
struct LoginRecord {
    int32_t LoginTimestamp = 0; // nothing sets it; goes out as 0
    std::string Account;        // at most 259 bytes
    bool AuthRes = false;       // the login completed
    int32_t AuthTime = 0;       // milliseconds the login request took
    std::string ToolVersion;    // at most 99 bytes
};

// The process-wide record, created on first use with the program's version.
LoginRecord& TheLoginRecord();
