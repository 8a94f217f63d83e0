// Lirapex: the stream reader of Dravonet streams (our stand-in). It takes the raw blocks that
// Dravonet delivers, which are cut without regard to frame bounds, and hands back complete frames
// with their READER_FRAME_INFO.
//
// The vendor numbered its functions; here each has a name, the ordinal is given beside it.
// Threads: a reader is used by one thread at a time; different readers are independent.
#pragma once

#include <cstddef>
#include <cstdint>

#define LIRAPEX_API __attribute__((visibility("default")))

// One complete frame. It belongs to the reader and stays valid until the reader's next call.
// The layout is the vendor's 32-bit one; the payload pointer widens to 8 bytes on 64-bit and
// then covers the 32-bit layout's unused word at +8, so every later offset stays the same.
#pragma pack(push, 4)
struct READER_FRAME_INFO {
    int32_t frameNumber;      // +0 running number of the frame in the stream
    const uint8_t* payload;   // +4
#if UINTPTR_MAX == 0xFFFFFFFFu
    int32_t reserved1;        // +8
#endif
    int32_t length;           // +12 payload bytes
    int32_t kind;             // +16 1 video, 2 audio
    int32_t frameType;        // +20 video: 0 key frame, 1 predicted frame
    int32_t audioCodec;       // +24 audio: the stream's coding
    int32_t year;             // +28
    int32_t month;            // +32
    int32_t day;              // +36
    int32_t hour;             // +40
    int32_t minute;           // +44
    int32_t second;           // +48
    int32_t reserved2;        // +52
    int32_t frameRate;        // +56
    int32_t width;            // +60
    int32_t height;           // +64
    int32_t reserved3[2];     // +68
    int32_t audioBits;        // +76 audio: bits per sample
    int32_t reserved4[4];     // +80
};
#pragma pack(pop)
static_assert(offsetof(READER_FRAME_INFO, payload) == 4);
static_assert(offsetof(READER_FRAME_INFO, length) == 12);
static_assert(offsetof(READER_FRAME_INFO, kind) == 16);
static_assert(offsetof(READER_FRAME_INFO, frameType) == 20);
static_assert(offsetof(READER_FRAME_INFO, audioCodec) == 24);
static_assert(offsetof(READER_FRAME_INFO, year) == 28);
static_assert(offsetof(READER_FRAME_INFO, second) == 48);
static_assert(offsetof(READER_FRAME_INFO, frameRate) == 56);
static_assert(offsetof(READER_FRAME_INFO, width) == 60);
static_assert(offsetof(READER_FRAME_INFO, height) == 64);
static_assert(offsetof(READER_FRAME_INFO, audioBits) == 76);
static_assert(sizeof(READER_FRAME_INFO) == 96);

extern "C" {

typedef void* LIRAPEX_HANDLE;

// 7: creates a reader (both arguments reserved, 0). Null on failure.
LIRAPEX_API LIRAPEX_HANDLE Lirapex_Create(int32_t reserved1, int32_t reserved2);
// 2: appends one raw block. 0 accepted; -1 refused (no reader, bad arguments, or the reader's
// buffer would exceed its limit because the stream is not one of ours).
LIRAPEX_API int32_t Lirapex_InputData(LIRAPEX_HANDLE reader, const uint8_t* buffer, int32_t size);
// 4: the next complete frame, null when none is left.
LIRAPEX_API const READER_FRAME_INFO* Lirapex_GetNextFrame(LIRAPEX_HANDLE reader);
// 1: destroys a reader.
LIRAPEX_API int32_t Lirapex_Destroy(LIRAPEX_HANDLE reader);

}  // extern "C"
