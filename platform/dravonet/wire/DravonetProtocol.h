// Wire format of the Dravonet framed TCP protocol and of its stream blocks (PROTOCOL.md and
// BLOCKS.md beside this folder describe them). Shared by the Dravonet client library, the
// Lirapex stream reader and the device simulator's Dravonet front end.
// Everything is little-endian; records are fixed-width, naturally aligned and hold no pointers,
// so they are the same on every build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravonet::wire {

inline constexpr uint32_t kMagic = 0x31565244;  // "DRV1" on the wire

// Largest message payload either side accepts; a bigger length closes the connection.
inline constexpr uint32_t kMaxPayload = 1024u * 1024u;

struct MessageHeader {
    uint32_t magic;
    uint16_t type;      // MsgType
    uint16_t status;    // Status in replies, 0 in requests and pushes
    uint32_t sequence;  // chosen by the requester, echoed by the reply; 0 in pushes
    uint32_t length;    // payload bytes that follow
};
static_assert(sizeof(MessageHeader) == 16);
static_assert(offsetof(MessageHeader, type) == 4);
static_assert(offsetof(MessageHeader, status) == 6);
static_assert(offsetof(MessageHeader, sequence) == 8);
static_assert(offsetof(MessageHeader, length) == 12);

enum MsgType : uint16_t {
    // Control connection (one per login)
    kLogin = 0x0001,          // LoginRequest -> LoginReply
    kLogout = 0x0002,         // -> empty
    kListenStart = 0x0003,    // -> empty; the device then pushes kDeviceMessage
    kListenStop = 0x0004,     // -> empty
    kHeartbeat = 0x0005,      // -> empty; keeps the login alive
    kConfigGet = 0x0010,      // ConfigRequest -> answer bytes
    kPtz = 0x0020,            // PtzRequest -> empty
    kRecordFind = 0x0030,     // RecordFindRequest -> int32 count + count RecordFile
    kDeviceMessage = 0x0040,  // push: DeviceMessage

    // Stream connections (one per live stream, talk, playback or download)
    kRealOpen = 0x0100,       // RealOpenRequest -> empty, then kBlock pushes
    kBlock = 0x0101,          // push: int32 data type + raw stream bytes
    kTalkOpen = 0x0110,       // TalkOpenRequest -> empty
    kTalkUp = 0x0111,         // client -> device: audio bytes, no reply
    kTalkDown = 0x0112,       // device -> client: audio bytes
    kPlayFileOpen = 0x0120,   // PlayFileRequest -> int32 total bytes, then kBlock pushes
    kPlayTimeOpen = 0x0121,   // PlayTimeRequest -> int32 total bytes, then kBlock pushes
    kStreamEnd = 0x0122,      // push: the recorded data has ended
    kProgress = 0x0123,       // push: int32 total, int32 done
    kPlayControl = 0x0124,    // PlayControlRequest, no reply
    kPictureGet = 0x0130,     // PlayFileRequest -> the picture file's bytes
};

enum Status : uint16_t {
    kOk = 0,
    kBadRequest = 1,
    kAuthFailed = 2,
    kNoSuchChannel = 3,
    kNotSupported = 4,
    kNotLoggedIn = 5,
    kNoSuchFile = 6,
};

// Block data types of kBlock pushes.
inline constexpr int32_t kDataTypeStream = 2;

// Calendar time as the vendor's records carry it (local time of the computer).
struct TimeFields {
    int32_t year;    // full year, e.g. 2013
    int32_t month;   // 1-12
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
};
static_assert(sizeof(TimeFields) == 24);

// Device facts filled by the login: 53 bytes.
inline constexpr int kDeviceFactsSize = 53;
struct DeviceFacts {
    char serial[24];
    char model[24];
    uint8_t alarmInputs;   // +48
    uint8_t alarmOutputs;  // +49
    uint8_t disks;         // +50
    uint8_t deviceKind;    // +51
    uint8_t channels;      // +52
};
static_assert(sizeof(DeviceFacts) == kDeviceFactsSize);
static_assert(offsetof(DeviceFacts, alarmInputs) == 48);
static_assert(offsetof(DeviceFacts, alarmOutputs) == 49);
static_assert(offsetof(DeviceFacts, channels) == 52);

// Network parameters given at start: 48 bytes.
struct NetParams {
    int32_t keepAliveMs;     // 5000: control connection keep-alive period
    int32_t connectWaitMs;   // 1000: connect and login answer wait
    int32_t connectTries;    // 1
    int32_t reserved1;
    int32_t searchWaitMs;    // 3000: default LAN search wait
    int32_t reserved2;
    int32_t answerWaitMs;    // 1000: default wait for a command's answer
    uint8_t reserved3[20];
};
static_assert(sizeof(NetParams) == 48);

// One record file as the vendor describes it: 196 bytes.
struct RecordFile {
    uint32_t channel;
    char name[128];
    uint32_t sizeKb;
    TimeFields start;
    TimeFields end;
    uint8_t reserved1[8];
    uint8_t fileType;  // 0-3 record kinds, 4 picture
    uint8_t reserved[3];
};
static_assert(sizeof(RecordFile) == 196);
static_assert(offsetof(RecordFile, name) == 4);
static_assert(offsetof(RecordFile, sizeKb) == 132);
static_assert(offsetof(RecordFile, start) == 136);
static_assert(offsetof(RecordFile, end) == 160);
static_assert(offsetof(RecordFile, fileType) == 192);

// One device found on the LAN: 156 bytes.
struct SearchEntry {
    char address[16];
    int32_t port;
    char reserved1[32];
    char mac[40];
    char model[64];
};
static_assert(sizeof(SearchEntry) == 156);
static_assert(offsetof(SearchEntry, port) == 16);
static_assert(offsetof(SearchEntry, mac) == 52);
static_assert(offsetof(SearchEntry, model) == 92);

