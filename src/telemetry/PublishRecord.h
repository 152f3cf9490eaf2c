#pragma once

#include <cstdint>
#include <string>

// The broadcast usage record: filled while a broadcast runs (engine events, the main
// window), posted when its connection closes. Texts are ANSI text of at most 259 bytes.
// Fields a broadcast does not report again keep the previous broadcast's values; the main
// window resets MaxSendBuffSize and ReconnTimes after each post. One process-wide instance
// (ThePublishRecord) without a lock; the login flow sets Account while no broadcast runs.
struct PublishRecord {
    std::string OutResolution;
    std::string RtmpSerIP;
    std::string Account;
    std::string ToolVersion;
    int32_t StartPubTime = 0;  // seconds since 1970-01-01 UTC
    int32_t FinishPubTime = 0; // seconds since 1970-01-01 UTC
    int32_t DNSAnylzeTime = 0;
    int32_t ConnUntilSuccessTime = 0;
    int32_t MaxSendBuffSize = 0;
    int32_t ReconnTimes = 0;
    int32_t PubStatus = 0; // nothing sets it; goes out as 0
};

// The process-wide record, created on first use with the program's version.
PublishRecord& ThePublishRecord();
