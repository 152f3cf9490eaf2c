/*
 * Holds one frame under a mutex: Put frees the previous one, while Take leaves it in place, so a
 * picture can be taken repeatedly.
 */
#include "capture/CFrameSlot.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace rtmpcastrel {

CFrameSlot::~CFrameSlot() {
    av_frame_free(&m_frame);
}

void CFrameSlot::Put(AVFrame* frame) {
    std::lock_guard lock(m_mutex);
    av_frame_free(&m_frame);
    m_frame = frame;
}

AVFrame* CFrameSlot::Take() {
    std::lock_guard lock(m_mutex);
    return m_frame ? av_frame_clone(m_frame) : nullptr;
}

} // namespace rtmpcastrel
