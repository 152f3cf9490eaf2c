/*
 * Speaks just enough MQTT on a loopback socket to accept a client, record what it asks for and
 * send it whatever the test wants. One thread accepts clients and serves them in turn, while
 * Publish and Flood write to the same socket from the caller's thread. m_lock guards the current
 * client and the records; m_writeLock keeps packets whole and is taken first where both are held.
 * When a client ends, m_client is cleared before the socket is closed under m_writeLock, so no
 * sender is left writing to a closed descriptor.
 */
#include "HostileMqttBroker.h"

#include "MqttWire.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zeltest {

namespace {

// The whole first byte of each packet, type and flags together; the low bits 0010 in SUBSCRIBE are
// required by MQTT.
constexpr unsigned char kConnect = 0x10;
constexpr unsigned char kSubscribe = 0x82;
constexpr unsigned char kPingRequest = 0xC0;
constexpr unsigned char kDisconnect = 0xE0;

// Waits up to 100 ms for `fd` to be readable; false on timeout.
bool Readable(int fd) {
    pollfd wait{fd, POLLIN, 0};
    // A hang-up or error also counts as readable, so the read that follows gets to see it.
    return poll(&wait, 1, 100) > 0;
}

// Collects partial reads until `size` bytes are in, checking `stop` between waits of at most 100
// ms. A size of 0 succeeds without reading, which packets with an empty body, such as PINGREQ,
// rely on.
bool ReadExactly(int fd, void* data, std::size_t size, const std::atomic<bool>& stop) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        if (stop) {
            return false;
        }
        if (!Readable(fd)) {
            continue;
        }
        const ssize_t got = read(fd, bytes, size);
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

using mqttwire::Packet;
using mqttwire::TwoBytes;

} // namespace

std::unique_ptr<HostileMqttBroker> HostileMqttBroker::Start() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the kernel picks a free one and getsockname reports it.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("hostile MQTT broker");
        if (fd >= 0) {
            close(fd);
        }
        return nullptr;
    }
    return std::unique_ptr<HostileMqttBroker>(new HostileMqttBroker(fd, ntohs(address.sin_port)));
}

// The thread runs from here on, so m_thread must remain the last member declared: Serve uses the
// flag, mutexes and vectors initialised before it.
HostileMqttBroker::HostileMqttBroker(int listenFd, int port)
    : m_listenFd(listenFd), m_port(port), m_thread(&HostileMqttBroker::Serve, this) {}

// Shuts the client's socket down but leaves closing it to Serve, which still owns the descriptor;
// the listener is closed only after the join.
HostileMqttBroker::~HostileMqttBroker() {
    m_stop = true;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_client >= 0) {
            shutdown(m_client, SHUT_RDWR); // a Publish blocked on it returns
        }
    }
    m_thread.join();
    close(m_listenFd);
}

std::string HostileMqttBroker::Url() const {
    return "tcp://127.0.0.1:" + std::to_string(m_port);
}

std::vector<int> HostileMqttBroker::ConnectLevels() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_levels;
}

std::vector<std::string> HostileMqttBroker::Subscriptions() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_subscriptions;
}

bool HostileMqttBroker::Publish(const std::string& topic, const std::string& payload, int count) {
    int fd = -1;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The lock covers just this copy. Held across a blocking send, it would keep the
        // destructor from reaching its shutdown.
        fd = m_client;
    }
    if (fd < 0) {
        return false;
    }
    const std::string packet = mqttwire::Publish(topic, payload);
    for (int i = 0; i < count; ++i) {
        if (!SendToClient(fd, packet)) {
            return false;
        }
    }
    return true;
}

std::uint64_t HostileMqttBroker::Flood(const std::string& topic,
                                       const std::vector<std::string>& payloads, int perSecond,
                                       double seconds) {
    int fd = -1;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        fd = m_client;
    }
    if (fd < 0) {
        return 0;
    }
    // Encoded up front, so the paced loop only has to send.
    std::vector<std::string> packets;
    for (const std::string& payload : payloads) {
        packets.push_back(mqttwire::Publish(topic, payload));
    }
    return mqttwire::SendPaced(
        packets, perSecond, seconds, m_stop,
        [this, fd](const std::string& batch) { return SendToClient(fd, batch); });
}

