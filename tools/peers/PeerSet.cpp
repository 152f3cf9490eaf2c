/*
 * Starts the chosen local servers, publishes how to reach them as environment variables, and
 * watches whether they still run. Start keeps the options because later restarts read them again.
 * A peer's pointer is null until it has started, and the other methods take that to mean it is not
 * part of the set. Ends are reported once by name, and a restart clears that name so a later end
 * is reported again.
 */
#include "PeerSet.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>

namespace {

// Single quotes unless the value is plainly safe for a shell to read.
std::string ShellQuoted(const std::string& value) {
    // An empty value is not plain, so it comes out as a pair of quotes.
    const bool plain = !value.empty() && value.find_first_not_of(
                                             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                             "0123456789_./:=@%+,-") == std::string::npos;
    if (plain) {
        return value;
    }
    std::string quoted = "'";
    for (char c : value) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and the quoting reopened: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string DefaultAccounts() {
#ifdef ZEL_SOURCE_DIR
    return std::string(ZEL_SOURCE_DIR) + "/tools/roomservice/demo-accounts.json";
#else
    return "demo-accounts.json";
#endif
}

} // namespace

bool PeerSet::Start(const PeersOptions& options) {
    // Must come first: StartMqtt and StartRoom read the user, password and file names from here.
    m_options = options;
    if (options.xvfb) {
        m_xvfb = zeltest::XvfbServer::Start(options.xvfbWidth, options.xvfbHeight);
        if (!m_xvfb) {
            return false;
        }
    }
    if (options.pulse && !(m_pulse = zeltest::PulseServer::Start())) {
        return false;
    }
    // The first failure stops the chain; peers already started stay in their members until Stop.
    return (!options.rtmp.on || StartRtmp(options.rtmp.port)) &&
           (!options.mqtt.on || StartMqtt(options.mqtt.port)) &&
           (!options.room.on || StartRoom(options.room.port));
}

bool PeerSet::StartRtmp(int port) {
    // The port arrives by value, so RestartEnded can pass the old server's port although this
    // assignment replaces that server.
    m_rtmp = zeltest::RtmpServer::Start(port);
    return m_rtmp != nullptr;
}

bool PeerSet::StartMqtt(int port) {
    m_mqtt = m_options.mqttUser.empty()
                 ? zeltest::MqttBroker::Start(port)
                 : zeltest::MqttBroker::Start(m_options.mqttUser, m_options.mqttPassword, port);
    return m_mqtt != nullptr;
}

bool PeerSet::StartRoom(int port) {
    const std::string accounts =
        m_options.accountsFile.empty() ? DefaultAccounts() : m_options.accountsFile;
    std::error_code error;
    // Made absolute because Environment hands the path to processes that may run in another
    // directory.
    m_recordsFile =
        std::filesystem::absolute(
            m_options.recordsFile.empty() ? "zel-records.jsonl" : m_options.recordsFile, error)
            .string();
    m_room = zeltest::RoomService::Start(accounts, m_recordsFile, port);
    return m_room != nullptr;
}

// Meant to run before Start, since afterwards this set's own peers would hold the ports.
std::string PeerSet::TakenPort(const PeersOptions& options) {
    const std::pair<const PeersOptions::Wanted*, const char*> peers[] = {
        {&options.rtmp, "RTMP server"},
        {&options.mqtt, "MQTT broker"},
        {&options.room, "room service"}};
    for (const auto& [wanted, name] : peers) {
        // Port 0 asks for no particular port, so there is nothing to probe.
        if (wanted->on && wanted->port != 0 && zeltest::PortAccepts(wanted->port)) {
            return "port " + std::to_string(wanted->port) + " (" + name +
                   ") is taken: is another run going?";
        }
    }
    return "";
}

// Ports are read from the peers, not the options, where 0 may stand in place of a real number.
std::vector<std::pair<std::string, std::string>> PeerSet::Environment() const {
    std::vector<std::pair<std::string, std::string>> env;
    if (m_xvfb) {
        env.emplace_back("DISPLAY", m_xvfb->Display());
        env.emplace_back("ZEL_XVFB_PID", std::to_string(m_xvfb->Pid()));
    }
    if (m_pulse) {
        env.emplace_back("PULSE_SERVER", m_pulse->ServerAddress());
        env.emplace_back("ZEL_PULSE_MIC", m_pulse->MicSource());
        env.emplace_back("ZEL_PULSE_MIC_SINK", m_pulse->MicSink());
        env.emplace_back("ZEL_PULSE_OUTPUT", m_pulse->OutputSink());
        env.emplace_back("ZEL_PULSE_PID", std::to_string(m_pulse->Pid()));
    }
    if (m_rtmp) {
        env.emplace_back("ZEL_RTMP_PORT", std::to_string(m_rtmp->Port()));
        env.emplace_back("ZEL_RTMP_URL", m_rtmp->Url());
        env.emplace_back("ZEL_RTMP_STAT_URL", m_rtmp->StatUrl());
        env.emplace_back("ZEL_RTMP_PID", std::to_string(m_rtmp->Pid()));
    }
    if (m_mqtt) {
        env.emplace_back("ZEL_MQTT_PORT", std::to_string(m_mqtt->Port()));
        env.emplace_back("ZEL_MQTT_URL", m_mqtt->Url());
        env.emplace_back("ZEL_MQTT_PID", std::to_string(m_mqtt->Pid()));
    }
    if (m_room) {
        env.emplace_back("ZEL_ROOM_PORT", std::to_string(m_room->Port()));
        env.emplace_back("ZEL_ROOM_URL", m_room->BaseUrl());
        env.emplace_back("ZEL_ROOM_RECORDS", m_recordsFile);
        env.emplace_back("ZEL_ROOM_PID", std::to_string(m_room->Pid()));
    }
    return env;
}

bool PeerSet::WriteEnvironment(const std::string& path) const {
    std::string text;
    for (const auto& [name, value] : Environment()) {
        text += name + "=" + ShellQuoted(value) + "\n";
    }
    // Written beside the target and then renamed over it, so a reader finds either the old file or
    // the whole new one. If the write fails, the rename is not tried and the old file stays.
    const std::string temporary = path + ".tmp";
    return zeltest::WriteTextFile(temporary, text) &&
           std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::vector<std::pair<std::string, bool>> PeerSet::PeerStates() {
    std::vector<std::pair<std::string, bool>> states;
    // Generic because each peer has its own type. A peer that was not started is left out, not
    // listed as ended.
    const auto add = [&states](const char* name, auto& peer) {
        if (peer) {
            states.emplace_back(name, peer->Running());
        }
    };
    // These names must match those in RestartEnded, which removes reported ends by comparing the
    // text.
    add("Xvfb", m_xvfb);
    add("pulseaudio", m_pulse);
    add("nginx", m_rtmp);
    add("mosquitto", m_mqtt);
    add("zel-roomservice", m_room);
    return states;
}

std::vector<std::string> PeerSet::NewlyEndedPeers() {
    std::vector<std::string> ended;
    for (const auto& [name, running] : PeerStates()) {
        // Without this memory, a caller that polls would be told of the same end each time.
        const bool reported = std::find(m_reportedEnded.begin(), m_reportedEnded.end(), name) !=
                              m_reportedEnded.end();
        if (!running && !reported) {
            m_reportedEnded.push_back(name);
            ended.push_back(name);
        }
    }
    return ended;
}

// Asked separately because RestartEnded does not bring the display back; false when this set
// started none.
bool PeerSet::DisplayEnded() {
    return m_xvfb && !m_xvfb->Running();
}

std::vector<std::string> PeerSet::RestartEnded() {
    std::vector<std::string> restarted;
    // Each on the port it had, so that a client finds it where it was.
    if (m_rtmp && !m_rtmp->Running() && StartRtmp(m_rtmp->Port())) {
        restarted.push_back("nginx");
    }
    if (m_mqtt && !m_mqtt->Running() && StartMqtt(m_mqtt->Port())) {
        restarted.push_back("mosquitto");
    }
    if (m_room && !m_room->Running() && StartRoom(m_room->Port())) {
        restarted.push_back("zel-roomservice");
    }
    // Forgotten here so that a second end of the same peer is reported too.
    for (const std::string& name : restarted) {
        m_reportedEnded.erase(std::remove(m_reportedEnded.begin(), m_reportedEnded.end(), name),
                              m_reportedEnded.end());
    }
    return restarted;
}

// Ends the peers in the reverse of their starting order, the display last.
void PeerSet::Stop() {
    m_room.reset();
    m_mqtt.reset();
    m_rtmp.reset();
    m_pulse.reset();
    m_xvfb.reset();
}
