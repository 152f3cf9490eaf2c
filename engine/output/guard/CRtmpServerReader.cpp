/*
 * Follows the server's RTMP stream byte by byte, keeping only the first bytes of a message, and
 * refuses it once a message, or the messages open at once, grow past the limits. Feed moves
 * through the stages: handshake, basic header, message header, extended timestamp if there is one,
 * payload, then the next basic header. The stage and counters live in members, so the input may be
 * cut at any byte. m_streams keeps each chunk stream's last header, which the shorter header
 * formats reuse. A refusal is final: later calls take nothing and give false.
 */
#include "output/guard/CRtmpServerReader.h"

#include <algorithm>

namespace rtmpcastrel {

namespace {

// The message header's length by chunk format: 0 full, 1 without the message stream, 2 the
// timestamp alone, 3 none.
constexpr std::size_t kHeaderBytes[4] = {11, 7, 3, 0};
constexpr uint32_t kExtendedTimestamp = 0xFFFFFF;
constexpr uint8_t kSetChunkSize = 1;

uint32_t ReadBigEndian24(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 16 | uint32_t(bytes[1]) << 8 | bytes[2];
}

} // namespace

bool CRtmpServerReader::Feed(const uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    while (m_refusal.empty() && at < size) {
        if (m_stage == Stage::Handshake) {
            const std::size_t take = std::min(m_need, size - at);
            at += take;
            m_need -= take;
            if (m_need == 0) {
                m_stage = Stage::Basic;
            }
        } else if (m_stage == Stage::Payload) {
            // m_left is above 0 in this stage, as StartChunk ends an empty chunk itself, so each
            // pass moves on.
            const std::size_t take = std::min<std::size_t>(m_left, size - at);
            TakePayload(data + at, take);
            at += take;
        } else {
            TakeHeaderByte(data[at++]);
        }
    }
    return m_refusal.empty();
}

void CRtmpServerReader::Refuse(std::string why) {
    m_refusal = std::move(why);
}

void CRtmpServerReader::TakeHeaderByte(uint8_t byte) {
    switch (m_stage) {
    case Stage::Basic:
        // 0xC3 gives format 3 and stream 3; the low values 0 and 1 announce one or two more id
        // bytes.
        m_format = byte >> 6;
        m_streamId = byte & 0x3F;
        m_have = 0;
        if (m_streamId < 2) {
            m_need = m_streamId + 1; // the id follows in one or two bytes
            m_stage = Stage::StreamId;
        } else {
            BeginMessageHeader();
        }
        break;
    case Stage::StreamId:
        m_header[m_have++] = byte;
        if (m_have == m_need) {
            // The bytes 0x10 0x01 give 64 + 16 + 256 = 336.
            m_streamId = 64 + m_header[0] + (m_need == 2 ? uint32_t(m_header[1]) << 8 : 0);
            BeginMessageHeader();
        }
        break;
    case Stage::Header:
        m_header[m_have++] = byte;
        if (m_have == m_need) {
            EndMessageHeader();
        }
        break;
    case Stage::Extended:
        if (++m_have == 4) {
            StartChunk();
        }
        break;
    default:
        break;
    }
}

void CRtmpServerReader::BeginMessageHeader() {
    // Ids end at 64 + 255 + 65280 = 65599, which bounds the table. Growing it may move the
    // entries, so references to them are taken only afterwards.
    if (m_streamId >= m_streams.size()) {
        m_streams.resize(m_streamId + 1);
    }
    m_have = 0;
    m_need = kHeaderBytes[m_format];
    m_stage = Stage::Header;
    // Format 3 has no header bytes, and waiting for one would swallow the first payload byte.
    if (m_need == 0) {
        EndMessageHeader();
    }
}

void CRtmpServerReader::EndMessageHeader() {
    m_timestampField =
        m_format == 3 ? m_streams[m_streamId].timestampField : ReadBigEndian24(m_header);
    if (m_timestampField == kExtendedTimestamp) {
        m_have = 0;
        m_stage = Stage::Extended;
    } else {
        StartChunk();
    }
}

void CRtmpServerReader::StartChunk() {
    Stream& stream = m_streams[m_streamId];
    // Formats 2 and 3 carry no length or type and take those of the stream's last message.
    const uint32_t length = m_format <= 1 ? ReadBigEndian24(m_header + 3) : stream.length;
    const uint8_t type = m_format <= 1 ? m_header[6] : stream.type;
    if (stream.open && length != stream.length) {
        // libavformat drops the connection here too.
        Refuse("a message changed its length half-way");
        return;
    }
    if (!stream.open) {
        if (length > m_limits.messageBytes) {
            Refuse("a message of " + std::to_string(length) + " bytes");
            return;
        }
        stream.timestampField = m_timestampField;
        stream.done = 0;
        // libavformat allocates the message now and holds it until its last chunk. An
        // Abort message does not make it let go, so it counts for nothing here either.
        if (length > m_chunkSize) {
            stream.open = true;
            m_openBytes += length;
            if (++m_openMessages > m_limits.openMessages || m_openBytes > m_limits.openBytes) {
                Refuse(std::to_string(m_openMessages) + " messages open at once, " +
                       std::to_string(m_openBytes) + " bytes");
                return;
            }
        }
    }
    stream.length = length;
    stream.type = type;
    // With a chunk size of 128, a message of 300 bytes comes as 128, 128 and 44.
    m_left = std::min(length - stream.done, m_chunkSize);
    m_stage = Stage::Payload;
    if (m_left == 0) {
        EndChunk();
    }
}

void CRtmpServerReader::TakePayload(const uint8_t* data, std::size_t size) {
    Stream& stream = m_streams[m_streamId];
    for (std::size_t i = 0; i < size && stream.done + i < sizeof stream.first; ++i) {
        stream.first[stream.done + i] = data[i];
    }
    stream.done += uint32_t(size);
    m_left -= uint32_t(size);
    if (m_left == 0) {
        EndChunk();
    }
}

void CRtmpServerReader::EndChunk() {
    m_stage = Stage::Basic;
    Stream& stream = m_streams[m_streamId];
    if (stream.done < stream.length) {
        return;
    }
    if (stream.open) {
        stream.open = false;
        --m_openMessages;
        // The length cannot have changed while the message was open, so this takes off exactly
        // what StartChunk added.
        m_openBytes -= stream.length;
    }
    if (stream.type == kSetChunkSize) {
        const uint8_t* value = stream.first;
        // Big-endian: 00 00 10 00 is 4096. A set top bit makes the number negative, which is
        // refused below.
        const auto size = int32_t(uint32_t(value[0]) << 24 | uint32_t(value[1]) << 16 |
                                  uint32_t(value[2]) << 8 | value[3]);
        if (stream.length < 4 || size <= 0) {
            Refuse("an unusable chunk size"); // libavformat gives up on it too
            return;
        }
        m_chunkSize = uint32_t(size);
    }
    // The length, type and timestamp field stay for the headers that reuse them.
    stream.done = 0;
}

} // namespace rtmpcastrel
