#pragma once

#include "PeerHarness.h"

#include <memory>
#include <string>
#include <vector>

namespace zeltest {

// What a fixture that runs the program starts before it: a private X server, nginx-rtmp,
// mosquitto, a PulseAudio server and the room service whose demo account's room is at that
// RTMP server, in the test's folder `dir`. A base of the fixture, so that what the fixture
// itself starts (the program, a window manager) stops first; each peer stops by its process
// id when the fixture goes, and the folder is removed last.
class ProgramPeers {
protected:
    explicit ProgramPeers(const std::string& dirPrefix) : dir(dirPrefix) {}

    // Starts the peers, each ready when it returns; false (and which one, on standard error)
    // when one did not come up.
    bool StartPeers(int screenWidth, int screenHeight);
    // The display and the sound server, for the program's environment.
    std::vector<std::string> PeerEnvironment() const;

    TempDir dir;
    std::unique_ptr<XvfbServer> xvfb;
    std::unique_ptr<RtmpServer> rtmp;
    std::unique_ptr<MqttBroker> mqtt;
    std::unique_ptr<PulseServer> pulse;
    std::unique_ptr<RoomService> room;
};

} // namespace zeltest
