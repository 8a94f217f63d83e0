// Writers of a planar YUV 4:2:0 picture into the memory of a video surface.
//
// Arguments: Y, U, V planes of the picture, tightly packed (Y rows of `width` bytes, U and V rows
// of (width + 1) / 2 bytes, (height + 1) / 2 rows each); the surface memory and its pitch in
// bytes; the picture's width and height. Pure functions: any width and height work (an odd last
// column or row reuses the chroma of its neighbour); nothing is written outside height rows of
// the row length the format needs.
#pragma once

#include <cstdint>

// 4:2:2 packed U, Y0, V, Y1 (each chroma row used for two picture rows).
void PackUYVY(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width, int height);
// 4:2:2 packed Y0, U, Y1, V.
void PackYUY2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width, int height);
// Planar Y, then V at dst + pitch * height with pitch / 2, then U at dst + pitch * height * 5 / 4.
void CopyPlanesYV12(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width,
                    int height);

using PixelPacker = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int, int, int);
