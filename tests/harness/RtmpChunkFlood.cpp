#include "RtmpChunkFlood.h"

namespace zeltest {

namespace {

constexpr int kChunkSize = 128;
constexpr int kDeclared = 64 * 1024;

void PutBigEndian(std::string* out, unsigned value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        out->push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

} // namespace

std::string RtmpChunkStreamFlood(int streams) {
    std::string flood;
    // Set Chunk Size on chunk stream 2, message stream 0.
    flood.push_back(0x02);
    PutBigEndian(&flood, 0, 3); // timestamp
    PutBigEndian(&flood, 4, 3); // length
    flood.push_back(0x01);      // type
    PutBigEndian(&flood, 0, 4); // message stream
    PutBigEndian(&flood, kChunkSize, 4);
    for (int i = 0; i < streams; ++i) {
        flood.push_back(0x01); // format 0, chunk stream 64 + i in the three-byte form
        flood.push_back(static_cast<char>(i & 0xFF));
        flood.push_back(static_cast<char>(i >> 8));
        PutBigEndian(&flood, 0, 3);
        PutBigEndian(&flood, kDeclared, 3);
        flood.push_back(0x14); // an AMF0 command
        PutBigEndian(&flood, 0, 4);
        flood.append(kChunkSize, '\0');
    }
    return flood;
}

} // namespace zeltest
