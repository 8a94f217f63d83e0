#pragma once

#include <cstdint>

// G.711 encoders of the talk path: 16-bit little-endian samples in, one code byte per sample
// out. A sample is coded by its magnitude (the most negative sample as 32767) with the sign bit
// cleared for negative samples. Both return 1 and write inputBytes / 2 codes (*outputBytes).
int G711AlawEncode(const char* input, unsigned char* output, int inputBytes, int* outputBytes);
int G711UlawEncode(const char* input, unsigned char* output, int inputBytes, int* outputBytes);

// The A-law code of one sample by the same rule.
unsigned char LinearToAlaw(int16_t sample);
unsigned char LinearToUlaw(int16_t sample);
