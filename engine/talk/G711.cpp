#include "engine/talk/G711.h"

#include <array>
#include <cstring>

namespace {

// Magnitude of a sample; the most negative one counts as the largest positive.
int Magnitude(int16_t s)
{
    if (s == INT16_MIN)
        return 32767;
    return s < 0 ? -s : s;
}

// ITU-T G.711 A-law code of a non-negative 16-bit value.
unsigned char AlawOfMagnitude(int m)
{
    static constexpr std::array<int, 8> kSegmentEnd{0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    const int v = m >> 3;  // 13-bit linear
    int seg = 0;
    while (seg < 8 && v > kSegmentEnd[seg])
        ++seg;
    if (seg >= 8)
        return 0x7F ^ 0xD5;
    int code = seg << 4;
    code |= seg < 2 ? (v >> 1) & 0x0F : (v >> seg) & 0x0F;
    return static_cast<unsigned char>(code ^ 0xD5);
}

// ITU-T G.711 mu-law code of a non-negative 16-bit value.
unsigned char UlawOfMagnitude(int m)
{
    static constexpr std::array<int, 8> kSegmentEnd{0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    constexpr int kClip = 8159;
    constexpr int kBias = 0x84 >> 2;
    int v = m >> 2;  // 14-bit linear
    if (v > kClip)
        v = kClip;
    v += kBias;
    int seg = 0;
    while (seg < 8 && v > kSegmentEnd[seg])
        ++seg;
    if (seg >= 8)
        return 0x7F ^ 0xFF;
    const int code = (seg << 4) | ((v >> (seg + 1)) & 0x0F);
    return static_cast<unsigned char>(code ^ 0xFF);
}

template <unsigned char (*Code)(int16_t)>
int Encode(const char* input, unsigned char* output, int inputBytes, int* outputBytes)
{
    const int count = inputBytes > 0 ? inputBytes / 2 : 0;
    for (int i = 0; i < count; ++i) {
        int16_t s;
        std::memcpy(&s, input + 2 * i, sizeof s);  // the samples need not be aligned
        output[i] = Code(s);
    }
    if (outputBytes)
        *outputBytes = count;
    return 1;
}

// Code tables over all 65536 samples, built once: the encoders are plain lookups.
struct Tables {
    std::array<unsigned char, 65536> alaw;
    std::array<unsigned char, 65536> ulaw;
    Tables()
    {
        for (int i = 0; i < 65536; ++i) {
            const auto s = static_cast<int16_t>(static_cast<uint16_t>(i));
            const int m = Magnitude(s);
            alaw[i] = static_cast<unsigned char>(AlawOfMagnitude(m) & (s < 0 ? 0x7F : 0xFF));
            ulaw[i] = static_cast<unsigned char>(UlawOfMagnitude(m) & (s < 0 ? 0x7F : 0xFF));
        }
    }
};

const Tables& CodeTables()
{
    static const Tables tables;
    return tables;
}

}  // namespace

unsigned char LinearToAlaw(int16_t sample) { return CodeTables().alaw[static_cast<uint16_t>(sample)]; }

unsigned char LinearToUlaw(int16_t sample) { return CodeTables().ulaw[static_cast<uint16_t>(sample)]; }

int G711AlawEncode(const char* input, unsigned char* output, int inputBytes, int* outputBytes)
{
    return Encode<LinearToAlaw>(input, output, inputBytes, outputBytes);
}

int G711UlawEncode(const char* input, unsigned char* output, int inputBytes, int* outputBytes)
{
    return Encode<LinearToUlaw>(input, output, inputBytes, outputBytes);
}
