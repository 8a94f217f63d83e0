// How a simulated device encodes a stream: what its media source sends and what its
// configuration reports, from one place so the two never disagree.
#pragma once

#include "tools/devsim/core/IMediaSource.h"

namespace devsim {

struct SimStreamCoding {
    SimCodec codec = SimCodec::H264;
    int width = 704;
    int height = 576;
    int fps = 25;
    int bitrateKbps = 1024;   // a constant bit rate
    int keyFrameInterval = 25; // pictures from one key frame to the next
};

SimStreamCoding StreamCodingOf(const SimStreamShape& shape);

}  // namespace devsim
