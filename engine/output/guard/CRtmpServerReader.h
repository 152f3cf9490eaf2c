#pragma once

// What an RTMP server sends to a publisher, read chunk by chunk the way libavformat reads it,
// to bound what the server can make libavformat hold. libavformat allocates a message whole,
// at the length its first chunk declares, and keeps it until its last chunk has come, on as
// many chunk streams as the server opens: a few bytes of header per stream cost it a page or
// more each. A server only ever sends a publisher small messages (control messages, command
// results, status), one or two at a time, so the limits below are far from what a working
// server does. Keeps no payload: only the state of each chunk stream.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rtmpcastrel {

class CRtmpServerReader {
public:
    struct Limits {
        // Chunk streams with a message begun and not yet complete.
        int32_t openMessages = 8;
        // The length one message may declare.
        int64_t messageBytes = 1 << 20;
        // The lengths of the messages open at once, together.
        int64_t openBytes = 4 << 20;
    };

    explicit CRtmpServerReader(Limits limits) : m_limits(limits) {}
    CRtmpServerReader() : CRtmpServerReader(Limits{}) {}

    // The next bytes from the server, from its first (S0). False once they go past a limit or
    // cannot be read as RTMP; Refusal() then says why, and every later call is false too.
    bool Feed(const uint8_t* data, std::size_t size);
    const std::string& Refusal() const { return m_refusal; }

private:
    // What libavformat remembers of one chunk stream.
    struct Stream {
        uint32_t length = 0; // of the last header
        uint8_t type = 0;
        uint32_t timestampField = 0; // 0xFFFFFF: an extended timestamp follows
        bool open = false;           // a message begun and not complete
        uint32_t done = 0;           // of the open message
        uint8_t first[4] = {};       // the start of its payload (Set Chunk Size's value)
    };
    enum class Stage { Handshake, Basic, StreamId, Header, Extended, Payload };

    void TakeHeaderByte(uint8_t byte);
    void BeginMessageHeader();
    void EndMessageHeader();
    void StartChunk();
    void TakePayload(const uint8_t* data, std::size_t size);
    void EndChunk();
    void Refuse(std::string why);

    const Limits m_limits;
    std::vector<Stream> m_streams;
    Stage m_stage = Stage::Handshake;
    std::size_t m_need = 1 + 1536 + 1536; // S0, S1, S2
    // The chunk being read.
    uint8_t m_header[11] = {};
    std::size_t m_have = 0;
    uint8_t m_format = 0;
    uint32_t m_streamId = 0;
    uint32_t m_timestampField = 0;
    uint32_t m_left = 0; // payload bytes still to come in it
    uint32_t m_chunkSize = 128;
    int32_t m_openMessages = 0;
    int64_t m_openBytes = 0;
    std::string m_refusal;
};

} // namespace rtmpcastrel
