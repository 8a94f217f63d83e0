/*
 * Converts a planar 4:2:0 picture to packed blue, green, red bytes in integer arithmetic. Tables
 * hold each sample value's contribution scaled by 8192, so a pixel costs a few lookups and sums,
 * and Component scales back and clamps. Output rows are exactly width * 3 bytes, without padding.
 */
#include "engine/render/Yuv420ToRgb24.h"

#include <array>
#include <cstddef>
#include <cstdlib>

namespace {

struct YuvTables {
    std::array<int32_t, 256> y;
    std::array<int32_t, 256> vr;
    std::array<int32_t, 256> ub;
    std::array<int32_t, 256> ug;
    std::array<int32_t, 256> vg;
};

// Built once, on first use (thread-safe static initialisation).
const YuvTables& BuildYuvTables()
{
    static const YuvTables tables = [] {
        YuvTables t{};
        for (int i = 0; i < 256; ++i) {
            const int c = i - 128;
            // 152560 is 16 * 9535, so luma 16 gives 0. Luma 235 gives 2088165, which with neutral
            // chroma (128) comes out as 254.
            t.y[static_cast<size_t>(i)] = 9535 * i - 152560;
            t.vr[static_cast<size_t>(i)] = 13074 * c;
            t.ub[static_cast<size_t>(i)] = 16531 * c;
            t.ug[static_cast<size_t>(i)] = 3203 * c;
            t.vg[static_cast<size_t>(i)] = 6660 * c;
        }
        return t;
    }();
    return tables;
}

uint8_t Component(int32_t sum)
{
    if (sum < 0)
        return 0;
    // The limit is 255 * 8192 - 1. Without the two clamps, sums outside the range would wrap in
    // the cast to a byte.
    if (sum > 2088959)
        return 255;
    return static_cast<uint8_t>(sum >> 13);
}

}  // namespace

void Yuv420ToRgb24(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width, int height)
{
    if (y == nullptr || u == nullptr || v == nullptr || dst == nullptr || width <= 0 || height == 0)
        return;
    const YuvTables& t = BuildYuvTables();
    // A negative height flips the output: with -4, picture row 0 is written to output row 3.
    const bool bottomUp = height < 0;
    const int rows = std::abs(height);
    const int chromaWidth = (width + 1) / 2;
    const size_t outRow = static_cast<size_t>(width) * 3;
    // Two picture rows per pass share one chroma row.
    for (int row = 0; row < rows; row += 2) {
        const uint8_t* us = u + static_cast<size_t>(row / 2) * static_cast<size_t>(chromaWidth);
        const uint8_t* vs = v + static_cast<size_t>(row / 2) * static_cast<size_t>(chromaWidth);
        // The second test matters for an odd row count: with 3 rows, the last pass handles row 2
        // alone.
        for (int r = row; r < row + 2 && r < rows; ++r) {
            const uint8_t* ys = y + static_cast<size_t>(r) * static_cast<size_t>(width);
            uint8_t* out = dst + static_cast<size_t>(bottomUp ? rows - 1 - r : r) * outRow;
            for (int x = 0; x < width; ++x) {
                const int32_t luma = t.y[ys[x]];
                const uint8_t cu = us[x / 2];
                const uint8_t cv = vs[x / 2];
                out[3 * x] = Component(luma + t.ub[cu]);
                out[3 * x + 1] = Component(luma - t.ug[cu] - t.vg[cv]);
                out[3 * x + 2] = Component(luma + t.vr[cv]);
            }
        }
    }
}
