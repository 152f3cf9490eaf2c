#include "MqttFlood.h"

#include "MqttWire.h"
#include "PeerUtil.h"

#include <cstdio>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zeltest {

namespace {

// True once the broker's CONNACK accepted the connection (within the harness's ready time).
bool Accepted(int fd) {
    unsigned char connack[4] = {};
    std::size_t got = 0;
    while (got < sizeof connack) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(kReadyTimeout.count())) <= 0) {
            return false;
        }
        const ssize_t read = recv(fd, connack + got, sizeof connack - got, 0);
        if (read <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(read);
    }
    return connack[0] == 0x20 && connack[3] == 0;
}

} // namespace

std::unique_ptr<MqttFlood> MqttFlood::Start(const Options& options) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = LoopbackAddress(options.port);
    const std::string hello =
        mqttwire::Connect("zelflood" + std::to_string(getpid()), options.user, options.password);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(hello.size()) ||
        !Accepted(fd)) {
        std::fprintf(stderr, "MQTT flood: no connection to port %d\n", options.port);
        if (fd >= 0) {
            close(fd);
        }
        return nullptr;
    }
    return std::unique_ptr<MqttFlood>(new MqttFlood(fd, options));
}

MqttFlood::MqttFlood(int fd, const Options& options)
    : m_fd(fd), m_thread([this, options] {
          std::vector<std::string> packets;
          for (const std::string& payload : options.payloads) {
              packets.push_back(mqttwire::Publish(options.topic, payload));
          }
          m_sent = mqttwire::SendPaced(
              packets, options.perSecond, options.seconds, m_stop,
              [this](const std::string& batch) { return mqttwire::WriteAll(m_fd, batch); });
          m_done = true;
      }) {}

MqttFlood::~MqttFlood() {
    Stop();
    close(m_fd);
}

std::uint64_t MqttFlood::Stop() {
    m_stop = true;
    shutdown(m_fd, SHUT_RDWR); // a batch blocked on a broker that does not read returns
    return Wait();
}

std::uint64_t MqttFlood::Wait() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return m_sent;
}

} // namespace zeltest
