#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace devsim {

// G.711 companding of 16-bit linear samples (8 kHz telephony audio): A-law and mu-law, one
// byte per sample. Encoding uses the top 13 (A-law) or 14 (mu-law) bits of the sample as the
// standard does; decoding gives the middle of each quantisation step.
enum class G711Law : uint8_t {
    ALaw = 0,
    MuLaw = 1,
};

namespace g711 {

uint8_t LinearToAlaw(int16_t sample);
int16_t AlawToLinear(uint8_t code);
uint8_t LinearToUlaw(int16_t sample);
int16_t UlawToLinear(uint8_t code);

uint8_t Encode(G711Law law, int16_t sample);
int16_t Decode(G711Law law, uint8_t code);

// Whole blocks: one code per sample.
std::vector<uint8_t> Encode(G711Law law, std::span<const int16_t> samples);
std::vector<int16_t> Decode(G711Law law, std::span<const uint8_t> codes);

} // namespace g711
} // namespace devsim
