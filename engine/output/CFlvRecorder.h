#pragma once

// The local recording: the encoded stream written to an FLV file, flushed packet by packet.
// Written from the encoder threads (serialised here), opened and closed by the manager. A
// write that fails (a full disk) ends the recording at its last whole packet and is reported
// once through onError; the broadcast is not affected.

#include "output/CFlvOutput.h"

#include <functional>
#include <mutex>
#include <string>

namespace rtmpcastrel {

class CFlvRecorder {
public:
    explicit CFlvRecorder(std::function<void()> onError) : m_onError(std::move(onError)) {}
    CFlvRecorder(const CFlvRecorder&) = delete;
    CFlvRecorder& operator=(const CFlvRecorder&) = delete;

    bool Open(const std::string& path, const AVCodecParameters* video,
              const AVCodecParameters* audio, int32_t frameRate);
    void Write(const MediaPacket& packet);
    void Close();

private:
    const std::function<void()> m_onError;
    std::mutex m_mutex;
    CFlvOutput m_output;
    bool m_failed = false;
};

} // namespace rtmpcastrel
