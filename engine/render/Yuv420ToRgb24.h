// Planar YUV 4:2:0 (BT.601, studio range) to 24-bit pixels in blue, green, red byte order,
// in 13-bit fixed point. Planes are tightly packed (chroma rows of (width + 1) / 2 bytes); the
// output has rows of width * 3 bytes. A negative height converts |height| rows bottom-up (the
// picture's first row becomes the last output row), as device-independent bitmaps store them.
#pragma once

#include <cstdint>

void Yuv420ToRgb24(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width, int height);
