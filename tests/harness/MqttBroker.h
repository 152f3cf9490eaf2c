#pragma once

#include "ChildProcess.h"
#include "TempDir.h"

#include <memory>
#include <string>

namespace zeltest {

// mosquitto 2 on 127.0.0.1 with a private configuration, no persistence and its log in a
// private folder: anonymous, or with one user in a password file (mosquitto_passwd).
class MqttBroker {
public:
    // `port` 0 picks a free one.
    static std::unique_ptr<MqttBroker> Start(int port = 0);
    static std::unique_ptr<MqttBroker> Start(const std::string& user, const std::string& password,
                                             int port = 0);
    ~MqttBroker();
    MqttBroker(const MqttBroker&) = delete;
    MqttBroker& operator=(const MqttBroker&) = delete;

    int Port() const { return m_port; }
    // "tcp://127.0.0.1:PORT"
    std::string Url() const;
    pid_t Pid() const { return m_process ? m_process->Pid() : -1; }
    bool Running() { return m_process && m_process->Running(); }
    void Stop();
    // Stops and starts again on the same port; false when it does not come back.
    bool Restart();
    std::string Log() const;

private:
    MqttBroker() = default;
    static std::unique_ptr<MqttBroker> Create(const std::string& user, const std::string& password,
                                              int port);
    bool WritePasswordFile(const std::string& user, const std::string& password) const;
    bool WriteConfig(bool anonymous) const;
    bool Launch();

    TempDir m_dir{"zelmqtt"};
    std::unique_ptr<ChildProcess> m_process;
    int m_port = -1;
};

} // namespace zeltest