// Channel configuration: 32 entries of 340 bytes (10880).
inline constexpr int kChannelConfigEntries = 32;
struct ChannelConfigEntry {
    int32_t channel;
    char name[32];
    uint8_t rest[304];
};
static_assert(sizeof(ChannelConfigEntry) == 340);
static_assert(offsetof(ChannelConfigEntry, name) == 4);

// Talk formats: int32 count then 64 entries of 76 bytes (4932).
struct TalkEncoding {
    int32_t format;
    int32_t bitsPerSample;
    int32_t sampleRate;
    uint8_t reserved[64];
};
static_assert(sizeof(TalkEncoding) == 76);
inline constexpr int kTalkFormatEntries = 64;
struct TalkFormatAnswer {
    int32_t count;
    TalkEncoding entries[kTalkFormatEntries];
    uint8_t reserved[64];
};
static_assert(sizeof(TalkFormatAnswer) == 4932);

// Configuration commands of kConfigGet (the vendor call numbers them the same way).
inline constexpr int32_t kConfigChannels = 1;     // ChannelConfigEntry x 32
inline constexpr int32_t kConfigTalkFormats = 2;  // TalkFormatAnswer

struct LoginRequest {
    char user[32];
    char password[32];
};
static_assert(sizeof(LoginRequest) == 64);

struct LoginReply {
    char token[32];
    DeviceFacts facts;
    uint8_t reserved[3];
};
static_assert(sizeof(LoginReply) == 88);

struct ConfigRequest {
    int32_t command;
    int32_t channel;
};
static_assert(sizeof(ConfigRequest) == 8);

struct PtzRequest {
    int32_t channel;
    int32_t code;
    int32_t value1;
    int32_t value2;
    int32_t value3;
    int32_t stop;
};
static_assert(sizeof(PtzRequest) == 24);

struct RecordFindRequest {
    int32_t channel;
    int32_t type;
    TimeFields begin;
    TimeFields end;
    int32_t maxCount;
};
static_assert(sizeof(RecordFindRequest) == 60);

// Vendor message kinds of kDeviceMessage (the message handler's command).
enum MessageCommand : int32_t {
    kMsgAlarmInput = 0x2101,
    kMsgMotion = 0x2102,
    kMsgVideoLoss = 0x2103,
    kMsgVideoBlind = 0x2104,
    kMsgDiskFull = 0x2105,
    kMsgDiskError = 0x2106,
};

struct DeviceMessage {
    int32_t command;  // MessageCommand
    uint8_t states[32];
};
static_assert(sizeof(DeviceMessage) == 36);

struct RealOpenRequest {
    char token[32];
    int32_t channel;
    int32_t kind;  // 0 and 2 main stream, 3 sub stream, 4 and 5 the third and fourth stream
};
static_assert(sizeof(RealOpenRequest) == 40);

struct TalkOpenRequest {
    char token[32];
    TalkEncoding encoding;
};
static_assert(sizeof(TalkOpenRequest) == 108);

struct PlayFileRequest {
    char token[32];
    RecordFile file;
    int32_t download;  // 1: as fast as the link goes, 0: at the recorded pace
};
static_assert(sizeof(PlayFileRequest) == 232);

struct PlayTimeRequest {
    char token[32];
    int32_t channel;
    TimeFields begin;
    TimeFields end;
};
static_assert(sizeof(PlayTimeRequest) == 84);

enum PlayAction : int32_t { kPlayPause = 1, kPlayResume = 2, kPlaySeek = 3 };
struct PlayControlRequest {
    int32_t action;
    int32_t value1;
    int32_t value2;
};
static_assert(sizeof(PlayControlRequest) == 12);

// --- Stream blocks (BLOCKS.md) ---
// A stream is a run of packets, each a PacketHeader and its payload; the device cuts that run
// into blocks of at most kMaxBlockBytes without regard to packet bounds.
inline constexpr uint32_t kPacketMagic = 0x46565244;  // "DRVF"
inline constexpr uint32_t kMaxBlockBytes = 1400;
inline constexpr uint32_t kMaxPacketPayload = 4u * 1024u * 1024u;

enum PacketKind : uint8_t { kPacketVideo = 1, kPacketAudio = 2 };
enum PacketFrame : uint8_t { kFrameKey = 0, kFramePredicted = 1 };

struct PacketHeader {
    uint32_t magic;       // kPacketMagic
    uint8_t kind;         // PacketKind
    uint8_t frameType;    // PacketFrame (video)
    uint8_t fps;          // video frame rate
    uint8_t audioCodec;   // audio: 14 G.711 mu-law
    uint32_t length;      // payload bytes that follow
    uint32_t time;        // seconds since 1970 (UTC) of the frame
    uint16_t width;       // video
    uint16_t height;      // video
    uint8_t audioBits;    // audio: bits per sample
    uint8_t reserved1[3];
    uint32_t sequence;    // packet number in the stream
    uint32_t reserved2;
};
static_assert(sizeof(PacketHeader) == 32);
static_assert(offsetof(PacketHeader, length) == 8);
static_assert(offsetof(PacketHeader, time) == 12);
static_assert(offsetof(PacketHeader, width) == 16);
static_assert(offsetof(PacketHeader, audioBits) == 20);
static_assert(offsetof(PacketHeader, sequence) == 24);

// Discovery over UDP: the probe text and the answer (one SearchEntry per device).
inline constexpr const char* kDiscoveryProbe = "DRV-SEARCH";
inline constexpr uint16_t kDefaultDiscoveryPort = 37810;

}  // namespace dravonet::wire
