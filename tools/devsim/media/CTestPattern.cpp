/*
 * Paints a 4:2:0 test picture in layers: bars first, then the box, then the text, so later layers
 * cover earlier ones. The frame number is first reduced to a position in the loop, and the bar
 * offset, box position and counter all derive from that position alone. Nothing is kept between
 * calls, so frames may be rendered in whatever order is wanted. The constructor's size checks are
 * what the halved chroma loops rely on.
 */
#include "CTestPattern.h"

#include "CBitmapFont.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace devsim {

namespace {

struct YuvColour {
    uint8_t y;
    uint8_t u;
    uint8_t v;
};

// 75% colour bars in BT.601 limited range: white, yellow, cyan, green, magenta, red, blue, black.
constexpr std::array<YuvColour, 8> kBars{{
    {180, 128, 128},
    {162, 44, 142},
    {131, 156, 44},
    {112, 72, 58},
    {84, 184, 198},
    {65, 100, 212},
    {35, 212, 114},
    {16, 128, 128},
}};

// White with neutral chroma, at the top of the limited luma range and so brighter than the white
// bar at 180.
constexpr YuvColour kBox{235, 128, 128};

// Clips at the right and bottom edges only, so x and y must not be negative and x must lie inside
// the picture. An odd position moves one pixel left or up: 23 becomes 22.
void FillBox(const YuvPlanes& p, int x, int y, int side)
{
    // Even coordinates keep the luma box and its chroma exactly aligned.
    x &= ~1;
    y &= ~1;
    for (int row = y; row < y + side && row < p.height; ++row)
        std::memset(p.y + static_cast<ptrdiff_t>(row) * p.strideY + x, kBox.y,
                    static_cast<size_t>(std::min(side, p.width - x)));
    const int cside = std::min(side / 2, p.width / 2 - x / 2);
    for (int row = y / 2; row < (y + side) / 2 && row < p.height / 2; ++row) {
        std::memset(p.u + static_cast<ptrdiff_t>(row) * p.strideU + x / 2, kBox.u,
                    static_cast<size_t>(cside));
        std::memset(p.v + static_cast<ptrdiff_t>(row) * p.strideV + x / 2, kBox.v,
                    static_cast<size_t>(cside));
    }
}

} // namespace

CTestPattern::CTestPattern(int width, int height, int fps, int loopFrames, int channel)
    : m_width(width), m_height(height), m_fps(fps), m_loopFrames(loopFrames), m_channel(channel)
{
    // Each chroma plane has half the width and height, so an odd size would leave a luma column or
    // row without chroma of its own.
    if (width < 16 || height < 16 || width % 2 != 0 || height % 2 != 0)
        throw std::invalid_argument("CTestPattern: width and height must be even and at least 16");
    if (fps < 1 || loopFrames < 1)
        throw std::invalid_argument("CTestPattern: fps and loop length must be at least 1");
}

std::string CTestPattern::CounterText(int frame) const
{
    // C++ keeps the sign of the dividend in a remainder, hence the second modulo: in a loop of 50,
    // frame -1 becomes 49.
    const int f = ((frame % m_loopFrames) + m_loopFrames) % m_loopFrames;
    const int seconds = f / m_fps;
    char text[32];
    // At 25 fps, frame 37 is one second and 12 frames, shown as 00:01.12. The modulo by 100 keeps
    // each field at two digits, so minutes start again after 99.
    std::snprintf(text, sizeof text, "%02d:%02d.%02d", (seconds / 60) % 100, seconds % 60,
                  (f % m_fps) % 100);
    return text;
}

std::string CTestPattern::ChannelText() const
{
    if (m_channel < 0)
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "CH %02d", m_channel + 1);
    return text;
}

void CTestPattern::Render(int frame, const YuvPlanes& p) const
{
    if (p.width != m_width || p.height != m_height)
        throw std::invalid_argument("CTestPattern: picture size differs from the pattern's");
    const int f = ((frame % m_loopFrames) + m_loopFrames) % m_loopFrames;

    // Scrolling bars: one row is computed and copied down, which keeps a D1 picture well under
    // a millisecond.
    const int offset = static_cast<int>(static_cast<int64_t>(m_width) * f / m_loopFrames);
    const int halfWidth = m_width / 2;
    for (int x = 0; x < m_width; ++x) {
        // The wrapped column is below m_width, so the index stays within 0..7. At width 704 each
        // bar is 88 pixels wide, and with offset 0 column 88 starts the second one.
        const int bar = ((x + offset) % m_width) * static_cast<int>(kBars.size()) / m_width;
        p.y[x] = kBars[static_cast<size_t>(bar)].y;
    }
    for (int cx = 0; cx < halfWidth; ++cx) {
        // A chroma sample takes the colour of the left luma pixel of its pair, column 2 * cx,
        // which keeps colour and brightness edges together as the bars scroll.
        const int bar = ((2 * cx + offset) % m_width) * static_cast<int>(kBars.size()) / m_width;
        p.u[cx] = kBars[static_cast<size_t>(bar)].u;
        p.v[cx] = kBars[static_cast<size_t>(bar)].v;
    }
    for (int row = 1; row < m_height; ++row)
        std::memcpy(p.y + static_cast<ptrdiff_t>(row) * p.strideY, p.y, static_cast<size_t>(m_width));
    for (int row = 1; row < m_height / 2; ++row) {
        std::memcpy(p.u + static_cast<ptrdiff_t>(row) * p.strideU, p.u, static_cast<size_t>(halfWidth));
        std::memcpy(p.v + static_cast<ptrdiff_t>(row) * p.strideV, p.v, static_cast<size_t>(halfWidth));
    }

    // The box travels right over the first half of the loop and back over the second.
    const int side = std::max(2, (m_height / 5) & ~1);
    const int travel = std::max(0, m_width - side);
    // For 704x576 the side is 114 and travel 590. In a loop of 50, frame 25 puts the box at 590,
    // the far right, and frame 49 at 1180 - 1156 = 24, one step from where frame 0 starts again.
    const int64_t twice = 2LL * f * travel / m_loopFrames;  // 0 .. 2 * travel
    const int boxX = static_cast<int>(twice <= travel ? twice : 2LL * travel - twice);
    FillBox(p, boxX, m_height * 3 / 5, side);

    const int scale = std::max(1, m_height / 96);
    const int margin = 2 * scale;
    int textY = margin;
    if (m_channel >= 0) {
        // The counter moves down by one text height plus a gap only when a channel label is drawn;
        // otherwise it takes the top place.
        CBitmapFont::DrawText(p, margin, textY, scale, ChannelText());
        textY += CBitmapFont::TextHeight(scale) + scale;
    }
    CBitmapFont::DrawText(p, margin, textY, scale, CounterText(f));
}

// Allocates a new picture on each call; a caller drawing many frames can reuse one through the
// other overload.
YuvPicture CTestPattern::Render(int frame) const
{
    YuvPicture picture(m_width, m_height);
    Render(frame, picture.Planes());
    return picture;
}

} // namespace devsim
