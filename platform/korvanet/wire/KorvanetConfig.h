// Korvanet configuration records: their sizes and the offsets of the fields clients convert.
//
// Each record travels as raw bytes (ConfigRequest + record). Records marked per channel hold 32
// parts of the given size; a request for channel n carries only part n, channel -1 all 32.
#pragma once

#include <cstdint>

namespace korvanet::wire {

struct ConfigRecordSize {
    int32_t command;
    int32_t partSize;
    bool perChannel;
};

inline constexpr int32_t kConfigChannels = 32;

inline constexpr ConfigRecordSize kConfigRecordSizes[] = {
    {9, 252, false},    {10, 3028, false}, {17, 396, false},  {18, 192, false},
    {20, 144, false},   {30, 11136, false}, {31, 2048, false}, {37, 144, false},
    {19, 396, true},    {21, 60, true},    {24, 1688, true},  {25, 1560, true},
    {26, 1556, true},   {27, 1560, true},  {68, 88, true},    {84, 2296, true},
    {85, 16, false},
};

// Bytes a request for this command and channel carries; 0 when the command is unknown or the
// channel lies outside the record.
constexpr int32_t ConfigRequestSize(int32_t command, int32_t channel)
{
    for (const auto& record : kConfigRecordSizes) {
        if (record.command != command) {
            continue;
        }
        if (!record.perChannel) {
            return record.partSize;
        }
        if (channel < 0) {
            return record.partSize * kConfigChannels;
        }
        return channel < kConfigChannels ? record.partSize : 0;
    }
    return 0;
}

// 9: system capabilities.
inline constexpr int kSysFlags = 0;           // int: nonzero = extended alarm linkage
inline constexpr int kSysSubStream = 8;       // int: nonzero = sub stream available
inline constexpr int kSysMultiAddress = 64;   // int: nonzero = record 37 in use
// 10: encoder capabilities.
inline constexpr int kEncMaxRate = 136;       // int
inline constexpr int kEncResolutions = 596;   // 20 ints
// 18: clock: year, month (1-12), day, day of week, hour, minute, second, daylight flag (ints).
// 20: network (the address and port a device is reached at, MTU in bytes).
inline constexpr int kNetAddress = 64;        // IPv4, network order
inline constexpr int kNetMask = 68;
inline constexpr int kNetGateway = 72;
inline constexpr int kNetPort = 80;           // int
inline constexpr int kNetMtu = 88;            // int
inline constexpr int kNetHostName = 109;      // text up to the end of the record
inline constexpr int kNetHostNameSize = 144 - kNetHostName;
// 37: four address items of 36 bytes, first int = enable.
inline constexpr int kAddrItemSize = 36;
// 30: 32 overlay entries.
inline constexpr int kOverlayEntrySize = 348;
inline constexpr int kOverlayRectA = 232;     // 4 ints
inline constexpr int kOverlayRectB = 260;     // 4 ints
inline constexpr int kOverlayName = 280;      // text, 32 bytes
// 19 / 68: stream settings, main part then sub part per channel.
inline constexpr int kStreamOldPart = 132;    // record 19, 396 per channel
inline constexpr int kStreamNewPart = 44;     // record 68, 88 per channel
// Fields of a stream part (the same in both records).
inline constexpr int kStreamCompression = 0;  // int: a codec number of the frame header (2 H.264, 5 H.265)
inline constexpr int kStreamResolution = 4;   // int: kResolution* below
inline constexpr int kStreamRateControl = 8;  // int: 0 constant bit rate, 1 variable
inline constexpr int kStreamQuality = 12;     // int: 1-6 at a variable bit rate, 0 at a constant one
inline constexpr int kStreamFrameRate = 16;   // int: pictures per second
inline constexpr int kStreamKeyInterval = 20; // int: pictures from one key frame to the next
inline constexpr int kStreamBitRate = 24;     // int: kbit/s
inline constexpr int kStreamVideo = 40;       // byte: 1 = the stream carries video
inline constexpr int kStreamAudio = 41;       // byte: 1 = the stream carries audio
// Picture sizes of kStreamResolution.
inline constexpr int32_t kResolutionD1 = 0;      // 704 x 576
inline constexpr int32_t kResolutionHD1 = 1;     // 352 x 576
inline constexpr int32_t kResolutionBCIF = 2;    // 704 x 288
inline constexpr int32_t kResolutionCIF = 3;     // 352 x 288
inline constexpr int32_t kResolutionQCIF = 4;    // 176 x 144
inline constexpr int32_t kResolutionVGA = 5;     // 640 x 480
inline constexpr int32_t kResolutionQVGA = 6;    // 320 x 240
inline constexpr int32_t kResolution720p = 7;    // 1280 x 720
inline constexpr int32_t kResolution1080p = 8;   // 1920 x 1080
inline constexpr int32_t kResolutionOther = 255; // any other size

// The code of a picture size: kResolutionOther for a size without one.
constexpr int32_t ResolutionCode(int width, int height)
{
    struct Size {
        int32_t code;
        int width;
        int height;
    };
    constexpr Size kSizes[] = {
        {kResolutionD1, 704, 576},   {kResolutionHD1, 352, 576},    {kResolutionBCIF, 704, 288},
        {kResolutionCIF, 352, 288},  {kResolutionQCIF, 176, 144},   {kResolutionVGA, 640, 480},
        {kResolutionQVGA, 320, 240}, {kResolution720p, 1280, 720},  {kResolution1080p, 1920, 1080},
    };
    for (const Size& size : kSizes) {
        if (size.width == width && size.height == height) {
            return size.code;
        }
    }
    return kResolutionOther;
}
// A week schedule: 7 days x 6 periods of seven ints (enable, then start and end).
inline constexpr int kWeekPeriods = 42;
inline constexpr int kWeekSize = kWeekPeriods * 28;
// 27: schedule and linkage, per channel.
inline constexpr int kLinkFlags = 0;          // 2 bytes
inline constexpr int kLinkWeek = 4;
inline constexpr int kLinkTail = kLinkWeek + kWeekSize;  // 1180: the linkage fields
// 24, 25, 26: detection, per channel.
inline constexpr int kDetectFlag = 0;         // byte
inline constexpr int kDetectRegion = 4;       // 32 masks (motion only)
inline constexpr int kDetectWeek = 132;
inline constexpr int kDetectTail = kDetectWeek + kWeekSize;  // 1308: the linkage fields
// Linkage fields (from the tail): 3 bytes, mask, int, byte, mask, int, byte, mask, byte, mask, int.
inline constexpr int kTailBytes = 0;
inline constexpr int kTailRecordMask = 4;
inline constexpr int kTailRecordDelay = 8;
inline constexpr int kTailAlarmOut = 12;
inline constexpr int kTailAlarmMask = 16;
inline constexpr int kTailAlarmDelay = 20;
inline constexpr int kTailPtz = 24;
inline constexpr int kTailPtzMask = 28;
inline constexpr int kTailSnap = 32;
inline constexpr int kTailSnapMask = 36;
inline constexpr int kTailTour = 40;
inline constexpr int kTailSize = 44;
// 84: decoder output, per channel: 24 bytes of settings and 8 tour entries of 284 bytes.
inline constexpr int kDecoderStayTime = 8;    // int: seconds per source in a tour
inline constexpr int kDecoderPolicy = 16;     // int: -2 most real-time ... 2 most fluent
inline constexpr int kDecoderEntries = 20;    // int: entry count
inline constexpr int kDecoderEntry = 24;
inline constexpr int kDecoderEntrySize = 284;
inline constexpr int kDecoderMaxEntries = 8;
// Within a tour entry, after its name (+212, 32 bytes):
inline constexpr int kDecoderEntryPreset = 244;         // int
inline constexpr int kDecoderEntryPresetEnable = 248;   // int: 0 or 1
inline constexpr int kDecoderEntryProtocol = 252;       // int: 0 TCP, 1 UDP
// 85: decoder screen division: how the decoder's screen shows its outputs.
inline constexpr int32_t kCfgScreenDivision = 85;
inline constexpr int kScreenMode = 0;         // int: 0 one output alone, 2 all outputs at once
inline constexpr int kScreenMask = 4;         // int: bit n = output n shown
inline constexpr int kScreenWindow = 8;       // int: the output shown alone

static_assert(ConfigRequestSize(84, -1) == 73472);
static_assert(ConfigRequestSize(68, -1) == 2816);
static_assert(ConfigRequestSize(19, -1) == 12672);
static_assert(ConfigRequestSize(24, -1) == 54016);
static_assert(ConfigRequestSize(26, -1) == 49792);
static_assert(ConfigRequestSize(27, -1) == 49920);
static_assert(ConfigRequestSize(21, 31) == 60 && ConfigRequestSize(21, 32) == 0);
static_assert(kLinkTail + kTailSize <= 1560);
static_assert(kDetectTail + kTailSize <= 1556);
static_assert(kDecoderEntry + kDecoderMaxEntries * kDecoderEntrySize == 2296);

}  // namespace korvanet::wire
