#include "platform/playapi/G711.h"

#include <array>

namespace playapi {

int16_t AlawToLinear(uint8_t code)
{
    // Even bits are inverted on the line; then sign (bit 7), segment (bits 4-6), step (bits 0-3).
    const uint8_t a = code ^ 0x55;
    const int segment = (a >> 4) & 0x07;
    int magnitude = ((a & 0x0F) << 4) + 8;
    if (segment != 0) {
        magnitude = (magnitude + 0x100) << (segment - 1);
    }
    return static_cast<int16_t>((a & 0x80) != 0 ? magnitude : -magnitude);
}

int16_t MulawToLinear(uint8_t code)
{
    // All bits are inverted on the line; the bias of 0x84 is taken back after shifting.
    const uint8_t u = static_cast<uint8_t>(~code);
    const int segment = (u >> 4) & 0x07;
    const int magnitude = ((((u & 0x0F) << 3) + 0x84) << segment) - 0x84;
    return static_cast<int16_t>((u & 0x80) != 0 ? -magnitude : magnitude);
}

namespace {
template <int16_t (*Fn)(uint8_t)>
std::array<int16_t, 256> MakeTable()
{
    std::array<int16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        table[static_cast<size_t>(i)] = Fn(static_cast<uint8_t>(i));
    }
    return table;
}
}  // namespace

void DecodeAlaw(const uint8_t* in, size_t count, int16_t* out)
{
    static const std::array<int16_t, 256> table = MakeTable<AlawToLinear>();
    for (size_t i = 0; i < count; ++i) {
        out[i] = table[in[i]];
    }
}

void DecodeMulaw(const uint8_t* in, size_t count, int16_t* out)
{
    static const std::array<int16_t, 256> table = MakeTable<MulawToLinear>();
    for (size_t i = 0; i < count; ++i) {
        out[i] = table[in[i]];
    }
}

}  // namespace playapi
