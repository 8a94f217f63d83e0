// How simulated devices frame their streams: every frame is a frame header (defined once, in
// platform/framing/frame_header.h) followed by its payload.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

#include "tools/devsim/core/IMediaSource.h"

namespace devsim {

// The local time packed as a key frame header carries it.
uint32_t PackFrameTime(std::time_t when);

// Appends the header of one frame of the loop to out; the caller appends the payload after it.
// Key frames carry the loop's codec, frame rate and size and the time when.
void AppendFrameHeader(std::vector<uint8_t>& out, const SimVideoLoop& loop, const SimFrame& frame,
                       std::time_t when);

}  // namespace devsim
