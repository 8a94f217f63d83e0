// G.711 A-law and mu-law expansion to 16-bit linear samples (ITU-T G.711 decoding rules).
#pragma once

#include <cstddef>
#include <cstdint>

namespace playapi {

int16_t AlawToLinear(uint8_t code);
int16_t MulawToLinear(uint8_t code);

// Expands count codes into out (count samples).
void DecodeAlaw(const uint8_t* in, size_t count, int16_t* out);
void DecodeMulaw(const uint8_t* in, size_t count, int16_t* out);

}  // namespace playapi
