/*
 * Serialises access to one FLV output and remembers a failed write, so that later packets are
 * dropped until the next Open.
 */
#include "output/CFlvRecorder.h"

#include <cstdio>

namespace rtmpcastrel {

bool CFlvRecorder::Open(const std::string& path, const AVCodecParameters* video,
                        const AVCodecParameters* audio, int32_t frameRate) {
    std::lock_guard lock(m_mutex);
    m_failed = false;
    const int result = m_output.Open(path, video, audio, frameRate, nullptr);
    if (result < 0) {
        std::fprintf(stderr, "RtmpCastrel: cannot record to %s (%d)\n", path.c_str(), result);
        return false;
    }
    return true;
}

void CFlvRecorder::Write(const MediaPacket& packet) {
    std::lock_guard lock(m_mutex);
    if (!m_output.IsOpen() || m_failed) {
        return;
    }
    if (m_output.Write(packet) < 0) {
        // A full disk: keep what is written (it stays playable), stop writing.
        std::fprintf(stderr, "RtmpCastrel: recording stopped: write failed\n");
        m_failed = true;
        // Runs with m_mutex held, so the callback must not call this recorder again on the same
        // thread.
        m_onError();
    }
}

void CFlvRecorder::Close() {
    std::lock_guard lock(m_mutex);
    // No trailer after a failed write: the file must keep ending at its last whole packet.
    m_output.Close(!m_failed);
}

} // namespace rtmpcastrel
