#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zeltest {

// A publisher on a thread of its own for floods that mosquitto_pub cannot reach: a raw MQTT
// 3.1.1 client on 127.0.0.1:port that sends `payloads` in turn on `topic` (QoS 0),
// `perSecond` messages a second, for `seconds` or until it is destroyed.
class MqttFlood {
public:
    struct Options {
        int port = 0;
        std::string topic;
        std::vector<std::string> payloads;
        int perSecond = 100000;
        double seconds = 60;
        std::string user; // none when empty
        std::string password;
    };
    // nullptr (reason on stderr) when the broker does not take the connection.
    static std::unique_ptr<MqttFlood> Start(const Options& options);
    ~MqttFlood();
    MqttFlood(const MqttFlood&) = delete;
    MqttFlood& operator=(const MqttFlood&) = delete;

    // Waits until the flood is over; the messages sent.
    std::uint64_t Wait();
    // Ends the flood now; the messages sent.
    std::uint64_t Stop();
    bool Running() const { return !m_done; }

private:
    MqttFlood(int fd, const Options& options);

    int m_fd;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<std::uint64_t> m_sent{0};
    std::thread m_thread;
};

} // namespace zeltest
