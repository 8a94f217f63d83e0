#pragma once

#include "VideoCodec.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace devsim {

// One video frame as a stream hands it out. The bytes are shared with the loop and with every
// other stream replaying it; they never change, so any thread may read them without a lock
// for as long as it holds the pointer.
struct EncodedVideoFrame {
    std::shared_ptr<const std::vector<uint8_t>> data;  // one access unit, Annex B
    bool key = false;           // a key frame, with its parameter sets in front
    int64_t sequence = 0;       // running frame number of the stream, from 0
    int64_t ptsMs = 0;          // presentation time in milliseconds
    int64_t pts90k = 0;         // the same on the 90 kHz clock of RTP
    int width = 0;
    int height = 0;
    int fps = 0;
    VideoCodec codec = VideoCodec::H264;
};

} // namespace devsim
