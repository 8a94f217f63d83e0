// Wire format of the Korvanet framed TCP protocol (PROTOCOL.md beside this file describes it).
// Shared by the Korvanet client library and the device simulator's Korvanet front end.
// Everything is little-endian; records are fixed-width with natural alignment and hold no
// pointers, so they are the same on every build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvanet::wire {

inline constexpr uint32_t kMagic = 0x314E564B;  // "KVN1" on the wire

// Largest payload either side accepts. A key frame of a 1080p stream stays well below it, and a
// bigger length can only be a broken or hostile peer: the connection is closed.
inline constexpr uint32_t kMaxPayload = 4u * 1024u * 1024u;

struct FrameHeader {
    uint32_t magic;
    uint16_t type;       // MsgType
    uint16_t status;     // Status in replies, 0 in requests and pushes
    uint32_t sequence;   // chosen by the requester, echoed by the reply; 0 in pushes
    uint32_t length;     // payload bytes that follow
};
static_assert(sizeof(FrameHeader) == 16);
static_assert(offsetof(FrameHeader, type) == 4);
static_assert(offsetof(FrameHeader, status) == 6);
static_assert(offsetof(FrameHeader, sequence) == 8);
static_assert(offsetof(FrameHeader, length) == 12);

enum MsgType : uint16_t {
    // Control connection (one per login)
    kLogin = 0x0001,             // LoginRequest -> LoginReply
    kLogout = 0x0002,            // -> empty
    kSubscribeAlarms = 0x0003,   // -> empty; the device then pushes kAlarmNotice
    kUnsubscribeAlarms = 0x0004, // -> empty
    kHeartbeat = 0x0005,         // -> empty; keeps the login alive (see LinkWatch.h)
    kConfigGet = 0x0010,         // ConfigRequest -> record bytes
    kConfigSet = 0x0011,         // ConfigRequest + record bytes -> empty
    kPtz = 0x0020,               // PtzRequest -> empty
    kRecordFind = 0x0030,        // RecordFindRequest -> int32 count + count RecordEntry
    kAlarmNotice = 0x0040,       // push: AlarmNotice

    // Stream connections (one per live stream, talk, playback or download)
    kStreamOpen = 0x0100,        // StreamOpenRequest -> empty, then kMediaFrame pushes
    kMediaFrame = 0x0101,        // push: int32 data type + stream bytes
    kTalkOpen = 0x0110,          // TalkOpenRequest -> empty
    kTalkUp = 0x0111,            // client -> device: audio bytes, no reply
    kTalkDown = 0x0112,          // device -> client: audio bytes
    kPlaybackOpen = 0x0120,      // PlaybackOpenRequest -> int32 total, then kMediaFrame pushes
    kPlaybackControl = 0x0121,   // PlaybackControlRequest, no reply
    kStreamEnd = 0x0122,         // push: the recorded data has ended
    kPlaybackPosition = 0x0123,  // push: PositionNotice
    kDownloadOpen = 0x0130,      // DownloadOpenRequest -> int32 total bytes, then kMediaFrame
};

enum Status : uint16_t {
    kOk = 0,
    kBadRequest = 1,
    kAuthFailed = 2,
    kNoSuchChannel = 3,
    kNotSupported = 4,
    kNotLoggedIn = 5,
    kNotFound = 6,
};

inline constexpr int kTokenSize = 16;
inline constexpr int kDeviceInfoSize = 396;

struct LoginRequest {
    char user[32];
    char password[32];
};
static_assert(sizeof(LoginRequest) == 64);

struct LoginReply {
    uint8_t token[kTokenSize];          // presented by every stream connection of the login
    uint8_t deviceInfo[kDeviceInfoSize];
};
static_assert(sizeof(LoginReply) == 412);

// Offsets inside the 396-byte device information record.
inline constexpr int kInfoFirmware = 0;         // text, 64 bytes
inline constexpr int kInfoModel = 224;          // text, 64 bytes
inline constexpr int kInfoAnalogChannels = 288; // int; 255 = not reported
inline constexpr int kInfoAlarmInputs = 296;    // int; 255 = not reported
inline constexpr int kInfoAlarmOutputs = 300;   // int; 255 = not reported
inline constexpr int kInfoDeviceKind = 312;     // int: 0 DVR/NVR, 1 decoder, 2 IPC, 3 HVR
inline constexpr int kInfoDigitalChannels = 324;// int

