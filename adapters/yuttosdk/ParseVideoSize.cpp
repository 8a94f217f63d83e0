/*
 * Finds the picture size by scanning for start codes and parsing the parameter set behind them.
 * ParseVideoSize picks the parser: ReadSps for H.264, on a copy cleaned by Unescape, or ReadVol
 * for MPEG-4, on the raw bytes. Both read field after field through BitReader, since a field's
 * position depends on those before it, and give up at the first failed read. The caller's outputs
 * are written only on success, and a set that fails does not end the scan.
 */
#include "adapters/yuttosdk/ParseVideoSize.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace {

// MSB-first bit reader that fails instead of reading past its end.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : m_data(data), m_bits(size * 8) {}

    // A failed read leaves the position where it was. Zero bits are a valid request and give 0,
    // which Ue needs for its shortest code.
    std::optional<uint32_t> Bits(int n)
    {
        if (n < 0 || n > 32 || m_pos + static_cast<size_t>(n) > m_bits)
            return std::nullopt;
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++m_pos)
            v = v << 1 | ((m_data[m_pos >> 3] >> (7 - (m_pos & 7))) & 1u);
        return v;
    }
    // Unsigned Exp-Golomb code: count the zeros before the first 1, then read that many bits.
    // 00101 has two zeros and the rest 01, so the value is 4 - 1 + 1 = 4. With at most 31 zeros
    // the result fits 32 bits.
    std::optional<uint32_t> Ue()
    {
        int zeros = 0;
        for (;;) {
            auto bit = Bits(1);
            if (!bit)
                return std::nullopt;
            if (*bit)
                break;
            if (++zeros > 31)
                return std::nullopt;
        }
        auto rest = Bits(zeros);
        if (!rest)
            return std::nullopt;
        return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + *rest);
    }
    std::optional<int32_t> Se()
    {
        auto v = Ue();
        if (!v)
            return std::nullopt;
        // Codes 1, 2, 3, 4 stand for 1, -1, 2, -2. The 64-bit copy keeps k + 1 and the negation
        // from overflowing.
        const int64_t k = *v;
        return static_cast<int32_t>((k & 1) ? (k + 1) / 2 : -(k / 2));
    }

private:
    const uint8_t* m_data;
    size_t m_bits;
    size_t m_pos = 0;
};

// Declares var as an optional in the current scope and leaves the function with false when it is
// empty. It expands to two statements, so it needs braces under an if or a loop. Fields whose
// value is not used are still read, to move the position on.
#define READ_OR_FAIL(var, expr) \
    auto var = (expr);          \
    if (!var)                   \
        return false;

