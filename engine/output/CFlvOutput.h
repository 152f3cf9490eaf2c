#pragma once

// One FLV output through libavformat: an RTMP publication (rtmp://host:port/app/stream, or
// rtmps://; libavformat speaks RTMP through a CRtmpGuard, which bounds what the server can
// make it hold and does the TLS) or a file; an SRT publication carries MPEG-TS instead.
// Timestamps are rebased so the output starts at 0. A file is flushed after every packet and
// never relies on its trailer: killed at any moment, it plays up to the last packet written; a
// write that fails leaves it ending at its last whole packet. A connection is opened within
// the connect time-out whatever the server does, and breaks when the data given to it stops
// leaving (CLinkWatch). Used by one thread at a time.

#include "output/CLinkWatch.h"
#include "output/MediaPacket.h"
#include "output/PublishTarget.h"
#include "output/guard/CRtmpGuard.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct AVCodecParameters;
struct AVDictionary;
struct AVFormatContext;

namespace rtmpcastrel {

class CFlvOutput {
public:
    // From the first byte to the published stream, whatever the server does (silent, trickling).
    static constexpr int64_t kConnectTimeoutMs = 10000;

    CFlvOutput() = default;
    ~CFlvOutput();
    CFlvOutput(const CFlvOutput&) = delete;
    CFlvOutput& operator=(const CFlvOutput&) = delete;

    // Returns 0 or an AVERROR code. cancel (may be null) aborts a blocked connect or write
    // when it becomes true.
    // For RTMP, application and stream are passed as they are: a "/" or "?" in them cannot
    // move the split between application and stream that libavformat makes of the URL.
    int Open(const std::string& target, const AVCodecParameters* video,
             const AVCodecParameters* audio, int32_t frameRate, const std::atomic<bool>* cancel,
             const std::string& application = {}, const std::string& stream = {});
    // 1 written, 0 skipped (before the first key frame, or not after the last timestamp),
    // or an AVERROR code.
    int Write(const MediaPacket& packet);
    // writeTrailer false after a network failure: nothing more can be sent, and the
    // connection ends with a reset.
    void Close(bool writeTrailer);
    bool IsOpen() const { return m_context != nullptr; }
    // The destination of the connections opened from now on, with the file of authorities
    // rtmps trusts besides the system's store ("" for none; the certificate is always
    // verified).
    void SetDestination(const PublishTarget& destination, const std::string& caFile) {
        m_destination = destination;
        m_caFile = caFile;
    }
    // A connection whose data has stopped leaving: it counts as broken.
    bool Stalled() { return m_link.Stalled(); }
    // What the connection holds includes what the guard holds on its way to the server.
    bool Load(LinkLoad* load) const;
    // The ends of the last connection, kept after Close.
    const LinkEndpoints& Endpoints() const { return m_link.Endpoints(); }
    // rtmps: why the last connection's server certificate was refused ("" when it was not).
    const std::string& TlsRefusal() const { return m_tlsRefusal; }

private:
    static int Interrupted(void* opaque);
    int OpenConnection(const std::string& target, const std::string& application,
                       const std::string& stream);
    // The guard in front of an RTMP server, and libavformat's URL and options to reach the
    // server through it unchanged; an AVERROR code when the server was not reached.
    int OpenGuard(const std::string& application, const std::string& stream, std::string* url,
                  AVDictionary** options);
    // A failed file write: cut the file back to its last whole packet.
    void TruncateToLastPacket();

    AVFormatContext* m_context = nullptr;
    const std::atomic<bool>* m_cancel = nullptr;
    std::atomic<int64_t> m_closeDeadline{0}; // av_gettime_relative() microseconds, 0 = none
    std::atomic<int64_t> m_openDeadline{0};  // the same, while connecting
    // A dead link must be noticed within 3 s of the last byte that left; the check runs between
    // sends and the teardown takes a little, so the limit itself is shorter.
    CLinkWatch m_link{std::chrono::milliseconds(2500)};
    std::unique_ptr<CRtmpGuard> m_guard;
    std::string m_tlsRefusal;
    std::optional<PublishTarget> m_destination;
    std::string m_caFile;
    std::string m_path;  // a file's path
    int64_t m_whole = 0; // a file's size up to its last whole packet
    bool m_isFile = false;
    bool m_headerWritten = false;
    int64_t m_base = INT64_MIN;
    int64_t m_lastDts[2] = {INT64_MIN, INT64_MIN};
};

} // namespace rtmpcastrel
