// The frame header with which live frames reach the engine's play library: a 16-byte header in
// front of a key frame, 8 bytes in front of a predicted frame. Multi-byte values little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace yutto {

inline constexpr int kKeyFrameHeaderSize = 16;
inline constexpr int kPredictedFrameHeaderSize = 8;

#pragma pack(push, 1)
struct KeyFrameHeader {
    uint8_t startCode[4];   // 00 00 01 FD
    uint8_t version;        // 2
    uint8_t rate;           // (frame rate AND 31) OR 64
    uint8_t widthBy8;       // width / 8, low 8 bits
    uint8_t heightBy8;      // height / 8, low 8 bits
    uint32_t packedTime;    // local time of the frame's first block
    uint32_t payloadLength; // bytes behind the header
};
struct PredictedFrameHeader {
    uint8_t startCode[4];   // 00 00 01 FC
    uint32_t payloadLength;
};
#pragma pack(pop)
static_assert(sizeof(KeyFrameHeader) == kKeyFrameHeaderSize);
static_assert(offsetof(KeyFrameHeader, packedTime) == 8);
static_assert(offsetof(KeyFrameHeader, payloadLength) == 12);
static_assert(sizeof(PredictedFrameHeader) == kPredictedFrameHeaderSize);
static_assert(offsetof(PredictedFrameHeader, payloadLength) == 4);

// Year - 2000 (0 before 2000) in bits 26-31, month 22-25, day 17-21, hour 12-16, minute 6-11,
// second 0-5.
inline uint32_t PackFrameTime(const std::tm& t)
{
    const int year = t.tm_year + 1900;
    const uint32_t y = year >= 2000 ? static_cast<uint32_t>(year - 2000) : 0u;
    return (y << 26) | (static_cast<uint32_t>(t.tm_mon + 1) << 22) |
           (static_cast<uint32_t>(t.tm_mday) << 17) | (static_cast<uint32_t>(t.tm_hour) << 12) |
           (static_cast<uint32_t>(t.tm_min) << 6) | static_cast<uint32_t>(t.tm_sec);
}

inline void StoreLe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace yutto
