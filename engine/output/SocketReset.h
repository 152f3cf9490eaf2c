#pragma once

namespace rtmpcastrel {

// Closes a TCP socket with a reset instead of an orderly close: nothing waits for a peer that
// may be gone, and the local port is free again at once.
void CloseWithReset(int fd);

} // namespace rtmpcastrel
