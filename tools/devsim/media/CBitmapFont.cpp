#include "CBitmapFont.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace devsim {

namespace {

using Glyph = std::array<uint8_t, CBitmapFont::kGlyphHeight>;  // one row per byte, bit 4 leftmost

constexpr Glyph kBlank{0, 0, 0, 0, 0, 0, 0};
constexpr std::array<Glyph, 10> kDigits{{
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
}};
constexpr Glyph kLetterC{0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E};
constexpr Glyph kLetterH{0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11};
constexpr Glyph kColon{0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00};
constexpr Glyph kDot{0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C};
constexpr Glyph kDash{0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00};

const Glyph& GlyphOf(char c)
{
    if (c >= '0' && c <= '9')
        return kDigits[static_cast<size_t>(c - '0')];
    switch (c) {
    case 'C': return kLetterC;
    case 'H': return kLetterH;
    case ':': return kColon;
    case '.': return kDot;
    case '-': return kDash;
    default: return kBlank;
    }
}

constexpr uint8_t kBlackY = 16;
constexpr uint8_t kWhiteY = 235;
constexpr uint8_t kNeutralChroma = 128;

// Fills a rectangle of one plane, clipped to the plane.
void FillRect(uint8_t* plane, int stride, int planeWidth, int planeHeight, int x, int y, int w,
              int h, uint8_t value)
{
    const int x0 = std::max(x, 0);
    const int y0 = std::max(y, 0);
    const int x1 = std::min(x + w, planeWidth);
    const int y1 = std::min(y + h, planeHeight);
    if (x0 >= x1 || y0 >= y1)
        return;
    for (int row = y0; row < y1; ++row)
        std::fill_n(plane + static_cast<ptrdiff_t>(row) * stride + x0, x1 - x0, value);
}

} // namespace

int CBitmapFont::TextWidth(std::string_view text, int scale)
{
    return (static_cast<int>(text.size()) * kCellWidth + 1) * scale;
}

int CBitmapFont::TextHeight(int scale)
{
    return (kGlyphHeight + 2) * scale;
}

void CBitmapFont::DrawText(const YuvPlanes& picture, int x, int y, int scale, std::string_view text)
{
    if (scale <= 0 || text.empty())
        return;
    const int boxWidth = TextWidth(text, scale);
    const int boxHeight = TextHeight(scale);
    FillRect(picture.y, picture.strideY, picture.width, picture.height, x, y, boxWidth, boxHeight,
             kBlackY);
    // The chroma box is rounded outwards so the glyphs never pick up the colour beneath.
    const int cx = x >> 1;
    const int cy = y >> 1;
    const int cw = ((x + boxWidth + 1) >> 1) - cx;
    const int ch = ((y + boxHeight + 1) >> 1) - cy;
    FillRect(picture.u, picture.strideU, picture.width / 2, picture.height / 2, cx, cy, cw, ch,
             kNeutralChroma);
    FillRect(picture.v, picture.strideV, picture.width / 2, picture.height / 2, cx, cy, cw, ch,
             kNeutralChroma);

    int cellX = x + scale;
    const int cellY = y + scale;
    for (char c : text) {
        const Glyph& glyph = GlyphOf(c);
        for (int row = 0; row < kGlyphHeight; ++row) {
            const uint8_t bits = glyph[static_cast<size_t>(row)];
            for (int col = 0; col < kGlyphWidth; ++col) {
                if ((bits >> (kGlyphWidth - 1 - col)) & 1u)
                    FillRect(picture.y, picture.strideY, picture.width, picture.height,
                             cellX + col * scale, cellY + row * scale, scale, scale, kWhiteY);
            }
        }
        cellX += kCellWidth * scale;
    }
}

} // namespace devsim
