/*
 * Pure functions that turn loosely specified settings into values within fixed limits, replacing
 * absent ones with defaults.
 */
#include "encode/ParameterScales.h"

#include <algorithm>

namespace rtmpcastrel {

int32_t ClampFps(int32_t fps) {
    return std::clamp(fps, 1, 60);
}

int32_t KeyFrameInterval(int32_t interval, int32_t fps) {
    if (interval > 0) {
        return std::min(interval, 600);
    }
    return ClampFps(fps) * 3;
}

int32_t DefaultVideoBitRate(int32_t width, int32_t height, int32_t fps) {
    // Multiplied in 64 bits, then clamped: 1280x720 at 30 fps gives 2764800, while 640x360 at 5
    // fps gives 115200 and is raised to 300000.
    const int64_t bits = int64_t{std::max(width, 0)} * std::max(height, 0) * ClampFps(fps) / 10;
    return static_cast<int32_t>(std::clamp<int64_t>(bits, kMinVideoBitRate, kMaxVideoBitRate));
}

int32_t SliceThreads(int32_t width, int32_t height, int32_t fps, int32_t cores) {
    const int64_t pixelRate = int64_t{std::max(width, 0)} * std::max(height, 0) * ClampFps(fps);
    // Exactly 1280x720 at 30 fps already gets several threads. A core count of 0 still gives 1.
    return pixelRate < int64_t{1280} * 720 * 30 ? 1 : std::clamp(cores, 1, 16);
}

int32_t QualityToCrf(int32_t quality) {
    if (quality <= 0) {
        return 0;
    }
    return std::min(quality, kMaxQuality);
}

int32_t ClampQmin(int32_t qMin) {
    return std::clamp(qMin, 0, kMaxQuality);
}

int32_t ClampBframes(int32_t count) {
    return std::clamp(count, 0, kMaxBframes);
}

int32_t AudioBitRate(int32_t given, int32_t channels) {
    int64_t rate = given;
    if (given <= 0) {
        rate = int64_t{64000} * AudioChannels(channels);
    } else if (given < 1000) {
        // 128 becomes 128000; 999 becomes 999000 and is then cut to 320000.
        rate = int64_t{given} * 1000;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(rate, 16000, 320000));
}

int32_t AudioSampleRate(int32_t given) {
    if (given <= 0) {
        return 44100;
    }
    return std::clamp(given, 8000, 96000);
}

int32_t AudioChannels(int32_t given) {
    // Anything but 1 means stereo, including 0 and 6.
    return given == 1 ? 1 : 2;
}

double MagnifyFactor(int32_t gain, int32_t maxFactor) {
    const double cap = maxFactor > 0 ? maxFactor : 3.0;
    // 20 is unity gain: 30 gives 1.5, and 100 gives 5.0, cut to 3.0 under the default cap.
    const double factor = gain > 0 ? gain / 20.0 : 1.0;
    return std::min(factor, cap);
}

double VolumeFactor(int32_t volume, bool mute) {
    if (mute) {
        return 0.0;
    }
    return std::clamp(volume, 0, 100) / 100.0;
}

int32_t EvenSize(int32_t size, int32_t fallback) {
    // A size of 1 also takes the fallback, as rounding down would make it 0. The fallback is
    // rounded and clamped too.
    const int32_t value = size > 1 ? size : fallback;
    return std::clamp(value & ~1, 2, 7680);
}

} // namespace rtmpcastrel
