// FRAME_HEADER: the one framing in which every device stream reaches the play library.
//
// Adapters put one of these headers in front of every complete frame they take from a device
// (the stream reader of the second family, the RTP reassembly of the third), the device
// simulator frames its streams with it, and the play library's stream parser and recorded files
// use exactly the same bytes. This file is the only definition of those bytes.
// Header and payload may arrive in separate pieces or in one; the parser does not care.
//
//   key frame, 16 bytes:        00 00 01 FD | codec | rate | width/8 | height/8 | time u32 | len u32
//   predicted frame, 8 bytes:   00 00 01 FC | len u32
//   audio frame, 8 bytes:       00 00 01 F0 | codec | extra | len u16
//
// Multi-byte values are little-endian. The payload follows its header unchanged: an Annex B
// byte stream (start codes and NAL units) for video, encoded samples for audio. A predicted frame
// belongs to the codec of the key frame before it.
//
// Header-only and free of other project headers, so adapters and tools can include it alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace framing {

// Byte 3 of every header tells the frame's kind.
enum FrameKind : uint8_t {
    kKeyFrame = 0xFD,
    kPredictedFrame = 0xFC,
    kAudioFrame = 0xF0,
};

inline constexpr size_t kKeyHeaderSize = 16;
inline constexpr size_t kShortHeaderSize = 8;  // predicted and audio frames
inline constexpr size_t kMaxHeaderSize = kKeyHeaderSize;

// Byte 4 of a key-frame header: the video codec of this frame and of the predicted frames that
// follow it. 2 is what the second and third families have always sent for H.264.
inline constexpr uint8_t kVideoCodecH264 = 2;
inline constexpr uint8_t kVideoCodecH265 = 5;
// Set together with a codec value: the stream is protected by a decode password (see playapi.h).
inline constexpr uint8_t kVideoCodecProtectedFlag = 0x80;

// Byte 4 of an audio header: the sample coding (8000 Hz, mono). The same codes are the codec byte
// of the talk frames the client sends to devices.
inline constexpr uint8_t kAudioCodecPcm8 = 7;     // unsigned 8-bit PCM
inline constexpr uint8_t kAudioCodecMulaw = 10;   // G.711 mu-law
inline constexpr uint8_t kAudioCodecPcm16 = 12;   // signed 16-bit little-endian PCM
inline constexpr uint8_t kAudioCodecAlaw = 14;    // G.711 A-law
inline constexpr uint32_t kAudioSampleRate = 8000;

