#include "CFrameCode.h"

#include <cstddef>
#include <cstring>

namespace devsim {

namespace {

constexpr uint8_t kBlack = 16;
constexpr uint8_t kWhite = 235;

// Block b of the row: a white guard block, then the bits, most significant first.
int RowTop(int height) { return (height / CFrameCode::kBlock - 2) * CFrameCode::kBlock; }
int BlockLeft(int b) { return CFrameCode::kBlock * (b + 1); }

} // namespace

void CFrameCode::Draw(const YuvPlanes& p, int number)
{
    if (!Fits(p.width, p.height))
        return;
    const int top = RowTop(p.height);
    for (int b = 0; b <= kBits; ++b) {
        const bool white = b == 0 || ((number >> (kBits - b)) & 1) != 0;
        for (int row = 0; row < kBlock; ++row)
            std::memset(p.y + static_cast<ptrdiff_t>(top + row) * p.strideY + BlockLeft(b),
                        white ? kWhite : kBlack, kBlock);
        // Grey chroma keeps the blocks colourless whatever lies around them.
        for (int row = 0; row < kBlock / 2; ++row) {
            const int x = (BlockLeft(b)) / 2;
            std::memset(p.u + static_cast<ptrdiff_t>(top / 2 + row) * p.strideU + x, 128, kBlock / 2);
            std::memset(p.v + static_cast<ptrdiff_t>(top / 2 + row) * p.strideV + x, 128, kBlock / 2);
        }
    }
}

int CFrameCode::Read(const uint8_t* y, int strideY, int width, int height)
{
    if (!y || !Fits(width, height))
        return -1;
    const int top = RowTop(height);
    int number = 0;
    for (int b = 0; b <= kBits; ++b) {
        // The middle 8x8 of the block: away from the edges where coding blurs.
        int sum = 0;
        for (int row = 4; row < 12; ++row) {
            const uint8_t* line = y + static_cast<ptrdiff_t>(top + row) * strideY + BlockLeft(b);
            for (int x = 4; x < 12; ++x)
                sum += line[x];
        }
        const int mean = sum / 64;
        if (mean > 90 && mean < 160)
            return -1;  // neither black nor white: no code here
        const bool white = mean >= 160;
        if (b == 0) {
            if (!white)
                return -1;
            continue;
        }
        number = (number << 1) | (white ? 1 : 0);
    }
    return number;
}

} // namespace devsim
