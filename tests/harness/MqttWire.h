#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zeltest {

// MQTT 3.1.1 packets as bytes, for the harness's own broker and publisher.
namespace mqttwire {

// A whole packet: the type byte (with its flags), the remaining length, the body.
std::string Packet(unsigned char type, const std::string& body);
// A 16-bit length or number, most significant byte first.
std::string TwoBytes(std::size_t value);
// A PUBLISH with quality of service 0.
std::string Publish(const std::string& topic, const std::string& payload);
// A CONNECT with a clean session, no keep-alive, and the keys when `user` is not empty.
std::string Connect(const std::string& clientId, const std::string& user,
                    const std::string& password);

// Bytes out to `fd` whole; false when the peer went away.
bool WriteAll(int fd, const std::string& bytes);

// Hands `packets` in turn, round and round, to `write`, `perSecond` packets a second in 10 ms
// batches (one call each), for `seconds` or until `stop`. A batch waits while the peer does
// not read. Returns the packets written; it stops early when `write` fails.
std::uint64_t SendPaced(const std::vector<std::string>& packets, int perSecond, double seconds,
                        const std::atomic<bool>& stop,
                        const std::function<bool(const std::string&)>& write);

} // namespace mqttwire
} // namespace zeltest
