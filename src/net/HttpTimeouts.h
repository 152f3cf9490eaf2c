#pragma once

// Limits of one HTTP call, so that a dead peer cannot block the calling thread for ever.
// Milliseconds; 0 means no limit of that kind. The defaults are those of the AppSettings keys
// HttpConnectTimeoutMs and HttpTotalTimeoutMs, which callers pass in.
struct HttpTimeouts {
    long connectMs = 10000; // until the TCP connection stands
    long totalMs = 60000;   // the whole call, the reply body included
};