// For replies from the serving thread, which owns `fd`. It can't check m_client as SendToClient
// does, because the CONNACK goes out before m_client is set.
bool HostileMqttBroker::SendPacket(int fd, const std::string& packet) {
    std::lock_guard<std::mutex> hold(m_writeLock);
    return mqttwire::WriteAll(fd, packet);
}

bool HostileMqttBroker::SendToClient(int fd, const std::string& bytes) {
    // Held over both the check and the write: Serve needs this lock to close the socket, so a
    // descriptor that passes the check stays open until the write returns.
    std::lock_guard<std::mutex> writing(m_writeLock);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_client != fd) {
            return false; // gone; the number may be another socket's by now
        }
    }
    return mqttwire::WriteAll(fd, bytes); // the shutdown at destruction ends a blocked one
}

void HostileMqttBroker::Serve() {
    while (!m_stop) {
        if (!Readable(m_listenFd)) {
            continue;
        }
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        ServeClient(fd);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Must come before the write lock is taken: a sender waiting for that lock then finds
            // its client gone instead of using a closed descriptor.
            m_client = -1;
        }
        std::lock_guard<std::mutex> writing(m_writeLock); // no Publish still writes to it
        close(fd);
    }
}

// Handles one packet per round until the client leaves, breaks the framing, asks for another
// protocol level or the broker stops. Packets of other types are read whole and ignored, which
// keeps the stream in step.
void HostileMqttBroker::ServeClient(int fd) {
    for (;;) {
        unsigned char type = 0;
        if (!ReadExactly(fd, &type, 1, m_stop)) {
            return;
        }
        std::size_t length = 0;
        // The length comes 7 bits a byte, lowest first, with the top bit set while more follow: C1
        // 02 is 65 + 2 * 128 = 321. A fifth byte would need shift 28 and ends the connection.
        for (int shift = 0;; shift += 7) {
            unsigned char byte = 0;
            if (shift > 21 || !ReadExactly(fd, &byte, 1, m_stop)) {
                return;
            }
            length |= static_cast<std::size_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) {
                break;
            }
        }
        std::string body(length, '\0');
        if (!ReadExactly(fd, body.data(), length, m_stop)) {
            return;
        }
        if (type == kConnect) {
            // Protocol name ("MQTT", with its length), then the level.
            const int level = body.size() > 6 ? static_cast<unsigned char>(body[6]) : -1;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                // Refused levels are recorded too, and -1 stands for a body too short to hold one.
                m_levels.push_back(level);
            }
            if (level != 4) {
                SendPacket(fd, Packet(0x20, std::string("\0\1", 2))); // unacceptable version
                return;
            }
            // Sent before m_client is set, so no Publish can reach the client ahead of its
            // CONNACK.
            SendPacket(fd, Packet(0x20, std::string("\0\0", 2)));
            std::lock_guard<std::mutex> hold(m_lock);
            m_client = fd;
        } else if (type == kSubscribe && body.size() >= 2) {
            std::string granted;
            // After the 2-byte packet id, each filter is a 2-byte length, the text and one options
            // byte: "a/b" takes 2 + 3 + 1, moving `at` from 2 to 8. A length running past the body
            // is cut short by substr and ends the loop.
            for (std::size_t at = 2; at + 2 <= body.size();) {
                const std::size_t topicLength = static_cast<unsigned char>(body[at]) * 256u +
                                                static_cast<unsigned char>(body[at + 1]);
                {
                    std::lock_guard<std::mutex> hold(m_lock);
                    m_subscriptions.push_back(body.substr(at + 2, topicLength));
                }
                at += 2 + topicLength + 1;
                granted += '\0';
            }
            // The SUBACK repeats the packet id, then holds one zero byte (QoS 0 granted) per
            // filter.
            SendPacket(fd, Packet(0x90, body.substr(0, 2) + granted));
        } else if (type == kPingRequest) {
            SendPacket(fd, Packet(0xD0, ""));
        } else if (type == kDisconnect) {
            return;
        }
    }
}

} // namespace zeltest
