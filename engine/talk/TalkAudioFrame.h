#pragma once

#include <cstddef>
#include <cstdint>

// What the talk path captures, encodes and sends (the start command's talk type).
enum TALK_AUDIO_TYPE : int32_t {
    TALK_AUDIO_PCM8 = 0,   // captured bytes shifted by 128
    TALK_AUDIO_PCM8_B = 1, // the same on the other audio port
    TALK_AUDIO_G711A = 2,  // what the user interface always asks for
    TALK_AUDIO_EMPTY = 3,
    TALK_AUDIO_G711U = 4,
};

// The header of one talk block sent to a device, followed by `length` payload bytes. The
// bytes go to the device as they are: little-endian, packed.
#pragma pack(push, 1)
struct TALK_AUDIO_FRAME {
    uint8_t startCode[4];  // 00 00 01 F0
    uint8_t codec;         // TALK_CODEC_*
    uint8_t marker;        // always 2
    uint16_t length;       // payload bytes, little-endian
};
#pragma pack(pop)
static_assert(sizeof(TALK_AUDIO_FRAME) == 8);
static_assert(offsetof(TALK_AUDIO_FRAME, codec) == 4);
static_assert(offsetof(TALK_AUDIO_FRAME, marker) == 5);
static_assert(offsetof(TALK_AUDIO_FRAME, length) == 6);

enum TALK_CODEC : uint8_t {
    TALK_CODEC_PCM8 = 7,
    TALK_CODEC_G711U = 10,
    TALK_CODEC_PCM16 = 12,
    TALK_CODEC_G711A = 14,
};

// Writes the header for `payloadLength` bytes into `out` (8 bytes).
inline void WriteTalkFrameHeader(uint8_t* out, uint8_t codec, uint16_t payloadLength)
{
    out[0] = 0x00;
    out[1] = 0x00;
    out[2] = 0x01;
    out[3] = 0xF0;
    out[4] = codec;
    out[5] = 2;
    out[6] = static_cast<uint8_t>(payloadLength & 0xFF);
    out[7] = static_cast<uint8_t>(payloadLength >> 8);
}