bool SkipScalingList(BitReader& r, int size)
{
    int last = 8;
    int next = 8;
    for (int j = 0; j < size; ++j) {
        if (next != 0) {
            READ_OR_FAIL(delta, r.Se());
            if (*delta < -128 || *delta > 127)
                return false;
            // A next of 0 ends the coded part: a first delta of -8 gives (8 - 8 + 256) % 256 = 0,
            // and no further delta is read for this list. Adding 256 keeps the sum from being
            // negative before the modulo.
            next = (last + *delta + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
    return true;
}

// rbsp: the SPS without its NAL header byte and without emulation-prevention bytes.
bool ReadSps(const std::vector<uint8_t>& rbsp, int* width, int* height)
{
    BitReader r(rbsp.data(), rbsp.size());
    READ_OR_FAIL(profile, r.Bits(8));
    READ_OR_FAIL(constraints, r.Bits(8));
    READ_OR_FAIL(level, r.Bits(8));
    READ_OR_FAIL(spsId, r.Ue());
    if (*spsId > 31)
        return false;
    // Profiles outside the list below do not code a chroma format; 1 means 4:2:0.
    uint32_t chromaFormat = 1;
    bool separateColourPlanes = false;
    switch (*profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128:
    case 138: case 139: case 134: case 135: {
        READ_OR_FAIL(chroma, r.Ue());
        if (*chroma > 3)
            return false;
        chromaFormat = *chroma;
        if (chromaFormat == 3) {
            READ_OR_FAIL(separate, r.Bits(1));
            separateColourPlanes = *separate != 0;
        }
        READ_OR_FAIL(depthLuma, r.Ue());
        READ_OR_FAIL(depthChroma, r.Ue());
        READ_OR_FAIL(bypass, r.Bits(1));
        READ_OR_FAIL(scalingPresent, r.Bits(1));
        if (*scalingPresent) {
            // 4:4:4 video has four more lists. The first six have 16 entries, the others 64.
            const int lists = chromaFormat != 3 ? 8 : 12;
            for (int i = 0; i < lists; ++i) {
                READ_OR_FAIL(present, r.Bits(1));
                if (*present && !SkipScalingList(r, i < 6 ? 16 : 64))
                    return false;
            }
        }
        break;
    }
    default:
        break;
    }
    READ_OR_FAIL(log2MaxFrameNum, r.Ue());
    READ_OR_FAIL(pocType, r.Ue());
    if (*pocType == 0) {
        READ_OR_FAIL(log2MaxPocLsb, r.Ue());
    } else if (*pocType == 1) {
        READ_OR_FAIL(alwaysZero, r.Bits(1));
        READ_OR_FAIL(offsetNonRef, r.Se());
        READ_OR_FAIL(offsetTopBottom, r.Se());
        READ_OR_FAIL(cycle, r.Ue());
        // Bounds the loop below, whose count comes from the stream.
        if (*cycle > 255)
            return false;
        for (uint32_t i = 0; i < *cycle; ++i) {
            READ_OR_FAIL(offset, r.Se());
        }
    } else if (*pocType != 2) {
        return false;
    }
    READ_OR_FAIL(maxRefFrames, r.Ue());
    READ_OR_FAIL(gaps, r.Bits(1));
    READ_OR_FAIL(widthMbsMinus1, r.Ue());
    READ_OR_FAIL(heightMapUnitsMinus1, r.Ue());
    READ_OR_FAIL(frameMbsOnly, r.Bits(1));
    if (!*frameMbsOnly) {
        READ_OR_FAIL(adaptive, r.Bits(1));
    }
    READ_OR_FAIL(direct8x8, r.Bits(1));
    READ_OR_FAIL(cropping, r.Bits(1));
    uint32_t crop[4] = {0, 0, 0, 0};  // left, right, top, bottom
    if (*cropping) {
        for (uint32_t& c : crop) {
            READ_OR_FAIL(v, r.Ue());
            c = *v;
        }
    }
    // Sizes beyond any real picture mean a damaged or hostile set.
    if (*widthMbsMinus1 >= 1024 || *heightMapUnitsMinus1 >= 1024)
        return false;
    const int64_t mbsOnly = *frameMbsOnly;
    // Separately coded colour planes are cropped like monochrome, in single luma samples.
    const int chromaArrayType = separateColourPlanes ? 0 : static_cast<int>(chromaFormat);
    int64_t cropUnitX = 1;
    int64_t cropUnitY = 2 - mbsOnly;
    if (chromaArrayType != 0) {
        const int64_t subWidthC = chromaFormat == 3 ? 1 : 2;
        const int64_t subHeightC = chromaFormat == 1 ? 2 : 1;
        cropUnitX = subWidthC;
        cropUnitY = subHeightC * (2 - mbsOnly);
    }
    // Coded sizes are whole macroblocks, and cropping trims them. For 1920x1080 in frame coding,
    // 119 gives 16 * 120 = 1920, and 67 gives 16 * 68 = 1088; a bottom crop of 4 in units of 2
    // takes off 8. Crop values can be close to 2^32, so the sums are 64-bit and an oversized crop
    // ends as a size of 0 or less, refused below.
    const int64_t w = 16 * (int64_t{*widthMbsMinus1} + 1) - cropUnitX * (int64_t{crop[0]} + crop[1]);
    const int64_t h = 16 * (2 - mbsOnly) * (int64_t{*heightMapUnitsMinus1} + 1) -
                      cropUnitY * (int64_t{crop[2]} + crop[3]);
    if (w <= 0 || h <= 0)
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

// Strips emulation-prevention bytes (00 00 03) from the NAL payload behind its header byte.
std::vector<uint8_t> Unescape(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out;
    out.reserve(size);
    int zeros = 0;
    for (size_t i = 0; i < size; ++i) {
        // 00 00 03 00 00 03 01 becomes 00 00 00 00 01: the count restarts after a dropped byte.
        if (zeros >= 2 && data[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = data[i] == 0 ? zeros + 1 : 0;
        out.push_back(data[i]);
    }
    return out;
}

bool ReadVol(const uint8_t* data, size_t size, int* width, int* height, int* clock)
{
    BitReader r(data, size);
    READ_OR_FAIL(randomAccess, r.Bits(1));
    READ_OR_FAIL(objectType, r.Bits(8));
    READ_OR_FAIL(hasLayerId, r.Bits(1));
    if (*hasLayerId) {
        READ_OR_FAIL(verid, r.Bits(4));
        READ_OR_FAIL(priority, r.Bits(3));
    }
    READ_OR_FAIL(aspect, r.Bits(4));
    // 15 announces an explicit pixel aspect ratio, two bytes more.
    if (*aspect == 15) {
        READ_OR_FAIL(par, r.Bits(16));
    }
    READ_OR_FAIL(controlParameters, r.Bits(1));
    if (*controlParameters) {
        READ_OR_FAIL(chromaAndDelay, r.Bits(3));
        READ_OR_FAIL(vbv, r.Bits(1));
        if (*vbv) {
            // bit rate, buffer size and occupancy with their marker bits: 79 bits in all
            READ_OR_FAIL(a, r.Bits(32));
            READ_OR_FAIL(b, r.Bits(32));
            READ_OR_FAIL(c, r.Bits(15));
        }
    }
    READ_OR_FAIL(shape, r.Bits(2));
    if (*shape != 0)
        return false;  // only rectangular layers carry a size here
    READ_OR_FAIL(marker1, r.Bits(1));
    READ_OR_FAIL(resolution, r.Bits(16));
    if (*resolution == 0)
        return false;
    READ_OR_FAIL(marker2, r.Bits(1));
    READ_OR_FAIL(fixedRate, r.Bits(1));
    if (*fixedRate) {
        // The increment takes as many bits as values below the resolution need, at least one: 25
        // needs 5 bits, 30000 needs 15. A wrong count would shift the width and height behind it.
        int bits = 1;
        while ((1u << bits) < *resolution)
            ++bits;
        READ_OR_FAIL(increment, r.Bits(bits));
    }
    READ_OR_FAIL(marker3, r.Bits(1));
    READ_OR_FAIL(w, r.Bits(13));
    READ_OR_FAIL(marker4, r.Bits(1));
    READ_OR_FAIL(h, r.Bits(13));
    if (*w == 0 || *h == 0)
        return false;
    *width = static_cast<int>(*w);
    *height = static_cast<int>(*h);
    *clock = static_cast<int>(*resolution);
    return true;
}

#undef READ_OR_FAIL

}  // namespace

int ParseVideoSize(int length, const uint8_t* buffer, int* width, int* height, int* clock)
{
    if (buffer == nullptr || length < 4 || width == nullptr || height == nullptr)
        return -1;
    int unusedClock = 0;
    // Gives the parsers a place to write, so they need no null check of their own.
    if (clock == nullptr)
        clock = &unusedClock;
    const size_t size = static_cast<size_t>(length);
    // The bound leaves at least one byte behind the four-byte start code.
    for (size_t i = 0; i + 4 < size; ++i) {
        if (buffer[i] != 0 || buffer[i + 1] != 0 || buffer[i + 2] != 1)
            continue;
        const uint8_t code = buffer[i + 3];
        if (code == 0xB0) {
            // The video object layer (start codes 20-2F) follows the sequence and object headers.
            for (size_t j = i + 4; j + 4 < size; ++j) {
                if (buffer[j] == 0 && buffer[j + 1] == 0 && buffer[j + 2] == 1 &&
                    (buffer[j + 3] & 0xF0) == 0x20) {
                    if (ReadVol(buffer + j + 4, size - j - 4, width, height, clock))
                        return 1;
                    // Only the first layer behind this sequence start is tried; the outer scan
                    // then goes on from the next byte.
                    break;
                }
            }
        } else if ((code & 0x1F) == 7) {
            const std::vector<uint8_t> rbsp = Unescape(buffer + i + 4, size - i - 4);
            if (ReadSps(rbsp, width, height)) {
                *clock = 0;
                return 1;
            }
        }
    }
    return -1;
}
