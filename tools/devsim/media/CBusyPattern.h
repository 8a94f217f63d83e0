#pragma once

#include "YuvPicture.h"

#include <cstdint>
#include <vector>

namespace devsim {

// A picture that costs a decoder what a camera's scene costs: a fine, colourful texture that
// pans across the picture, bright shapes moving over it, and fresh sensor-like noise on every
// picture. Every motion is periodic over the loop, and the noise repeats with it, so the last
// picture flows into the first.
//
// Rendering is a pure function of the frame number: any thread may call Render on its own
// pictures; one CBusyPattern may be shared by threads.
class CBusyPattern {
public:
    // Width and height even and at least 16; loopFrames at least 1.
    CBusyPattern(int width, int height, int loopFrames);

    void Render(int frame, const YuvPlanes& picture) const;

private:
    int m_width;
    int m_height;
    int m_loopFrames;
    std::vector<uint8_t> m_textureY;  // width x height, wraps sideways
    std::vector<uint8_t> m_textureU;  // width/2 x height/2
    std::vector<uint8_t> m_textureV;
};

} // namespace devsim
