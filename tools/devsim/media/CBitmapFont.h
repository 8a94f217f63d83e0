#pragma once

#include "YuvPicture.h"

#include <string_view>

namespace devsim {

// A tiny 5x7 bitmap font for burning counters and channel numbers into test pictures, so the
// simulator needs no font library. It knows the digits, 'C', 'H', ':', '.', '-' and space;
// any other character draws as a space.
class CBitmapFont {
public:
    static constexpr int kGlyphWidth = 5;
    static constexpr int kGlyphHeight = 7;
    // Each glyph is drawn in a cell one column wider than the glyph, so characters never touch.
    static constexpr int kCellWidth = kGlyphWidth + 1;

    // Width and height in pixels of text drawn at the given integer scale, including a margin
    // of one scaled pixel on every side for the backing box.
    static int TextWidth(std::string_view text, int scale);
    static int TextHeight(int scale);

    // Draws the text at (x, y) as white glyphs on a black box. Pixels outside the picture are
    // clipped, so any position is safe.
    static void DrawText(const YuvPlanes& picture, int x, int y, int scale, std::string_view text);
};

} // namespace devsim