// Date and time of a key frame, as the device stamped it.
struct FrameTime {
    int year = 0;  // e.g. 2013
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Bits 26-31 year - 2000, 22-25 month, 17-21 day, 12-16 hour, 6-11 minute, 0-5 second. Each
// field is kept to its width, so a value out of range never spills into its neighbours; a year
// before 2000 reads as 2000. Valid dates give the bits senders have always written.
constexpr uint32_t PackFrameTime(const FrameTime& t)
{
    const auto field = [](int value, int bits) {
        return static_cast<uint32_t>(value) & ((1u << bits) - 1u);
    };
    const int year = t.year < 2000 ? 0 : t.year - 2000;
    return (field(year, 6) << 26) | (field(t.month, 4) << 22) | (field(t.day, 5) << 17) |
           (field(t.hour, 5) << 12) | (field(t.minute, 6) << 6) | field(t.second, 6);
}

// The broken-down time as a key frame carries it.
constexpr FrameTime FrameTimeOf(const std::tm& t)
{
    return FrameTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

constexpr FrameTime UnpackFrameTime(uint32_t packed)
{
    FrameTime t;
    t.year = 2000 + static_cast<int>(packed >> 26);
    t.month = static_cast<int>((packed >> 22) & 0x0F);
    t.day = static_cast<int>((packed >> 17) & 0x1F);
    t.hour = static_cast<int>((packed >> 12) & 0x1F);
    t.minute = static_cast<int>((packed >> 6) & 0x3F);
    t.second = static_cast<int>(packed & 0x3F);
    return t;
}

namespace detail {
constexpr void PutU32(uint8_t* out, uint32_t v)
{
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}
constexpr uint32_t GetU32(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
           (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
}
constexpr void PutStart(uint8_t* out, FrameKind kind)
{
    out[0] = 0;
    out[1] = 0;
    out[2] = 1;
    out[3] = kind;
}
}  // namespace detail

// Writes a 16-byte key-frame header into out; returns kKeyHeaderSize. Width and height are in
// pixels; only width/8 and height/8 (low 8 bits) are carried.
constexpr size_t WriteKeyHeader(uint8_t* out, uint8_t codec, uint8_t rateByte, uint32_t width,
                                uint32_t height, uint32_t packedTime, uint32_t payloadLength)
{
    detail::PutStart(out, kKeyFrame);
    out[4] = codec;
    out[5] = rateByte;
    out[6] = static_cast<uint8_t>(width / 8);
    out[7] = static_cast<uint8_t>(height / 8);
    detail::PutU32(out + 8, packedTime);
    detail::PutU32(out + 12, payloadLength);
    return kKeyHeaderSize;
}

// Writes an 8-byte predicted-frame header; returns kShortHeaderSize.
constexpr size_t WritePredictedHeader(uint8_t* out, uint32_t payloadLength)
{
    detail::PutStart(out, kPredictedFrame);
    detail::PutU32(out + 4, payloadLength);
    return kShortHeaderSize;
}

// Writes an 8-byte audio header; returns kShortHeaderSize. The length field holds 16 bits.
constexpr size_t WriteAudioHeader(uint8_t* out, uint8_t codec, uint8_t extra, uint16_t payloadLength)
{
    detail::PutStart(out, kAudioFrame);
    out[4] = codec;
    out[5] = extra;
    out[6] = static_cast<uint8_t>(payloadLength);
    out[7] = static_cast<uint8_t>(payloadLength >> 8);
    return kShortHeaderSize;
}

// Rewrites the payload length of a header written before the payload's size was known (an
// audio header keeps the low 16 bits). False when header does not start a frame header.
constexpr bool SetPayloadLength(uint8_t* header, uint32_t payloadLength)
{
    if (header[0] != 0 || header[1] != 0 || header[2] != 1) {
        return false;
    }
    switch (header[3]) {
    case kKeyFrame:
        detail::PutU32(header + 12, payloadLength);
        return true;
    case kPredictedFrame:
        detail::PutU32(header + 4, payloadLength);
        return true;
    case kAudioFrame:
        header[6] = static_cast<uint8_t>(payloadLength);
        header[7] = static_cast<uint8_t>(payloadLength >> 8);
        return true;
    default:
        return false;
    }
}

// One header read back.
struct FrameHeaderInfo {
    FrameKind kind = kPredictedFrame;
    size_t headerSize = 0;
    uint32_t payloadLength = 0;
    uint8_t codec = 0;     // key: video codec; audio: sample coding; predicted: 0
    uint8_t rateByte = 0;  // key: byte 5 (frame rate, see FrameRateOf); audio: byte 5
    uint32_t width = 0;    // key only: byte 6 * 8
    uint32_t height = 0;   // key only: byte 7 * 8
    uint32_t packedTime = 0;
};

enum class HeaderParse {
    kOk,
    kNeedMore,  // the bytes so far are a valid beginning of a header
    kInvalid,   // not a header at this position
};

// Reads the header at data[0..size). Does not look at the payload.
constexpr HeaderParse ParseFrameHeader(const uint8_t* data, size_t size, FrameHeaderInfo& out)
{
    const uint8_t start[3] = {0, 0, 1};
    for (size_t i = 0; i < 3 && i < size; ++i) {
        if (data[i] != start[i]) {
            return HeaderParse::kInvalid;
        }
    }
    if (size < 4) {
        return HeaderParse::kNeedMore;
    }
    const uint8_t kind = data[3];
    if (kind != kKeyFrame && kind != kPredictedFrame && kind != kAudioFrame) {
        return HeaderParse::kInvalid;
    }
    const size_t need = kind == kKeyFrame ? kKeyHeaderSize : kShortHeaderSize;
    if (size < need) {
        return HeaderParse::kNeedMore;
    }
    FrameHeaderInfo info;
    info.kind = static_cast<FrameKind>(kind);
    info.headerSize = need;
    if (kind == kKeyFrame) {
        info.codec = data[4];
        info.rateByte = data[5];
        info.width = static_cast<uint32_t>(data[6]) * 8;
        info.height = static_cast<uint32_t>(data[7]) * 8;
        info.packedTime = detail::GetU32(data + 8);
        info.payloadLength = detail::GetU32(data + 12);
    } else if (kind == kPredictedFrame) {
        info.payloadLength = detail::GetU32(data + 4);
    } else {
        info.codec = data[4];
        info.rateByte = data[5];
        info.payloadLength = static_cast<uint32_t>(data[6]) | (static_cast<uint32_t>(data[7]) << 8);
    }
    out = info;
    return HeaderParse::kOk;
}

// Frames per second carried in a key frame's byte 5. The third family sends (rate & 31) | 64, the
// second the plain rate; 0 means unknown and reads as 25.
constexpr int FrameRateOf(uint8_t rateByte)
{
    const int rate = (rateByte & 0x40) != 0 ? (rateByte & 0x1F) : rateByte;
    return rate > 0 ? rate : 25;
}

}  // namespace framing
