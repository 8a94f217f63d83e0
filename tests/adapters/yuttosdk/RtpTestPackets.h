// Builders for RTP packets, H.264 parameter sets and MPEG-4 headers, and a listener that cuts
// the delivered blocks back into frames: fixtures for the reassembly tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "adapters/yuttosdk/RTPTransListener.h"

namespace rtptest {

using Bytes = std::vector<uint8_t>;

// Plain settings for one packet; Rtp turns them into bytes without checking them. Keep csrcCount
// within 0 to 15, because the header has four bits for it while the body gets csrcCount * 4 bytes.
struct RtpSpec {
    uint16_t seq = 0;
    uint32_t ts = 0;
    bool marker = false;
    int payloadType = 96;
    int csrcCount = 0;
    int extensionWords = -1;  // -1: no extension header
    uint32_t ssrc = 0x11223344;
};

inline Bytes Rtp(const RtpSpec& s, const Bytes& payload)
{
    Bytes p;
    // The version 2 bits, the extension flag and the CSRC count share this byte: two CSRCs plus an
    // extension give 0x92.
    p.push_back(static_cast<uint8_t>(0x80 | (s.extensionWords >= 0 ? 0x10 : 0) | (s.csrcCount & 0x0F)));
    p.push_back(static_cast<uint8_t>((s.marker ? 0x80 : 0) | (s.payloadType & 0x7F)));
    p.push_back(static_cast<uint8_t>(s.seq >> 8));
    p.push_back(static_cast<uint8_t>(s.seq));
    // Multi-byte fields go out in network order, so a timestamp of 0x01020304 becomes 01 02 03 04.
    for (int shift = 24; shift >= 0; shift -= 8)
        p.push_back(static_cast<uint8_t>(s.ts >> shift));
    for (int shift = 24; shift >= 0; shift -= 8)
        p.push_back(static_cast<uint8_t>(s.ssrc >> shift));
    for (int i = 0; i < s.csrcCount * 4; ++i)
        p.push_back(0xCC);
    // Zero words still write the four-byte extension header with a length of 0. The length counts
    // the 32-bit words that follow and leaves out these four bytes.
    if (s.extensionWords >= 0) {
        p.insert(p.end(), {0xBE, 0xDE, static_cast<uint8_t>(s.extensionWords >> 8),
                           static_cast<uint8_t>(s.extensionWords)});
        for (int i = 0; i < s.extensionWords * 4; ++i)
            p.push_back(0xEE);
    }
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// Packs bits from the most significant end of each byte. m_bit is the next free position in the
// last byte, and 0 means a new byte must be started first. Finish pads the stored bytes
// themselves, so call it once, after the last field.
class BitWriter {
public:
    void Bits(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            Bit((value >> i) & 1u);
    }
    void Bit(uint32_t b)
    {
        if (m_bit == 0)
            m_bytes.push_back(0);
        if (b)
            m_bytes.back() |= static_cast<uint8_t>(0x80 >> m_bit);
        m_bit = (m_bit + 1) & 7;
    }
    void Ue(uint32_t v)
    {
        // Writes v + 1 in binary behind one zero for each bit after its first: 4 becomes 5, binary
        // 101, and goes out as 00101. The sum is 64 bits wide so that the largest v does not wrap
        // to 0.
        const uint64_t x = uint64_t{v} + 1;
        int len = 0;
        while ((x >> len) > 1)
            ++len;
        Bits(0, len);
        for (int i = len; i >= 0; --i)
            Bit(static_cast<uint32_t>((x >> i) & 1u));
    }
    void Se(int32_t v) { Ue(v > 0 ? static_cast<uint32_t>(2 * v - 1) : static_cast<uint32_t>(-2 * v)); }
    // rbsp_trailing_bits
    Bytes Finish()
    {
        // The stop bit is written even on a byte boundary, where it adds a whole 0x80 byte.
        Bit(1);
        while (m_bit != 0)
            Bit(0);
        return m_bytes;
    }

private:
    Bytes m_bytes;
    int m_bit = 0;
};

// Sizes count 16-pixel macroblocks, so the defaults describe 1280x720. With frameMbsOnly false, a
// map unit covers two macroblock rows. Crop values are in crop units, whose pixel size depends on
// the chroma format and on frameMbsOnly.
struct SpsSpec {
    int profile = 66;
    int chromaFormat = 1;  // written only for the high profiles
    int widthMbs = 80;
    int heightMapUnits = 45;
    bool frameMbsOnly = true;
    int cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
    // Sps writes the extra field of type 0 and nothing extra for type 2; type 1 has further fields
    // in H.264 that are not written here, so use 0 or 2.
    int pocType = 2;
};

// An SPS NAL unit (header byte 0x67 first, emulation prevention applied).
inline Bytes Sps(const SpsSpec& s)
{
    BitWriter w;
    w.Bits(static_cast<uint32_t>(s.profile), 8);
    w.Bits(0, 8);
    w.Bits(40, 8);
    w.Ue(0);
    // Only these profiles carry the chroma, bit depth and scaling fields. Written for profile 66,
    // they would shift every field after them.
    if (s.profile == 100 || s.profile == 110 || s.profile == 122 || s.profile == 244) {
        w.Ue(static_cast<uint32_t>(s.chromaFormat));
        if (s.chromaFormat == 3)
            w.Bit(0);
        w.Ue(0);
        w.Ue(0);
        w.Bit(0);
        w.Bit(0);
    }
    w.Ue(4);  // log2_max_frame_num - 4
    w.Ue(static_cast<uint32_t>(s.pocType));
    if (s.pocType == 0)
        w.Ue(4);
    w.Ue(1);  // max_num_ref_frames
    w.Bit(0);
    w.Ue(static_cast<uint32_t>(s.widthMbs - 1));
    w.Ue(static_cast<uint32_t>(s.heightMapUnits - 1));
    w.Bit(s.frameMbsOnly ? 1 : 0);
    // A set that allows field coding has one more flag here, before the direct-inference bit.
    if (!s.frameMbsOnly)
        w.Bit(0);
    w.Bit(1);
    const bool crop = s.cropLeft || s.cropRight || s.cropTop || s.cropBottom;
    w.Bit(crop ? 1 : 0);
    if (crop) {
        w.Ue(static_cast<uint32_t>(s.cropLeft));
        w.Ue(static_cast<uint32_t>(s.cropRight));
        w.Ue(static_cast<uint32_t>(s.cropTop));
        w.Ue(static_cast<uint32_t>(s.cropBottom));
    }
    w.Bit(0);  // no VUI
    const Bytes rbsp = w.Finish();
    Bytes nal{0x67};
    int zeros = 0;
    for (uint8_t b : rbsp) {
        // After two zeros, a byte of 0 to 3 gets a 3 in front, so 00 00 01 becomes 00 00 03 01 and
        // cannot pass for a start code. The count restarts at the inserted byte, and b itself is
        // then counted below.
        if (zeros >= 2 && b <= 3) {
            nal.push_back(3);
            zeros = 0;
        }
        nal.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return nal;
}

inline Bytes Pps() { return {0x68, 0xCE, 0x3C, 0x80}; }
inline Bytes Sei() { return {0x06, 0x05, 0x03, 0xAA, 0xBB, 0xCC, 0x80}; }

// A slice NAL of `size` bytes: header byte then a recognisable pattern.
inline Bytes Slice(uint8_t header, size_t size, uint8_t seed = 1)
{
    // Size must be at least 1 for the header byte. Neighbouring pattern bytes differ by 13 modulo
    // 256, so the pattern has no two zeros in a row and cannot imitate a start code.
    Bytes b(size);
    b[0] = header;
    for (size_t i = 1; i < size; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 13);
    return b;
}

inline Bytes AnnexB(std::initializer_list<Bytes> nals)
{
    Bytes out;
    for (const Bytes& n : nals) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), n.begin(), n.end());
    }
    return out;
}

