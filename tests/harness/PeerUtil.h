#pragma once

#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <string>

namespace zeltest {

// A TCP port on 127.0.0.1 that was free a moment ago (the kernel's choice for port 0).
// Another process may take it before the caller binds it; peers that fail to bind retry
// with a fresh port.
int FreeTcpPort();

// The same for UDP (an SRT listener's port).
int FreeUdpPort();

// True when a UDP socket is bound to `port` on any address right now (/proc/net/udp and
// udp6): the readiness of a UDP server, which has no connection to accept.
bool UdpPortBound(int port);

// 127.0.0.1:port as a socket address.
sockaddr_in LoopbackAddress(int port);

// Polls `done` every few milliseconds until it returns true or `timeout` has passed.
// Returns the last result of `done`.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// True when a TCP connection to 127.0.0.1:port is accepted right now.
bool PortAccepts(int port);

// True when process `pid` itself holds a listening TCP socket on `port`. Readiness checks use
// this rather than PortAccepts alone: a port that someone else holds accepts too.
bool ProcessListensOn(int pid, int port);

// Full path of a program found on PATH (then /usr/sbin, /sbin, where Debian keeps the
// servers); "" when not found.
std::string FindProgram(const std::string& name);

// Directory of the running program (/proc/self/exe), without a trailing "/".
std::string RunningProgramDir();

// The whole file as text; "" when it cannot be read.
std::string ReadTextFile(const std::string& path);

// Writes `text` to `path`, replacing the file. False on failure.
bool WriteTextFile(const std::string& path, const std::string& text);

// Every bounded wait of the harness uses this unless the caller gives another.
inline constexpr std::chrono::milliseconds kReadyTimeout{10000};

} // namespace zeltest
