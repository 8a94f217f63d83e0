#pragma once

#include "VideoCodec.h"

#include <compare>

namespace devsim {

// Everything that shapes an encoded loop; equal parameters give byte-identical loops, so they
// are the key under which loops are shared (CVideoLoopCache).
struct VideoLoopParams {
    int channel = 0;  // burnt in as "CH <channel + 1>"; -1 leaves the label out
    int width = 704;
    int height = 576;
    int fps = 25;
    VideoCodec codec = VideoCodec::H264;
    int gopLength = 25;    // pictures from one key frame to the next
    int bitrateKbps = 1024;
    int loopSeconds = 2;   // rounded up to whole key-frame intervals

    auto operator<=>(const VideoLoopParams&) const = default;

    // Pictures in the loop: loopSeconds * fps rounded up to a multiple of gopLength, so the
    // loop wraps onto a key frame.
    int LoopFrames() const
    {
        const int wanted = loopSeconds * fps;
        return gopLength > 0 ? (wanted + gopLength - 1) / gopLength * gopLength : wanted;
    }
};

} // namespace devsim
