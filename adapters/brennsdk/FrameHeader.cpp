#include "adapters/brennsdk/FrameHeader.h"

#include <cstring>

namespace brenn {

namespace {

uint32_t Field(int value, int bits)
{
    return static_cast<uint32_t>(value) & ((1u << bits) - 1u);
}

void PutLe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

uint32_t PackFrameTime(int year, int month, int day, int hour, int minute, int second)
{
    return (Field(year - 2000, 6) << 26) | (Field(month, 4) << 22) | (Field(day, 5) << 17) |
           (Field(hour, 5) << 12) | (Field(minute, 6) << 6) | Field(second, 6);
}

int BuildFrameHeader(const READER_FRAME_INFO& frame, uint8_t* out)
{
    if (frame.length < 0) {
        return 0;
    }
    const auto length = static_cast<uint32_t>(frame.length);
    if (frame.kind == 1 && frame.frameType == 0) {
        const uint8_t start[4] = {0x00, 0x00, 0x01, 0xFD};
        std::memcpy(out, start, 4);
        out[4] = 2;
        out[5] = static_cast<uint8_t>(frame.frameRate);
        out[6] = static_cast<uint8_t>(frame.width / 8);
        out[7] = static_cast<uint8_t>(frame.height / 8);
        PutLe32(out + 8, PackFrameTime(frame.year, frame.month, frame.day, frame.hour,
                                       frame.minute, frame.second));
        PutLe32(out + 12, length);
        return kKeyFrameHeaderSize;
    }
    if (frame.kind == 1 && frame.frameType == 1) {
        const uint8_t start[4] = {0x00, 0x00, 0x01, 0xFC};
        std::memcpy(out, start, 4);
        PutLe32(out + 4, length);
        return kShortFrameHeaderSize;
    }
    if (frame.kind == 2) {
        const uint8_t start[4] = {0x00, 0x00, 0x01, 0xF0};
        std::memcpy(out, start, 4);
        out[4] = static_cast<uint8_t>(frame.audioCodec);
        out[5] = static_cast<uint8_t>(frame.audioBits);
        out[6] = static_cast<uint8_t>(length);
        out[7] = static_cast<uint8_t>(length >> 8);
        return kShortFrameHeaderSize;
    }
    return 0;
}

}  // namespace brenn
