#pragma once

// The engine's own scales for the values its callers pass without units (see
// publish/IRtmpPublishManager.h for the documented meaning of each).

#include <cstdint>

namespace rtmpcastrel {

inline constexpr int32_t kMinVideoBitRate = 300000;
inline constexpr int32_t kMaxVideoBitRate = 8000000;
inline constexpr int32_t kMaxQuality = 51;
inline constexpr int32_t kMaxBframes = 4;

int32_t ClampFps(int32_t fps);
// Key-frame interval in frames; <= 0 means three seconds of frames.
int32_t KeyFrameInterval(int32_t interval, int32_t fps);
// 0.1 bit per pixel, clamped: the rate used when neither a bit rate nor a quality is given.
int32_t DefaultVideoBitRate(int32_t width, int32_t height, int32_t fps);
// x264 constant rate factor for a quality, or 0 when no quality is given.
int32_t QualityToCrf(int32_t quality);
int32_t ClampQmin(int32_t qMin);
int32_t ClampBframes(int32_t count);
// bit/s from a value in bit/s (>= 1000) or kbit/s (1..999); 0 = 64 kbit/s per channel.
int32_t AudioBitRate(int32_t given, int32_t channels);
int32_t AudioSampleRate(int32_t given);
int32_t AudioChannels(int32_t given);
// Linear factor from the microphone gain in twentieths, capped at maxFactor.
double MagnifyFactor(int32_t gain, int32_t maxFactor);
// Linear factor of the 0..100 volume; mute gives 0.
double VolumeFactor(int32_t volume, bool mute);
// x264 slice threads for a picture size and rate, given the cores the process may run on.
// Each slice thread is woken and waited for on every frame; below 1280x720 at 30 fps a
// single thread encodes a frame in a few milliseconds, so the hand-overs cost more than
// they save.
int32_t SliceThreads(int32_t width, int32_t height, int32_t fps, int32_t cores);
// Output sizes must be even for 4:2:0; 0 or less falls back to the given default.
int32_t EvenSize(int32_t size, int32_t fallback);

} // namespace rtmpcastrel
