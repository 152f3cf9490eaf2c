/*
 * Resets a TCP connection by closing its socket with a zero linger time.
 */
#include "output/SocketReset.h"

#include <sys/socket.h>
#include <unistd.h>

namespace rtmpcastrel {

void CloseWithReset(int fd) {
    const linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(fd);
}

} // namespace rtmpcastrel
