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
    // The name of a peer that has ended by itself, or "".
    std::string EndedPeer();
    // Stops everything, the room service and the servers first, the display last.
    void Stop();

private:
    std::unique_ptr<zeltest::XvfbServer> m_xvfb;
    std::unique_ptr<zeltest::PulseServer> m_pulse;
    std::unique_ptr<zeltest::RtmpServer> m_rtmp;
    std::unique_ptr<zeltest::MqttBroker> m_mqtt;
    std::unique_ptr<zeltest::RoomService> m_room;
    std::string m_recordsFile;
};
