/*
 * Derives a stream's coding settings from its shape.
 */
#include "tools/devsim/core/StreamCoding.h"

#include <algorithm>

namespace devsim {

SimStreamCoding StreamCodingOf(const SimStreamShape& shape)
{
    SimStreamCoding coding;
    coding.width = shape.width;
    coding.height = shape.height;
    coding.fps = std::max(1, shape.fps);
    coding.keyFrameInterval = coding.fps;  // one key frame a second
    // Chosen by pixel count: 704x576 gets 1024, 352x288 gets 256.
    coding.bitrateKbps = shape.width * shape.height >= 704 * 576 ? 1024 : 256;
    return coding;
}

}  // namespace devsim
