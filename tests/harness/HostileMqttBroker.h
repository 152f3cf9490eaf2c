#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zeltest {

// An MQTT broker on a thread of the test, for what mosquitto will not do: it knows only 3.1.1
// and refuses MQTT 5 as an older broker does (CONNACK code 1, then closed), takes any keys,
// grants every SUBSCRIBE, and sends whatever the test asks to the connected client: messages
// on topics it never subscribed to, or a flood. One client at a time.
class HostileMqttBroker {
public:
    // nullptr (reason on stderr) when it cannot listen.
    static std::unique_ptr<HostileMqttBroker> Start();
    ~HostileMqttBroker();
    HostileMqttBroker(const HostileMqttBroker&) = delete;
    HostileMqttBroker& operator=(const HostileMqttBroker&) = delete;

    int Port() const { return m_port; }
    // "tcp://127.0.0.1:PORT"
    std::string Url() const;
    // The protocol level of every CONNECT so far (4 for 3.1.1, 5 for MQTT 5).
    std::vector<int> ConnectLevels() const;
    // The topic filters of every SUBSCRIBE so far.
    std::vector<std::string> Subscriptions() const;
    // Sends `count` PUBLISH packets (QoS 0) to the connected client, blocking while it does
    // not read; false when no client is connected or it went away.
    bool Publish(const std::string& topic, const std::string& payload, int count = 1);
    // Sends `payloads` in turn on `topic` (QoS 0), `perSecond` a second, for `seconds` or until
    // the client goes or the broker is destroyed; the messages sent (0 when no client is
    // connected).
    std::uint64_t Flood(const std::string& topic, const std::vector<std::string>& payloads,
                        int perSecond, double seconds);

private:
    HostileMqttBroker(int listenFd, int port);
    void Serve();
    void ServeClient(int fd);
    bool SendPacket(int fd, const std::string& packet);
    // For Publish and Flood: false once `fd` is no longer the connected client.
    bool SendToClient(int fd, const std::string& bytes);

    int m_listenFd;
    int m_port;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    int m_client = -1; // guarded by m_lock
    std::vector<int> m_levels;
    std::vector<std::string> m_subscriptions;
    std::mutex m_writeLock; // one packet at a time on the client's socket
    std::thread m_thread;
};

} // namespace zeltest
