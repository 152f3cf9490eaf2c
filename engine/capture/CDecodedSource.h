#pragma once

// A picture (and sound) source read through libavformat on a thread of its own: a media
// file, paced in real time by its timestamps, or a Video4Linux2 camera (libavdevice, loaded
// on first use), live.
// Pictures are scaled into the output size (aspect kept) and left in a frame slot; a file's
// sound is converted to the output format and written into a ring for mixing.

#include "capture/CAudioRing.h"
#include "capture/CFrameSlot.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

struct AVCodecContext;
struct AVFormatContext;
struct SwsContext;
struct SwrContext;
struct AVFrame;

namespace rtmpcastrel {

class CDeviceLibrary;

class CDecodedSource {
public:
    struct Options {
        std::string url;     // file path or /dev/videoN
        bool camera = false; // opened with the video4linux2 input, not paced
        int32_t outWidth = 0;
        int32_t outHeight = 0;
        CAudioRing* sound = nullptr; // where a file's sound goes (null: ignored)
        int32_t sampleRate = 44100;
        int32_t channels = 2;
        std::function<void()> onEnd; // once, on the source's thread: a file ended, a camera failed
        CDeviceLibrary* devices = nullptr; // where the camera input comes from (null: libavdevice)
    };

    CDecodedSource() = default;
    ~CDecodedSource();
    CDecodedSource(const CDecodedSource&) = delete;
    CDecodedSource& operator=(const CDecodedSource&) = delete;

    // Opens the input and its decoders and starts the thread; false when it cannot.
    bool Open(const Options& options);
    void Close();
    CFrameSlot& Pictures() { return m_pictures; }
    bool Running() const { return m_running.load(); }

private:
    void Run();
    void DecodeVideo();
    void DecodeAudio();
    bool WaitFor(int64_t streamMs);
    AVFrame* ScaleFrame(const AVFrame* decoded);

    Options m_options;
    AVFormatContext* m_input = nullptr;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_audio = nullptr;
    int m_videoIndex = -1;
    int m_audioIndex = -1;
    SwsContext* m_sws = nullptr;
    SwrContext* m_swr = nullptr;
    AVFrame* m_decoded = nullptr;
    int64_t m_startUs = 0; // wall clock of stream time 0 (files)
    int64_t m_firstMs = INT64_MIN;
    CFrameSlot m_pictures;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

} // namespace rtmpcastrel
