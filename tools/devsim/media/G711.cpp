#include "G711.h"

#include <array>

namespace devsim::g711 {

namespace {

// Upper ends of the eight segments, on the 13-bit (A-law) and 14-bit biased (mu-law) scales.
constexpr std::array<int, 8> kAlawSegmentEnd{0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
constexpr std::array<int, 8> kUlawSegmentEnd{0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};

constexpr int kUlawBias = 0x84;   // added before the segment search: the mu-law curve's offset
constexpr int kUlawClip = 8159;   // largest magnitude on the 14-bit scale that still fits

constexpr int Segment(const std::array<int, 8>& ends, int magnitude)
{
    int seg = 0;
    while (seg < 8 && magnitude > ends[static_cast<size_t>(seg)])
        ++seg;
    return seg;
}

constexpr uint8_t EncodeAlaw(int16_t sample)
{
    int pcm = sample >> 3;  // 13 significant bits
    uint8_t mask = 0xD5;    // sign bit set for positive values, even bits inverted
    if (pcm < 0) {
        mask = 0x55;
        pcm = -pcm - 1;
    }
    const int seg = Segment(kAlawSegmentEnd, pcm);
    if (seg >= 8)
        return static_cast<uint8_t>(0x7F ^ mask);
    int code = seg << 4;
    code |= seg < 2 ? (pcm >> 1) & 0x0F : (pcm >> seg) & 0x0F;
    return static_cast<uint8_t>(code ^ mask);
}

constexpr int16_t DecodeAlaw(uint8_t code)
{
    const int a = code ^ 0x55;
    int t = (a & 0x0F) << 4;
    const int seg = (a & 0x70) >> 4;
    if (seg == 0) {
        t += 8;
    } else {
        t += 0x108;
        t <<= seg - 1;
    }
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

constexpr uint8_t EncodeUlaw(int16_t sample)
{
    // 14 significant bits; negative values by one's complement, so -1 lands on negative zero
    // just as 0 lands on positive zero.
    int pcm = sample >> 2;
    uint8_t mask = 0xFF;  // codes are sent inverted
    if (pcm < 0) {
        pcm = ~sample >> 2;
        mask = 0x7F;
    }
    if (pcm > kUlawClip)
        pcm = kUlawClip;
    pcm += kUlawBias >> 2;
    const int seg = Segment(kUlawSegmentEnd, pcm);
    if (seg >= 8)
        return static_cast<uint8_t>(0x7F ^ mask);
    const int code = (seg << 4) | ((pcm >> (seg + 1)) & 0x0F);
    return static_cast<uint8_t>(code ^ mask);
}

constexpr int16_t DecodeUlaw(uint8_t code)
{
    const int u = ~code & 0xFF;
    int t = ((u & 0x0F) << 3) + kUlawBias;
    t <<= (u & 0x70) >> 4;
    return static_cast<int16_t>((u & 0x80) ? kUlawBias - t : t - kUlawBias);
}

template <int16_t (*Decoder)(uint8_t)>
constexpr std::array<int16_t, 256> MakeDecodeTable()
{
    std::array<int16_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[static_cast<size_t>(i)] = Decoder(static_cast<uint8_t>(i));
    return table;
}

constexpr std::array<int16_t, 256> kAlawTable = MakeDecodeTable<DecodeAlaw>();
constexpr std::array<int16_t, 256> kUlawTable = MakeDecodeTable<DecodeUlaw>();

// Reference points of the standard, checked while compiling.
static_assert(EncodeAlaw(0) == 0xD5 && EncodeUlaw(0) == 0xFF);
static_assert(EncodeAlaw(32767) == 0xAA && EncodeAlaw(-32768) == 0x2A);
static_assert(EncodeUlaw(32767) == 0x80 && EncodeUlaw(-32768) == 0x00 && EncodeUlaw(-1) == 0x7F);
static_assert(kAlawTable[0xD5] == 8 && kUlawTable[0xFF] == 0);

} // namespace

uint8_t LinearToAlaw(int16_t sample) { return EncodeAlaw(sample); }
int16_t AlawToLinear(uint8_t code) { return kAlawTable[code]; }
uint8_t LinearToUlaw(int16_t sample) { return EncodeUlaw(sample); }
int16_t UlawToLinear(uint8_t code) { return kUlawTable[code]; }

uint8_t Encode(G711Law law, int16_t sample)
{
    return law == G711Law::ALaw ? EncodeAlaw(sample) : EncodeUlaw(sample);
}

int16_t Decode(G711Law law, uint8_t code)
{
    return law == G711Law::ALaw ? kAlawTable[code] : kUlawTable[code];
}

std::vector<uint8_t> Encode(G711Law law, std::span<const int16_t> samples)
{
    std::vector<uint8_t> codes(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        codes[i] = Encode(law, samples[i]);
    return codes;
}

std::vector<int16_t> Decode(G711Law law, std::span<const uint8_t> codes)
{
    const auto& table = law == G711Law::ALaw ? kAlawTable : kUlawTable;
    std::vector<int16_t> samples(codes.size());
    for (size_t i = 0; i < codes.size(); ++i)
        samples[i] = table[codes[i]];
    return samples;
}

} // namespace devsim::g711
