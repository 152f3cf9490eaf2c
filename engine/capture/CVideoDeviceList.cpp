/*
 * Scans /dev for names that start with "video", asks each node what it can do, and returns the
 * ones that capture. A node that cannot be opened or queried is left out without an error.
 */
#include "capture/CVideoDeviceList.h"

#include "capture/CTestPatternCamera.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace rtmpcastrel {

namespace {

// The driver's name when the node captures video (metadata nodes do not).
bool QueryCamera(const std::string& path, std::string* name) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    v4l2_capability capability{};
    const bool ok = ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
    close(fd);
    // capabilities covers the whole device, device_caps this node alone. A camera's metadata node
    // can still report capture in capabilities, so device_caps decides whenever the driver fills
    // it in.
    const uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS)
                              ? capability.device_caps
                              : capability.capabilities;
    if (!ok || !(caps & V4L2_CAP_VIDEO_CAPTURE)) {
        return false;
    }
    *name = reinterpret_cast<const char*>(capability.card);
    return true;
}

} // namespace

std::vector<VideoDevice> CVideoDeviceList::Devices() {
    std::vector<std::string> paths;
    if (DIR* dir = opendir("/dev")) {
        while (const dirent* entry = readdir(dir)) {
            const std::string leaf = entry->d_name;
            if (leaf.rfind("video", 0) == 0) {
                paths.push_back("/dev/" + leaf);
            }
        }
        closedir(dir);
    }
    // readdir gives no fixed order. The sort is by text, so video10 comes before video2.
    std::sort(paths.begin(), paths.end());
    std::vector<VideoDevice> devices;
    for (const std::string& path : paths) {
        std::string name;
        if (QueryCamera(path, &name)) {
            devices.push_back({path, name});
        }
    }
    if (CTestPatternCamera::Enabled()) {
        devices.push_back({"", CTestPatternCamera::Name()});
    }
    return devices;
}

} // namespace rtmpcastrel
