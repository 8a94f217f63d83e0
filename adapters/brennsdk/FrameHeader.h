// The frame header this adapter puts in front of every frame the stream reader cuts, for the
// engine's play library and for download files. The bytes themselves are defined once, in
// platform/framing/frame_header.h.
#pragma once

#include <cstdint>

#include "platform/framing/frame_header.h"
#include "platform/lirapex/lirapex.h"

namespace brenn {

inline constexpr int kMaxFrameHeaderSize = static_cast<int>(framing::kMaxHeaderSize);

// Writes the header of a frame into out (kMaxFrameHeaderSize bytes) and returns its length;
// 0 for a frame of an unknown kind or type, or a negative length: such frames are skipped.
// Key frames carry the H.264 codec byte (the reader does not tell the codec), the reader's frame
// rate and its time stamp; audio frames the low bytes of the reader's coding and sample bits.
int BuildFrameHeader(const READER_FRAME_INFO& frame, uint8_t* out);

}  // namespace brenn
