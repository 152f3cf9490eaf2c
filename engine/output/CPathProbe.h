#pragma once

// Whether the path to the server carries packets again after a broken connection, and the
// clearing of what the server may still hold of that connection. The probe opens a TCP
// connection from the dead connection's own address and port (its socket was reset, so the
// port is free). A server that never saw the old connection end (a pulled cable: nothing
// came through, not even our reset) still holds it as established, and answers the probe's
// SYN on that same address pair with an acknowledgement of the old connection; our kernel
// answers that with a reset whose sequence number is exactly the one the server expects,
// which the server accepts and so drops the dead connection at once (half-open connection
// discovery). An RTMP server then frees the stream name the dead publisher held, instead of
// refusing it until its own ping gives the publisher up, minutes later. The next probe's
// SYN finds nothing in the way and is answered.
// Every probe ends with a reset of its own: it never reaches the RTMP layer.

#include "output/CLinkWatch.h"

#include <atomic>
#include <chrono>

namespace rtmpcastrel {

class CPathProbe {
public:
    // Waits at most `wait` (or until cancel becomes true) for the server to answer a probe
    // from `dead`'s local end to its peer. True when it answered: connected, or refused (the
    // path is up, the server is down); true also when the ends are unknown (nothing to probe).
    static bool Reaches(const LinkEndpoints& dead, std::chrono::milliseconds wait,
                        const std::atomic<bool>& cancel);
};

} // namespace rtmpcastrel