struct ConfigRequest {
    int32_t command;
    int32_t channel;   // -1 = whole device
    int32_t size;      // get: bytes wanted; set: bytes that follow
};
static_assert(sizeof(ConfigRequest) == 12);

struct PtzRequest {
    int32_t channel;
    int32_t command;
    int32_t value1;
    int32_t value2;
    int32_t value3;
    uint8_t stop;
    uint8_t padding[3];
};
static_assert(sizeof(PtzRequest) == 24);

// Calendar time of record conditions: local time, month 1-12.
struct CalendarTime {
    int32_t year, month, day, hour, minute, second;
};
static_assert(sizeof(CalendarTime) == 24);

// Device time: year, month (1-12), day, 0, hour, minute, second, 0.
struct DeviceTime {
    int32_t year, month, day, reserved1, hour, minute, second, reserved2;
};
static_assert(sizeof(DeviceTime) == 32);

struct RecordCondition {
    int32_t channel;
    int32_t recordType;
    CalendarTime start;
    CalendarTime end;
    uint8_t reserved[32];
};
static_assert(sizeof(RecordCondition) == 88);
static_assert(offsetof(RecordCondition, start) == 8);
static_assert(offsetof(RecordCondition, end) == 32);

struct RecordEntry {
    int32_t channel;     // a search answer fills only the low byte
    int32_t size;        // KB
    char fileName[108];
    DeviceTime start;
    DeviceTime end;
};
static_assert(sizeof(RecordEntry) == 180);
static_assert(offsetof(RecordEntry, fileName) == 8);
static_assert(offsetof(RecordEntry, start) == 116);
static_assert(offsetof(RecordEntry, end) == 148);

struct RecordFindRequest {
    RecordCondition condition;
    int32_t maxEntries;
};
static_assert(sizeof(RecordFindRequest) == 92);

struct AlarmNotice {
    int32_t channel;   // 0-based
    int32_t kind;      // AlarmKind
    uint8_t state;     // nonzero active
    uint8_t padding[3];
};
static_assert(sizeof(AlarmNotice) == 12);

// Message kinds of AlarmNotice.
enum AlarmKind : int32_t {
    kAlarmInput = 1,
    kAlarmInputAlt = 2,
    kAlarmDisk = 3,
    kAlarmMotion = 4,
    kAlarmVideoLoss = 5,
    kAlarmVideoBlind = 6,
};

struct StreamOpenRequest {
    uint8_t token[kTokenSize];
    int32_t channel;
    int32_t link;      // 0 main stream, 1 sub stream
};
static_assert(sizeof(StreamOpenRequest) == 24);

struct TalkOpenRequest {
    uint8_t token[kTokenSize];
};
static_assert(sizeof(TalkOpenRequest) == 16);

struct PlaybackOpenRequest {
    uint8_t token[kTokenSize];
    RecordCondition condition;
};
static_assert(sizeof(PlaybackOpenRequest) == 104);

struct PlaybackControlRequest {
    int32_t control;   // 0 pause, 1 resume, 2 seek, 3 faster, 4 slower
    int32_t value;
};
static_assert(sizeof(PlaybackControlRequest) == 8);

struct PositionNotice {
    int32_t total;
    int32_t position;
};
static_assert(sizeof(PositionNotice) == 8);

// Recorded data is measured in KB of the device's files: this many KB per second of recording.
// Playback totals, positions and seek values all use this unit.
inline constexpr int32_t kRecordKbPerSecond = 64;
// A download carries at most this many seconds of a file, so that a test or a person trying the
// client does not wait for an hour of data.
inline constexpr int32_t kDownloadSecondsLimit = 60;

struct DownloadOpenRequest {
    uint8_t token[kTokenSize];
    RecordEntry entry;
};
static_assert(sizeof(DownloadOpenRequest) == 196);

// Data types of kMediaFrame blocks as the client hands them to its stream callback.
inline constexpr int32_t kDataStream = 2;   // one frame: frame header + payload

// Configuration commands the device answers (command -> bytes per channel, channels).
inline constexpr int32_t kCfgDeviceInfo = 17;
inline constexpr int32_t kCfgChannelNames = 31;  // 32 slots of 64 bytes
inline constexpr int32_t kCfgDeviceTime = 45;    // DeviceTime
inline constexpr int32_t kChannelNameSlot = 64;

// Where devices answer discovery probes over UDP unless KORVANET_DISCOVERY_PORT says otherwise.
inline constexpr uint16_t kDefaultDiscoveryPort = 37020;

}  // namespace korvanet::wire
