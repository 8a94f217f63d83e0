// FRAME_HEADER: the framing in which this adapter hands frames to the engine's play library and
// writes them to download files. A key frame gets 16 bytes, a predicted frame and an audio frame
// 8 bytes each; the payload follows unchanged. Multi-byte values little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/lirapex/lirapex.h"

namespace brenn {

inline constexpr int kKeyFrameHeaderSize = 16;
inline constexpr int kShortFrameHeaderSize = 8;
inline constexpr int kMaxFrameHeaderSize = 16;

#pragma pack(push, 1)
struct KeyFrameHeader {
    uint8_t startCode[4];    // 00 00 01 FD
    uint8_t version;         // 2
    uint8_t frameRate;
    uint8_t widthBy8;        // width / 8, low 8 bits
    uint8_t heightBy8;       // height / 8, low 8 bits
    uint32_t packedTime;
    uint32_t payloadLength;
};
struct PredictedFrameHeader {
    uint8_t startCode[4];    // 00 00 01 FC
    uint32_t payloadLength;
};
struct AudioFrameHeader {
    uint8_t startCode[4];    // 00 00 01 F0
    uint8_t codec;           // low byte of the reader's audio coding
    uint8_t bits;            // low byte of the reader's bits per sample
    uint16_t payloadLength;  // low 16 bits
};
#pragma pack(pop)
static_assert(sizeof(KeyFrameHeader) == kKeyFrameHeaderSize);
static_assert(offsetof(KeyFrameHeader, version) == 4);
static_assert(offsetof(KeyFrameHeader, frameRate) == 5);
static_assert(offsetof(KeyFrameHeader, widthBy8) == 6);
static_assert(offsetof(KeyFrameHeader, heightBy8) == 7);
static_assert(offsetof(KeyFrameHeader, packedTime) == 8);
static_assert(offsetof(KeyFrameHeader, payloadLength) == 12);
static_assert(sizeof(PredictedFrameHeader) == kShortFrameHeaderSize);
static_assert(offsetof(PredictedFrameHeader, payloadLength) == 4);
static_assert(sizeof(AudioFrameHeader) == kShortFrameHeaderSize);
static_assert(offsetof(AudioFrameHeader, codec) == 4);
static_assert(offsetof(AudioFrameHeader, bits) == 5);
static_assert(offsetof(AudioFrameHeader, payloadLength) == 6);

// Year - 2000 in bits 26-31, month 22-25, day 17-21, hour 12-16, minute 6-11, second 0-5. Each
// field is kept to its width, so a value out of range cannot spill into its neighbours.
uint32_t PackFrameTime(int year, int month, int day, int hour, int minute, int second);

// Writes the header of a frame into out (kMaxFrameHeaderSize bytes) and returns its length;
// 0 for a frame of an unknown kind or type, or a negative length: such frames are skipped.
int BuildFrameHeader(const READER_FRAME_INFO& frame, uint8_t* out);

}  // namespace brenn
