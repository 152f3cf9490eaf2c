#include "encode/CRepeatFrame.h"

#include <cstddef>
#include <utility>

namespace rtmpcastrel {

namespace {

constexpr uint8_t kSliceNal = 1;
constexpr uint8_t kIdrNal = 5;
constexpr uint8_t kSpsNal = 7;

// NAL units of an Annex B stream: [begin, end) of each payload (header byte included).
std::vector<std::pair<size_t, size_t>> NalUnits(const uint8_t* data, size_t size) {
    std::vector<std::pair<size_t, size_t>> units;
    size_t start = 0;
    bool inUnit = false;
    for (size_t i = 0; i + 2 < size;) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (inUnit) {
                size_t end = i;
                while (end > start && data[end - 1] == 0) {
                    --end; // a four-byte start code's leading zero
                }
                units.push_back({start, end});
            }
            i += 3;
            start = i;
            inUnit = true;
        } else {
            ++i;
        }
    }
    if (inUnit && start < size) {
        units.push_back({start, size});
    }
    return units;
}

std::vector<uint8_t> Unescape(const uint8_t* data, size_t size) {
    std::vector<uint8_t> rbsp;
    rbsp.reserve(size);
    int zeros = 0;
    for (size_t i = 0; i < size; ++i) {
        if (zeros >= 2 && data[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = data[i] == 0 ? zeros + 1 : 0;
        rbsp.push_back(data[i]);
    }
    return rbsp;
}

// Appends a start code and rbsp with emulation prevention.
void AppendEscaped(std::vector<uint8_t>& out, const std::vector<uint8_t>& rbsp) {
    out.insert(out.end(), {0, 0, 0, 1});
    int zeros = 0;
    for (uint8_t byte : rbsp) {
        if (zeros >= 2 && byte <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        out.push_back(byte);
    }
    if (!rbsp.empty() && rbsp.back() == 0) {
        out.push_back(3);
    }
}

class BitReader {
public:
    explicit BitReader(const std::vector<uint8_t>& data) : m_data(data) {}
    uint32_t Bit() {
        if (m_pos >= m_data.size() * 8) {
            m_failed = true;
            return 0;
        }
        const uint32_t bit = (m_data[m_pos / 8] >> (7 - m_pos % 8)) & 1;
        ++m_pos;
        return bit;
    }
    uint32_t Bits(uint32_t count) {
        uint32_t value = 0;
        for (uint32_t i = 0; i < count; ++i) {
            value = (value << 1) | Bit();
        }
        return value;
    }
    uint32_t Ue() {
        uint32_t zeros = 0;
        while (Bit() == 0 && !m_failed && zeros < 32) {
            ++zeros;
        }
        return zeros >= 32 ? (m_failed = true, 0) : (1u << zeros) - 1 + Bits(zeros);
    }
    size_t Position() const { return m_pos; }
    bool Failed() const { return m_failed; }

private:
    const std::vector<uint8_t>& m_data;
    size_t m_pos = 0;
    bool m_failed = false;
};

class BitWriter {
public:
    void Bits(uint32_t value, uint32_t count) {
        for (uint32_t i = count; i-- > 0;) {
            if (m_bit == 0) {
                m_data.push_back(0);
            }
            m_data.back() |= uint8_t(((value >> i) & 1) << (7 - m_bit));
            m_bit = (m_bit + 1) % 8;
        }
    }
    void Ue(uint32_t value) {
        const uint64_t coded = uint64_t{value} + 1;
        uint32_t length = 0;
        while ((coded >> length) > 1) {
            ++length;
        }
        Bits(0, length);
        Bits(uint32_t(coded), length + 1);
    }
    // The stop bit and the zero bits up to the next byte.
    std::vector<uint8_t> Finish() {
        Bits(1, 1);
        m_bit = 0;
        return std::move(m_data);
    }

private:
    std::vector<uint8_t> m_data;
    uint32_t m_bit = 0;
};

bool HighProfile(uint32_t profile) {
    switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128:
    case 138: case 139: case 134: case 135:
        return true;
    default:
        return false;
    }
}

} // namespace

bool CRepeatFrame::Open(const uint8_t* header, size_t size) {
    m_open = false;
    for (const auto& [begin, end] : NalUnits(header, size)) {
        if (end <= begin || (header[begin] & 0x1f) != kSpsNal) {
            continue;
        }
        const std::vector<uint8_t> rbsp = Unescape(header + begin + 1, end - begin - 1);
        BitReader r(rbsp);
        const uint32_t profile = r.Bits(8);
        r.Bits(16); // constraints, level
        m_spsId = r.Ue();
        if (HighProfile(profile)) {
            const uint32_t chroma = r.Ue();
            if (chroma == 3 && r.Bit()) {
                return false; // separate colour planes
            }
            r.Ue(); // bit depths
            r.Ue();
            r.Bit();
            if (r.Bit()) {
                return false; // scaling matrices: not worth parsing, x264 writes none here
            }
        }
        m_frameNumBits = r.Ue() + 4;
        const uint32_t pocType = r.Ue();
        const uint32_t references = r.Ue();
        r.Bit(); // gaps allowed
        const uint32_t widthMbs = r.Ue() + 1;
        const uint32_t heightMbs = r.Ue() + 1;
        const uint32_t frameMbsOnly = r.Bit();
        // Picture order from the frame number, and a single reference frame: the repeated
        // frame then takes the place of the one it repeats, and nothing else moves.
        if (r.Failed() || pocType != 2 || references != 1 || !frameMbsOnly ||
            m_frameNumBits > 16) {
            return false;
        }
        m_maxFrameNum = 1u << m_frameNumBits;
        m_macroblocks = widthMbs * heightMbs;
        BitWriter pps;
        pps.Bits(0x68, 8); // a reference NAL, type 8
        pps.Ue(kPpsId);
        pps.Ue(m_spsId);
        pps.Bits(0, 1); // CAVLC: a skip run needs no arithmetic coder
        pps.Bits(0, 1); // no field order
        pps.Ue(0);      // one slice group
        pps.Ue(0);      // one reference by default in each list
        pps.Ue(0);
        pps.Bits(0, 1); // no weighted prediction
        pps.Bits(0, 2);
        pps.Ue(0);      // quantizers 26 + 0 (signed 0 is coded as unsigned 0), no chroma offset
        pps.Ue(0);
        pps.Ue(0);
        pps.Bits(1, 1); // deblocking control present: the slice turns it off
        pps.Bits(0, 1); // no constrained intra
        pps.Bits(0, 1); // no redundant pictures
        m_pps.clear();
        AppendEscaped(m_pps, pps.Finish());
        m_nextFrameNum = 1;
        m_open = true;
        return true;
    }
    return false;
}

std::vector<uint8_t> CRepeatFrame::Repeat() {
    BitWriter slice;
    slice.Bits(0x41, 8); // a reference NAL, type 1: a slice of a non-IDR picture
    slice.Ue(0);         // from the first macroblock
    slice.Ue(5);         // P, as every slice of the picture
    slice.Ue(kPpsId);
    slice.Bits(m_nextFrameNum, m_frameNumBits);
    slice.Bits(0, 1); // the default number of references
    slice.Bits(0, 1); // the reference list as it is
    slice.Bits(0, 1); // sliding window reference marking
    slice.Ue(0);      // no quantizer change (signed 0)
    slice.Ue(1);      // no deblocking
    slice.Ue(m_macroblocks); // every macroblock skipped
    std::vector<uint8_t> frame;
    AppendEscaped(frame, slice.Finish());
    m_nextFrameNum = (m_nextFrameNum + 1) % m_maxFrameNum;
    return frame;
}

std::vector<uint8_t> CRepeatFrame::Renumber(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    out.reserve(size + 16);
    bool slices = false;
    bool idr = false;
    for (const auto& [begin, end] : NalUnits(data, size)) {
        if (end <= begin) {
            continue;
        }
        const uint8_t type = data[begin] & 0x1f;
        std::vector<uint8_t> rbsp = Unescape(data + begin, end - begin);
        if (type == kSliceNal) {
            BitReader r(rbsp);
            r.Bits(8);
            r.Ue(); // first macroblock
            r.Ue(); // slice type
            r.Ue(); // parameter set
            const size_t at = r.Position();
            if (!r.Failed() && at + m_frameNumBits <= rbsp.size() * 8) {
                for (uint32_t i = 0; i < m_frameNumBits; ++i) {
                    const uint32_t bit = (m_nextFrameNum >> (m_frameNumBits - 1 - i)) & 1;
                    uint8_t& byte = rbsp[(at + i) / 8];
                    const uint8_t mask = uint8_t(0x80 >> ((at + i) % 8));
                    byte = bit ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
                }
            }
            slices = true;
        } else if (type == kIdrNal) {
            idr = true;
        }
        AppendEscaped(out, rbsp);
    }
    if (idr) {
        m_nextFrameNum = 1;
    } else if (slices) {
        m_nextFrameNum = (m_nextFrameNum + 1) % m_maxFrameNum;
    }
    return out;
}

} // namespace rtmpcastrel
