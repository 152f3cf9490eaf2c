/*
 * Runs mosquitto as a child process on a configuration written to a private folder. Both Start
 * overloads lead to Create, which writes the password file if there is a user, then the
 * configuration, then launches. The files stay in the folder for the object's life, so Restart
 * only has to launch again.
 */
#include "MqttBroker.h"

#include <iostream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeltest {

namespace {

// Another process may take a port between FreeTcpPort and mosquitto's bind, so a picked port gets
// three tries, each with a new number; a port named by the caller gets one.
constexpr int kPortAttempts = 3;

// mosquitto started as root drops to user "mosquitto" before it reads the password file,
// so that user must reach the folder and own the file (mode 600: mosquitto refuses or warns
// about a file others can read).
bool HandToBrokerUser(const std::string& dir, const std::string& file) {
    // Without root, mosquitto runs as this same user and already owns the file, so only the mode
    // matters.
    if (geteuid() != 0) {
        return chmod(file.c_str(), 0600) == 0;
    }
    const passwd* user = getpwnam("mosquitto");
    if (!user) {
        std::cerr << "zeltest: mosquitto: no user \"mosquitto\" to own the password file\n";
        return false;
    }
    return chown(dir.c_str(), user->pw_uid, user->pw_gid) == 0 &&
           chown(file.c_str(), user->pw_uid, user->pw_gid) == 0 && chmod(file.c_str(), 0600) == 0;
}

} // namespace

std::unique_ptr<MqttBroker> MqttBroker::Start(int port) {
    return Create("", "", port);
}

std::unique_ptr<MqttBroker> MqttBroker::Start(const std::string& user, const std::string& password,
                                              int port) {
    // To Create an empty user means anonymous, so passing it on would start a broker that ignores
    // the password.
    if (user.empty()) {
        std::cerr << "zeltest: mosquitto: a password file needs a user name\n";
        return nullptr;
    }
    return Create(user, password, port);
}

std::unique_ptr<MqttBroker> MqttBroker::Create(const std::string& user, const std::string& password,
                                               int port) {
    auto broker = std::unique_ptr<MqttBroker>(new MqttBroker());
    if (broker->m_dir.Path().empty()) {
        std::cerr << "zeltest: mosquitto: no private folder\n";
        return nullptr;
    }
    const bool anonymous = user.empty();
    // Done once, outside the loop, since it doesn't depend on the port.
    if (!anonymous && !broker->WritePasswordFile(user, password)) {
        return nullptr;
    }
    for (int attempt = 0; attempt < (port ? 1 : kPortAttempts); ++attempt) {
        broker->m_port = port ? port : FreeTcpPort();
        if (broker->WriteConfig(anonymous) && broker->Launch()) {
            return broker;
        }
    }
    // The log must be read while `broker` lives, as it lies in that object's folder.
    std::cerr << "zeltest: mosquitto did not become ready:\n" << broker->Log() << "\n";
    return nullptr;
}

MqttBroker::~MqttBroker() {
    Stop();
}

bool MqttBroker::WritePasswordFile(const std::string& user, const std::string& password) const {
    const std::string file = m_dir.File("passwords");
    // -c creates the file anew and -b takes the password from the arguments instead of prompting.
    const RunResult made =
        ChildProcess::Run({"mosquitto_passwd", "-b", "-c", file, user, password});
    if (made.exitCode != 0) {
        std::cerr << "zeltest: mosquitto_passwd failed: " << made.output << "\n";
        return false;
    }
    return HandToBrokerUser(m_dir.Path(), file);
}

// Needs m_port set first, and runs again for each attempt because the port is part of the file.
bool MqttBroker::WriteConfig(bool anonymous) const {
    std::string conf;
    conf += "listener " + std::to_string(m_port) + " 127.0.0.1\n";
    conf += "persistence false\n";
    // Root (in a user namespace of a test's own, too) keeps its user instead of switching.
    if (geteuid() == 0) {
        conf += "user root\n";
    }
    conf += "log_dest stderr\nlog_type all\n";
    conf += anonymous ? "allow_anonymous true\n"
                      : "allow_anonymous false\npassword_file " + m_dir.File("passwords") + "\n";
    return WriteTextFile(m_dir.File("mosquitto.conf"), conf);
}

// A process that starts but fails AwaitListening stays in m_process until the next Launch replaces
// it or the destructor stops it.
bool MqttBroker::Launch() {
    m_process = ChildProcess::Start({"mosquitto", "-c", m_dir.File("mosquitto.conf")}, {},
                                    m_dir.File("mosquitto.log"));
    return m_process && m_process->AwaitListening({m_port});
}

std::string MqttBroker::Url() const {
    return "tcp://127.0.0.1:" + std::to_string(m_port);
}

void MqttBroker::Stop() {
    // Null when Create gave up before launching and the destructor calls this.
    if (m_process) {
        m_process->Stop();
    }
}

// The old process must stop first, since the unchanged configuration names the same port. Launch
// is the condition WaitUntil tests, so one failed start need not be final.
bool MqttBroker::Restart() {
    Stop();
    return WaitUntil([this] { return Launch(); }, kReadyTimeout);
}

std::string MqttBroker::Log() const {
    return ReadTextFile(m_dir.File("mosquitto.log"));
}

} // namespace zeltest
