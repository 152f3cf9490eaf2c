#pragma once

#include "PeerHarness.h"
#include "PeersOptions.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The peers zel-peers runs, and the environment that reaches them.
class PeerSet {
public:
    PeerSet() = default;
    PeerSet(const PeerSet&) = delete;
    PeerSet& operator=(const PeerSet&) = delete;

    // Starts every peer `options` asks for; false (the reason on stderr) when one fails.
    bool Start(const PeersOptions& options);
    // NAME=value pairs: DISPLAY, PULSE_SERVER and the ZEL_* addresses and process ids of the
    // started peers.
    std::vector<std::pair<std::string, std::string>> Environment() const;
    // Writes Environment() as shell-sourceable lines (atomically: temporary file, rename).
    bool WriteEnvironment(const std::string& path) const;
    // One line naming a fixed port of `options` that something already listens on ("port
    // 1935 (RTMP server) is taken"), or "" when all are free.
    static std::string TakenPort(const PeersOptions& options);
    // The names of the peers that have ended by themselves since the last call (each once).
    std::vector<std::string> NewlyEndedPeers();
    // True when the display ended: nothing on it can go on.
    bool DisplayEnded();
    // Starts the ended servers again on their ports; the names of those restarted.
    std::vector<std::string> RestartEnded();
    // Stops everything, the room service and the servers first, the display last.
    void Stop();

private:
    bool StartRtmp(int port);
    bool StartMqtt(int port);
    bool StartRoom(int port);
    // Each peer with its name, in the order they are checked.
    std::vector<std::pair<std::string, bool>> PeerStates();

    PeersOptions m_options;
    std::vector<std::string> m_reportedEnded;
    std::unique_ptr<zeltest::XvfbServer> m_xvfb;
    std::unique_ptr<zeltest::PulseServer> m_pulse;
    std::unique_ptr<zeltest::RtmpServer> m_rtmp;
    std::unique_ptr<zeltest::MqttBroker> m_mqtt;
    std::unique_ptr<zeltest::RoomService> m_room;
    std::string m_recordsFile;
};
