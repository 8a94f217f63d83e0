#pragma once

#include "VideoCodec.h"

#include <cstdint>
#include <vector>

namespace devsim {

// What decoding the simulator's streams costs with nothing around it: the reference the live
// path's measurements are read against.
//
// CPU seconds of the calling thread per picture of plain libavcodec on `pictures` (the Annex B
// access units of one stream in order, a key frame first), repeated until at least 2000
// pictures are decoded: one decoder per window fed in turn as the windows' pictures would
// arrive (one thread each, low delay, as the play library decodes), so the decoders share the
// caches the way a client's do. With a conversion size, every picture is also converted to BGRA
// at that size the cheapest way swscale offers (bilinear scale in YUV, then the vectorised YUV
// to RGB conversion at the target size, an odd width one column wider), into one buffer per
// window: the least any displaying client spends. 0 when nothing decoded.
double PlainDecodeSecondsPerPicture(const std::vector<std::vector<uint8_t>>& pictures, VideoCodec codec, int windows,
                                    int convertWidth = 0, int convertHeight = 0);

} // namespace devsim
