#pragma once

#include "YuvPicture.h"

#include <cstdint>

namespace devsim {

// A picture number burnt into the luma as a row of black and white 16x16 blocks aligned to the
// encoder's macroblocks, so it survives lossy coding at camera bit rates. Read back from a
// decoded picture it tells which picture of a loop a window shows, e.g. to measure latency.
class CFrameCode {
public:
    static constexpr int kBits = 8;      // numbers 0..255
    static constexpr int kBlock = 16;

    // Whether a picture of this size can carry the code.
    static bool Fits(int width, int height) { return width >= (kBits + 2) * kBlock && height >= 3 * kBlock; }
    static void Draw(const YuvPlanes& picture, int number);
    // The number on a decoded luma plane, or -1 when the picture carries none that reads cleanly.
    static int Read(const uint8_t* y, int strideY, int width, int height);
};

} // namespace devsim