// FU-A fragments of one NAL unit, each carrying at most `chunk` bytes of the unit's payload.
inline std::vector<Bytes> FuA(const Bytes& nal, size_t chunk)
{
    std::vector<Bytes> out;
    // The unit's own header byte is not sent: its top three bits move here and its type goes into
    // the FU header. For 0x65 the indicator is 0x7C, the first fragment has 0x85 and the last
    // 0x45. A unit that fits one fragment gets both flags. Chunk must be at least 1, or pos would
    // not advance.
    const uint8_t indicator = static_cast<uint8_t>((nal[0] & 0xE0) | 28);
    size_t pos = 1;
    while (pos < nal.size()) {
        const size_t n = std::min(chunk, nal.size() - pos);
        uint8_t header = nal[0] & 0x1F;
        if (pos == 1)
            header |= 0x80;
        if (pos + n == nal.size())
            header |= 0x40;
        Bytes f{indicator, header};
        f.insert(f.end(), nal.begin() + static_cast<long>(pos), nal.begin() + static_cast<long>(pos + n));
        out.push_back(f);
        pos += n;
    }
    return out;
}

inline Bytes StapA(std::initializer_list<Bytes> nals)
{
    // Each unit follows a 16-bit big-endian size, so a unit must stay below 65536 bytes.
    Bytes out{24};
    for (const Bytes& n : nals) {
        out.push_back(static_cast<uint8_t>(n.size() >> 8));
        out.push_back(static_cast<uint8_t>(n.size()));
        out.insert(out.end(), n.begin(), n.end());
    }
    return out;
}

struct DeliveredFrame {
    Bytes header;
    Bytes payload;
    int blocks = 0;
    bool Key() const { return header.size() == 16; }
    uint32_t LengthField() const
    {
        // The length is little-endian, at offset 12 in a 16-byte header and 4 in an 8-byte one: 00
        // 10 00 00 reads as 4096.
        const size_t at = Key() ? 12 : 4;
        return static_cast<uint32_t>(header[at]) | header[at + 1] << 8 | header[at + 2] << 16 |
               static_cast<uint32_t>(header[at + 3]) << 24;
    }
};

// Cuts the delivered blocks back into frames by the header's length field.
class FrameCollector : public RTPTransListener {
public:
    void OnFrame(int dataType, uint8_t* buffer, int length) override
    {
        lastDataType = dataType;
        Bytes block(buffer, buffer + length);
        // Nothing outstanding means this block opens a new frame. It must hold the complete
        // header, because LengthField indexes into it.
        if (m_remaining == 0) {
            DeliveredFrame f;
            const size_t headerSize = (length >= 4 && buffer[3] == 0xFD) ? 16 : 8;
            f.header.assign(block.begin(), block.begin() + static_cast<long>(std::min(headerSize, block.size())));
            frames.push_back(f);
            m_remaining = frames.back().LengthField();
            block.erase(block.begin(), block.begin() + static_cast<long>(frames.back().header.size()));
        }
        DeliveredFrame& f = frames.back();
        ++f.blocks;
        f.payload.insert(f.payload.end(), block.begin(), block.end());
        // Clamped because the counter is unsigned: a block longer than the remainder would
        // otherwise wrap it to a huge value. The surplus bytes still land in the payload, where a
        // test can see them.
        m_remaining -= std::min<size_t>(m_remaining, block.size());
    }

    // A frame is added with its first block, so the last entry may still be incomplete.
    std::vector<DeliveredFrame> frames;
    int lastDataType = -1;

private:
    size_t m_remaining = 0;
};

}  // namespace rtptest
