/*
 * Copies planar 4:2:0 pictures into surface memory, either interleaved as 4:2:2 or plane by plane.
 * One template does the interleaving, with the byte order fixed at compile time by its two
 * wrappers. Source rows follow each other without gaps while output rows advance by pitch, so
 * padding at the end of a surface row stays untouched.
 */
#include "engine/render/PixelPackers.h"

#include <cstddef>
#include <cstring>

namespace {

// Packs 4:2:2 rows; o0..o3 are the byte positions of Y0, U, Y1, V within each 4-byte group.
template <int Y0, int U, int Y1, int V>
void Pack422(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width, int height)
{
    if (y == nullptr || u == nullptr || v == nullptr || dst == nullptr || width <= 0 || height <= 0)
        return;
    // Rounded up for an odd width: 5 pixels have 3 chroma samples but only 2 full pairs, and the
    // third sample goes with the last pixel.
    const int chromaWidth = (width + 1) / 2;
    const int pairs = width / 2;
    for (int row = 0; row < height; ++row) {
        const uint8_t* ys = y + static_cast<size_t>(row) * static_cast<size_t>(width);
        // Rows 0 and 1 read chroma row 0, rows 2 and 3 read row 1.
        const uint8_t* us = u + static_cast<size_t>(row / 2) * static_cast<size_t>(chromaWidth);
        const uint8_t* vs = v + static_cast<size_t>(row / 2) * static_cast<size_t>(chromaWidth);
        uint8_t* out = dst + static_cast<size_t>(row) * static_cast<size_t>(pitch);
        // The compiler vectorises this loop; no width restriction.
        for (int i = 0; i < pairs; ++i) {
            out[4 * i + Y0] = ys[2 * i];
            out[4 * i + U] = us[i];
            out[4 * i + Y1] = ys[2 * i + 1];
            out[4 * i + V] = vs[i];
        }
        // This still writes a whole 4-byte group, so a row of 5 pixels takes 12 bytes and pitch
        // must be at least that.
        if ((width & 1) != 0) {
            // The odd last pixel: its own sample twice.
            out[4 * pairs + Y0] = ys[width - 1];
            out[4 * pairs + U] = us[pairs];
            out[4 * pairs + Y1] = ys[width - 1];
            out[4 * pairs + V] = vs[pairs];
        }
    }
}

}  // namespace

void PackUYVY(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width, int height)
{
    // The template order is Y0, U, Y1, V, so this puts U at byte 0, Y0 at 1, V at 2 and Y1 at 3.
    Pack422<1, 0, 3, 2>(y, u, v, dst, pitch, width, height);
}

void PackYUY2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width, int height)
{
    Pack422<0, 1, 2, 3>(y, u, v, dst, pitch, width, height);
}

void CopyPlanesYV12(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width,
                    int height)
{
    if (y == nullptr || u == nullptr || v == nullptr || dst == nullptr || width <= 0 || height <= 0)
        return;
    for (int row = 0; row < height; ++row)
        std::memcpy(dst + static_cast<size_t>(row) * static_cast<size_t>(pitch), y + static_cast<size_t>(row) * static_cast<size_t>(width),
                    static_cast<size_t>(width));
    if (height < 2)
        return;
    const int chromaWidth = (width + 1) / 2;
    const int chromaPitch = pitch / 2;
    const size_t planeY = static_cast<size_t>(pitch) * static_cast<size_t>(height);
    uint8_t* vOut = dst + planeY;
    // A chroma plane takes a quarter of the luma plane. With pitch 8 and height 4, V starts at 32
    // and U at 40.
    uint8_t* uOut = dst + planeY * 5 / 4;
    for (int row = 0; row < height / 2; ++row) {
        const size_t in = static_cast<size_t>(row) * static_cast<size_t>(chromaWidth);
        const size_t out = static_cast<size_t>(row) * static_cast<size_t>(chromaPitch);
        std::memcpy(vOut + out, v + in, static_cast<size_t>(chromaWidth));
        std::memcpy(uOut + out, u + in, static_cast<size_t>(chromaWidth));
    }
}
