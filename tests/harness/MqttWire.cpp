#include "MqttWire.h"

#include <algorithm>
#include <chrono>
#include <sys/socket.h>
#include <thread>

namespace zeltest::mqttwire {

namespace {

constexpr std::uint64_t kMaxBatchPackets = 1000;

std::string RemainingLength(std::size_t length) {
    std::string encoded;
    do {
        auto byte = static_cast<unsigned char>(length % 128);
        length /= 128;
        if (length > 0) {
            byte |= 0x80;
        }
        encoded += static_cast<char>(byte);
    } while (length > 0);
    return encoded;
}

std::string Text(const std::string& text) {
    return TwoBytes(text.size()) + text;
}

} // namespace

std::string Packet(unsigned char type, const std::string& body) {
    return static_cast<char>(type) + RemainingLength(body.size()) + body;
}

std::string TwoBytes(std::size_t value) {
    return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

std::string Publish(const std::string& topic, const std::string& payload) {
    return Packet(0x30, Text(topic) + payload);
}

std::string Connect(const std::string& clientId, const std::string& user,
                    const std::string& password) {
    const bool keys = !user.empty();
    const char flags = static_cast<char>(0x02 | (keys ? 0xC0 : 0)); // clean session
    std::string body = Text("MQTT") + '\4' + flags + TwoBytes(0) + Text(clientId);
    if (keys) {
        body += Text(user) + Text(password);
    }
    return Packet(0x10, body);
}

bool WriteAll(int fd, const std::string& bytes) {
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        const ssize_t wrote = send(fd, data, size, MSG_NOSIGNAL);
        if (wrote <= 0) {
            return false;
        }
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

std::uint64_t SendPaced(const std::vector<std::string>& packets, int perSecond, double seconds,
                        const std::atomic<bool>& stop,
                        const std::function<bool(const std::string&)>& write) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::uint64_t sent = 0;
    std::string batch;
    for (auto tick = start; !stop && !packets.empty();) {
        tick += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(tick);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const auto due = static_cast<std::uint64_t>(std::min(elapsed, seconds) * perSecond);
        // A peer that reads slower than the pace gets batches of a bounded size back to back.
        while (sent < due && !stop) {
            batch.clear();
            const std::uint64_t end = std::min(due, sent + kMaxBatchPackets);
            for (std::uint64_t next = sent; next < end; ++next) {
                batch += packets[next % packets.size()];
            }
            if (!write(batch)) {
                return sent;
            }
            sent = end;
        }
        if (elapsed >= seconds) {
            break;
        }
    }
    return sent;
}

} // namespace zeltest::mqttwire
