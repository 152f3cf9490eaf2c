#pragma once

// The cameras: Video4Linux2 capture devices (/dev/video*, by the name the driver gives),
// then the built-in test pattern when it is enabled.

#include <string>
#include <vector>

namespace rtmpcastrel {

struct VideoDevice {
    std::string path; // /dev/videoN; empty for the test pattern
    std::string name; // UTF-8
};

class CVideoDeviceList {
public:
    static std::vector<VideoDevice> Devices();
};

} // namespace rtmpcastrel
