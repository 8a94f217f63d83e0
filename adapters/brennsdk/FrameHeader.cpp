/*
 * Picks one of three header layouts from the frame's kind and type; the framing functions write
 * the bytes and their count is passed back.
 */
#include "adapters/brennsdk/FrameHeader.h"

namespace brenn {

int BuildFrameHeader(const READER_FRAME_INFO& frame, uint8_t* out)
{
    // Has to come before the unsigned cast, which would turn a length of -1 into 4294967295.
    if (frame.length < 0) {
        return 0;
    }
    const auto length = static_cast<uint32_t>(frame.length);
    if (frame.kind == 1 && frame.frameType == 0) {
        const uint32_t time = framing::PackFrameTime(
            {frame.year, frame.month, frame.day, frame.hour, frame.minute, frame.second});
        return static_cast<int>(framing::WriteKeyHeader(
            out, framing::kVideoCodecH264, static_cast<uint8_t>(frame.frameRate),
            static_cast<uint32_t>(frame.width), static_cast<uint32_t>(frame.height), time, length));
    }
    if (frame.kind == 1 && frame.frameType == 1) {
        return static_cast<int>(framing::WritePredictedHeader(out, length));
    }
    // Audio is chosen by kind alone; frameType is not looked at.
    if (frame.kind == 2) {
        return static_cast<int>(framing::WriteAudioHeader(out, static_cast<uint8_t>(frame.audioCodec),
                                                          static_cast<uint8_t>(frame.audioBits),
                                                          static_cast<uint16_t>(length)));
    }
    // Kind 1 with frameType 2, say, ends here with out untouched.
    return 0;
}

}  // namespace brenn
