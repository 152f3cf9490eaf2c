#pragma once

// The local recording: the encoded stream written to an FLV file, flushed packet by packet.
// Written from the encoder threads (serialised here), opened and closed by the manager.

#include "output/CFlvOutput.h"

#include <mutex>
#include <string>

namespace rtmpcastrel {

class CFlvRecorder {
public:
    CFlvRecorder() = default;
    CFlvRecorder(const CFlvRecorder&) = delete;
    CFlvRecorder& operator=(const CFlvRecorder&) = delete;

    bool Open(const std::string& path, const AVCodecParameters* video,
              const AVCodecParameters* audio, int32_t frameRate);
    void Write(const MediaPacket& packet);
    void Close();

private:
    std::mutex m_mutex;
    CFlvOutput m_output;
    bool m_failed = false;
};

} // namespace rtmpcastrel
