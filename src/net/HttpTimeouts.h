#pragma once

#include <cstddef>

// Limits of one HTTP call, so that a dead or hostile peer can neither block the calling thread
// for ever nor make it hold an endless reply. Milliseconds; 0 means no limit of that kind. The
// defaults are those of the AppSettings keys HttpConnectTimeoutMs, HttpTotalTimeoutMs and
// ReplyLimitBytes, which callers pass in.
struct HttpTimeouts {
    long connectMs = 10000; // until the TCP connection stands
    long totalMs = 60000;   // the whole call, the reply body included
    // A text reply whose body grows past this is a failed call; downloads are bounded by their
    // Content-Length instead.
    std::size_t replyLimitBytes = 1024 * 1024;
};
