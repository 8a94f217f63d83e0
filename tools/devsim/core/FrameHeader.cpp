/*
 * Builds the header that precedes each frame's payload, choosing the key or predicted form and
 * leaving the byte layout to the framing library.
 */
#include "tools/devsim/core/FrameHeader.h"

#include "platform/framing/frame_header.h"

namespace devsim {

uint32_t PackFrameTime(std::time_t when)
{
    std::tm local{};
    // Fills the caller's own tm, unlike localtime, whose shared result another thread could
    // overwrite.
    localtime_r(&when, &local);
    return framing::PackFrameTime(framing::FrameTimeOf(local));
}

void AppendFrameHeader(std::vector<uint8_t>& out, const SimVideoLoop& loop, const SimFrame& frame,
                       std::time_t when)
{
    // Counts the payload only, without the header.
    const auto length = static_cast<uint32_t>(frame.data->size());
    uint8_t header[framing::kMaxHeaderSize];
    size_t size = 0;
    if (frame.key) {
        const uint8_t codec = loop.codec == SimCodec::H265 ? framing::kVideoCodecH265 : framing::kVideoCodecH264;
        size = framing::WriteKeyHeader(header, codec, static_cast<uint8_t>(loop.fps),
                                       static_cast<uint32_t>(loop.width), static_cast<uint32_t>(loop.height),
                                       PackFrameTime(when), length);
    } else {
        // Predicted frames carry just the length; when goes unused for them.
        size = framing::WritePredictedHeader(header, length);
    }
    // Byte by byte: appending a small array with insert() trips false array-bounds warnings of
    // GCC 12 at -O3.
    for (size_t i = 0; i < size; ++i) {
        out.push_back(header[i]);
    }
}

}  // namespace devsim
