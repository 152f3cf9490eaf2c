#include "PeerSet.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

namespace {

// Single quotes unless the value is plainly safe for a shell to read.
std::string ShellQuoted(const std::string& value) {
    const bool plain = !value.empty() && value.find_first_not_of(
                                             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                             "0123456789_./:=@%+,-") == std::string::npos;
    if (plain) {
        return value;
    }
    std::string quoted = "'";
    for (char c : value) {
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
    if (options.xvfb) {
        m_xvfb = zeltest::XvfbServer::Start(options.xvfbWidth, options.xvfbHeight);
        if (!m_xvfb) {
            return false;
        }
    }
    if (options.pulse && !(m_pulse = zeltest::PulseServer::Start())) {
        return false;
    }
    if (options.rtmp.on && !(m_rtmp = zeltest::RtmpServer::Start(options.rtmp.port))) {
        return false;
    }
    if (options.mqtt.on) {
        m_mqtt = options.mqttUser.empty()
                     ? zeltest::MqttBroker::Start(options.mqtt.port)
                     : zeltest::MqttBroker::Start(options.mqttUser, options.mqttPassword,
                                                  options.mqtt.port);
        if (!m_mqtt) {
            return false;
        }
    }
    if (options.room.on) {
        const std::string accounts =
            options.accountsFile.empty() ? DefaultAccounts() : options.accountsFile;
        std::error_code error;
        m_recordsFile =
            std::filesystem::absolute(
                options.recordsFile.empty() ? "zel-records.jsonl" : options.recordsFile, error)
                .string();
        m_room = zeltest::RoomService::Start(accounts, m_recordsFile, options.room.port);
        if (!m_room) {
            return false;
        }
    }
    return true;
}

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
    const std::string temporary = path + ".tmp";
    return zeltest::WriteTextFile(temporary, text) &&
           std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::string PeerSet::EndedPeer() {
    if (m_xvfb && !m_xvfb->Running()) {
        return "Xvfb";
    }
    if (m_pulse && !m_pulse->Running()) {
        return "pulseaudio";
    }
    if (m_rtmp && !m_rtmp->Running()) {
        return "nginx";
    }
    if (m_mqtt && !m_mqtt->Running()) {
        return "mosquitto";
    }
    if (m_room && !m_room->Running()) {
        return "zel-roomservice";
    }
    return "";
}

void PeerSet::Stop() {
    m_room.reset();
    m_mqtt.reset();
    m_rtmp.reset();
    m_pulse.reset();
    m_xvfb.reset();
}
