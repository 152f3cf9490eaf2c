#pragma once

// The latest picture of a source that runs on its own thread (a camera, a media file),
// already at the output size; the video thread takes a reference at each tick.

#include <mutex>

struct AVFrame;

namespace rtmpcastrel {

class CFrameSlot {
public:
    CFrameSlot() = default;
    ~CFrameSlot();
    CFrameSlot(const CFrameSlot&) = delete;
    CFrameSlot& operator=(const CFrameSlot&) = delete;

    // Takes ownership of frame.
    void Put(AVFrame* frame);
    // A new reference to the latest picture (av_frame_free it), or null when none came yet.
    AVFrame* Take();

private:
    std::mutex m_mutex;
    AVFrame* m_frame = nullptr;
};

} // namespace rtmpcastrel
