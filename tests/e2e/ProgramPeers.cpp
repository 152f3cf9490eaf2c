/*
 * Starts the servers an end-to-end test talks to and supplies the environment that points the
 * program at them. The room service comes last, because its accounts file needs the RTMP port.
 */
#include "ProgramPeers.h"

#include "ProgramHelpers.h"

#include <cstdio>

namespace zeltest {

bool ProgramPeers::StartPeers(int screenWidth, int screenHeight) {
    xvfb = XvfbServer::Start(screenWidth, screenHeight);
    rtmp = RtmpServer::Start();
    mqtt = MqttBroker::Start();
    pulse = PulseServer::Start();
    // Picks the first failure in start order; the room service is tried only when there is none.
    const char* missing = !xvfb    ? "Xvfb"
                          : !rtmp  ? "nginx-rtmp"
                          : !mqtt  ? "mosquitto"
                          : !pulse ? "PulseAudio"
                                   : nullptr;
    if (!missing) {
        room = RoomService::Start(WriteAccounts(dir, rtmp->Port()), dir.File("records.jsonl"));
        missing = !room ? "the room service" : nullptr;
    }
    if (missing) {
        std::fprintf(stderr, "e2e: %s did not start\n", missing);
    }
    return missing == nullptr;
}

std::vector<std::string> ProgramPeers::PeerEnvironment() const {
    // Needs a successful StartPeers first, since both pointers are dereferenced.
    std::vector<std::string> env = pulse->Environment();
    env.push_back(xvfb->Environment());
    return env;
}

} // namespace zeltest
