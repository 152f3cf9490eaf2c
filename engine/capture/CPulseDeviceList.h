#pragma once

// Lists PulseAudio's capture sources (monitors of outputs left out: they are not
// microphones), by their descriptions. Connects, asks and disconnects within a bounded time.

#include <string>
#include <vector>

namespace rtmpcastrel {

struct AudioSource {
    std::string name;        // PulseAudio source name, for opening
    std::string description; // UTF-8, for presenters
};

class CPulseDeviceList {
public:
    static std::vector<AudioSource> Sources();
};

} // namespace rtmpcastrel
