#pragma once

#include "VideoCodec.h"

#include <compare>
#include <cstdint>

namespace devsim {

// What the loop shows. The bars are the simulator's own test picture, cheap to decode; the busy
// picture is textured, moving and noisy like a camera's scene, so decoding it costs what a real
// stream costs.
enum class VideoPicture : uint8_t { Bars = 0, Busy = 1 };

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
    VideoPicture picture = VideoPicture::Bars;
    // Burns the picture's number in the loop into its bottom left corner (CFrameCode), so a
    // receiver can tell which picture it shows.
    bool frameCode = false;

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
