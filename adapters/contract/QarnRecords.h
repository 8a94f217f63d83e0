// Records and code tables that cross the adapter library boundary.
//
// Every device adapter (Qarnsdk, Brennsdk, Yuttosdk) and the engine share these byte layouts.
// The layouts were fixed for a 32-bit little-endian ABI with natural alignment: every field
// here is fixed-width so the records keep the same bytes on x86_64. None of these records holds
// a pointer, so none of them widens on 64-bit; the static_asserts below pin size and offsets.
//
// Ownership: a record passed into an adapter function belongs to the caller and is valid only
// during the call; a record handed to a callback belongs to the adapter and is valid only during
// the callback (the receiver copies what it keeps).
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Code tables
// ---------------------------------------------------------------------------------------------

// Kinds of the device messages delivered through DevMessageCallback; same numbering as the
// engine's alarm kinds 0-5.
enum ALARM_MSG_TYPE : int32_t {
    ALARM_MSG_INPUT = 0,
    ALARM_MSG_MOTION = 1,
    ALARM_MSG_VIDEO_BLIND = 2,
    ALARM_MSG_VIDEO_LOSS = 3,
    ALARM_MSG_DISK_FULL = 4,
    ALARM_MSG_DISK_ERROR = 5,
};

// First argument of Qarn_SetMessageCallback. Other values are ignored by every adapter.
enum CALLBACK_TYPE : int32_t {
    CALLBACK_DEV_MESSAGE = 0,
    CALLBACK_DISCONNECT = 3,
};

// Record type of a record search and of each record file entry. Searching pictures adds 10,
// so a value above 10 means pictures.
enum RECORD_TYPE : int32_t {
    RECORD_TYPE_ALL = 0,
    RECORD_TYPE_ALARM = 1,
    RECORD_TYPE_MOTION = 2,
    RECORD_TYPE_TIMED = 3,
    RECORD_TYPE_MANUAL = 4,
    RECORD_TYPE_PICTURE_OFFSET = 10,
};

// Third argument of Qarn_StartRealPlay as the engine passes it; each adapter maps these (and
// any other value) to its vendor's stream selection.
enum REAL_STREAM_TYPE : int32_t {
    REAL_STREAM_MAIN = 1,
    REAL_STREAM_SUB = 2,
};

// Second argument of Qarn_GetDevConfig / Qarn_SetDevConfig. The caller's buffer must hold the
// whole record of the command: no size travels with it.
enum DEV_CONFIG_CMD : int32_t {
    DEV_CONFIG_CHANNEL_NAME = 1,       // get: CHANNEL_NAME_LIST
    DEV_CONFIG_TALK_FORMAT = 2,        // get: TALK_FORMAT_LIST
    DEV_CONFIG_DECODER_OUTPUT = 5,     // get/set: decoder output record (214788 bytes)
    DEV_CONFIG_DECODER_SCREEN = 6,     // get/set: decoder screen division (Qarnsdk only)
    DEV_CONFIG_STREAM = 7,             // get/set: stream settings page
    DEV_CONFIG_SVAC_CHECK_A = 8,       // get: SVAC capability check (no adapter carries it)
    DEV_CONFIG_SVAC_CHECK_B = 9,       // get: SVAC capability check (no adapter carries it)
    DEV_CONFIG_VERSION = 21,           // remote-configuration pages 21-28
    DEV_CONFIG_NETWORK = 22,
    DEV_CONFIG_OVERLAY = 23,
    DEV_CONFIG_CHANNEL_TEXT = 24,
    DEV_CONFIG_SCHEDULE = 25,
    DEV_CONFIG_DETECTION = 26,
    DEV_CONFIG_CLOCK = 27,
    DEV_CONFIG_CAPABILITY = 28,
};

// PTZ codes at the boundary (third argument of Qarn_SendPtzCtrl), in the vendor SDKs' numbering.
// The ordinary family is used when the extended argument is anything but 1.
enum PTZ_CTRL_CODE : int32_t {
    PTZ_CODE_UP = 0,
    PTZ_CODE_DOWN = 1,
    PTZ_CODE_LEFT = 2,
    PTZ_CODE_RIGHT = 3,
    PTZ_CODE_ZOOM_A = 4,
    PTZ_CODE_ZOOM_B = 5,
    PTZ_CODE_FOCUS_A = 6,
    PTZ_CODE_FOCUS_B = 7,
    PTZ_CODE_IRIS_A = 8,
    PTZ_CODE_IRIS_B = 9,
    PTZ_CODE_GOTO_PRESET = 10,
    PTZ_CODE_CRUISE = 13,
    PTZ_CODE_LEFT_UP = 32,
    PTZ_CODE_RIGHT_UP = 33,
    PTZ_CODE_LEFT_DOWN = 34,
    PTZ_CODE_RIGHT_DOWN = 35,
    PTZ_CODE_PAN_CRUISE_START = 39,
    PTZ_CODE_PAN_CRUISE_STOP = 40,
    PTZ_CODE_SCAN_LEFT_BORDER = 41,
    PTZ_CODE_SCAN_RIGHT_BORDER = 42,
    PTZ_CODE_LINE_SCAN_START = 43,
    PTZ_CODE_LINE_SCAN_STOP = 44,
    PTZ_CODE_PATTERN_RECORD_START = 45,
    PTZ_CODE_PATTERN_RECORD_STOP = 46,
    PTZ_CODE_PATTERN_RUN_START = 47,
    PTZ_CODE_PATTERN_RUN_STOP = 48,
    PTZ_CODE_AUX_ON = 52,
    PTZ_CODE_AUX_OFF = 53,
};

// Extended PTZ codes (Qarn_SendPtzCtrl with extended == 1): preset and cruise management.
enum PTZ_EXT_CODE : int32_t {
    PTZ_EXT_READ_PRESETS = 3,   // answer buffer of PTZ_PRESET_ANSWER_SIZE bytes
    PTZ_EXT_READ_CRUISES = 4,   // answer buffer of PTZ_CRUISE_ANSWER_SIZE bytes
    PTZ_EXT_ADD_PRESET = 11,
    PTZ_EXT_DELETE_PRESET = 12,
    PTZ_EXT_ADD_CRUISE_POINT = 13,
    PTZ_EXT_DELETE_CRUISE_POINT = 14,
    PTZ_EXT_CLEAR_CRUISE = 15,
};

// Fixed sizes named by the contract.
inline constexpr int32_t QARN_CHANNEL_STATE_SIZE = 32;       // DevMessageCallback payload
inline constexpr int32_t QARN_MAX_CHANNELS = 32;             // channel arrays of the records
inline constexpr int32_t QARN_SEARCH_DEVICE_MAX = 100;       // entries of a device search
inline constexpr int32_t PTZ_PRESET_ANSWER_SIZE = 9480;
inline constexpr int32_t PTZ_CRUISE_ANSWER_SIZE = 75912;
inline constexpr int32_t DECODER_CHANNEL_CFG_SIZE = 6712;
inline constexpr int32_t DECODER_OUTPUT_RECORD_SIZE = 4 + 32 * DECODER_CHANNEL_CFG_SIZE;  // 214788
static_assert(DECODER_OUTPUT_RECORD_SIZE == 214788);

// The record each DEV_CONFIG_CMD reads into or writes from the caller's buffer. No size travels
// with the buffer, so a caller checks its buffer against this before every get and set; 0 means
// the command is unknown and no buffer is safe for it.
inline constexpr int32_t CONFIG_SCREEN_DIVISION_SIZE = 2624;
inline constexpr int32_t CONFIG_CODING_CHECK_SIZE = 52;
inline constexpr int32_t CONFIG_SVAC_CHECK_SIZE = 224;
inline constexpr int32_t CONFIG_STREAM_RECORD_SIZE = 11268;
inline constexpr int32_t CONFIG_VERSION_RECORD_SIZE = 512;
inline constexpr int32_t CONFIG_NETWORK_RECORD_SIZE = 108;
inline constexpr int32_t CONFIG_OVERLAY_RECORD_SIZE = 2312;
inline constexpr int32_t CONFIG_CHANNEL_TEXT_RECORD_SIZE = 8968;
inline constexpr int32_t CONFIG_SCHEDULE_RECORD_SIZE = 42888;
inline constexpr int32_t CONFIG_DETECTION_RECORD_SIZE = 283408;
inline constexpr int32_t CONFIG_CLOCK_RECORD_SIZE = 16;
inline constexpr int32_t CONFIG_CAPABILITY_BASIC_SIZE = 10;      // capability, channel 0
inline constexpr int32_t CONFIG_CAPABILITY_ENCODER_SIZE = 140;   // capability, other channels

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// In and out of Qarn_LoginDevice: the caller prefills it from its device record; the adapter
// overwrites only what the device reports.
struct LOGIN_RESULT_INFO {
    int32_t channelCount;         // analog plus digital
    int32_t alarmInCount;
    int32_t alarmOutCount;
    int32_t digitalChannelCount;
    int32_t deviceType;           // 1 DVR, 2 IPC, 3 decoder, 4 HVR
    uint8_t capabilityByte;       // returned unchanged
    uint8_t svacCapable;          // returned unchanged
    uint8_t padding[2];
};
static_assert(sizeof(LOGIN_RESULT_INFO) == 24);
static_assert(offsetof(LOGIN_RESULT_INFO, channelCount) == 0);
static_assert(offsetof(LOGIN_RESULT_INFO, alarmInCount) == 4);
static_assert(offsetof(LOGIN_RESULT_INFO, alarmOutCount) == 8);
static_assert(offsetof(LOGIN_RESULT_INFO, digitalChannelCount) == 12);
static_assert(offsetof(LOGIN_RESULT_INFO, deviceType) == 16);
static_assert(offsetof(LOGIN_RESULT_INFO, capabilityByte) == 20);
static_assert(offsetof(LOGIN_RESULT_INFO, svacCapable) == 21);

// Search condition of Qarn_QueryRecrodFile. Times are 32-bit seconds since 1970.
struct RECORD_QUERY_PARAM {
    uint8_t picture;              // 1 when pictures are searched
    uint8_t padding[3];
    int32_t requestId;            // engine side only
    int32_t loginHandle;          // written by the engine just before the call
    int32_t deviceId;             // copied into every result entry
    int32_t channel;              // 0-based
    int32_t beginTime;
    int32_t endTime;
    int32_t recordType;           // RECORD_TYPE, +10 for pictures
    int32_t limit;                // largest number of entries wanted
    int32_t reserved;
    char deviceAddress[256];      // engine side only
};
static_assert(sizeof(RECORD_QUERY_PARAM) == 296);
static_assert(offsetof(RECORD_QUERY_PARAM, picture) == 0);
static_assert(offsetof(RECORD_QUERY_PARAM, requestId) == 4);
static_assert(offsetof(RECORD_QUERY_PARAM, loginHandle) == 8);
static_assert(offsetof(RECORD_QUERY_PARAM, deviceId) == 12);
static_assert(offsetof(RECORD_QUERY_PARAM, channel) == 16);
static_assert(offsetof(RECORD_QUERY_PARAM, beginTime) == 20);
static_assert(offsetof(RECORD_QUERY_PARAM, endTime) == 24);
static_assert(offsetof(RECORD_QUERY_PARAM, recordType) == 28);
static_assert(offsetof(RECORD_QUERY_PARAM, limit) == 32);
static_assert(offsetof(RECORD_QUERY_PARAM, reserved) == 36);
static_assert(offsetof(RECORD_QUERY_PARAM, deviceAddress) == 40);

// One record or picture file of a device (query results; passed back to play or download it;
// also the entry of the local-recording index).
struct RECORD_FILE_INFO {
    int32_t deviceId;
    uint8_t reserved1;
    uint8_t picture;              // 1 for a picture file
    uint8_t recordType;           // RECORD_TYPE of the entry
    uint8_t channel;              // 0-based
    int32_t reserved2;
    int32_t beginTime;
    int32_t endTime;
    char filePath[256];           // the device's file name (adapters fill at most 128 bytes)
    int32_t fileSize;             // unit per adapter
    char deviceAddress[272];      // local recordings only; zero in adapter results
};
static_assert(sizeof(RECORD_FILE_INFO) == 552);
static_assert(offsetof(RECORD_FILE_INFO, deviceId) == 0);
static_assert(offsetof(RECORD_FILE_INFO, reserved1) == 4);
static_assert(offsetof(RECORD_FILE_INFO, picture) == 5);
static_assert(offsetof(RECORD_FILE_INFO, recordType) == 6);
static_assert(offsetof(RECORD_FILE_INFO, channel) == 7);
static_assert(offsetof(RECORD_FILE_INFO, reserved2) == 8);
static_assert(offsetof(RECORD_FILE_INFO, beginTime) == 12);
static_assert(offsetof(RECORD_FILE_INFO, endTime) == 16);
static_assert(offsetof(RECORD_FILE_INFO, filePath) == 20);
static_assert(offsetof(RECORD_FILE_INFO, fileSize) == 276);
static_assert(offsetof(RECORD_FILE_INFO, deviceAddress) == 280);

// One device found by Qarn_SearchDevice; the caller passes an array of QARN_SEARCH_DEVICE_MAX.
struct SEARCH_DEVICE_INFO {
    char ip[32];                  // dotted IPv4 text
    char ip2[32];                 // the same text again
    int32_t port;
    char mac[40];
    int32_t deviceType;           // DEVICE_TYPE; adapters may report further kinds
    int32_t sdkType;              // factory number of the adapter that found the device
};
static_assert(sizeof(SEARCH_DEVICE_INFO) == 116);
static_assert(offsetof(SEARCH_DEVICE_INFO, ip) == 0);
static_assert(offsetof(SEARCH_DEVICE_INFO, ip2) == 32);
static_assert(offsetof(SEARCH_DEVICE_INFO, port) == 64);
static_assert(offsetof(SEARCH_DEVICE_INFO, mac) == 68);
static_assert(offsetof(SEARCH_DEVICE_INFO, deviceType) == 108);
static_assert(offsetof(SEARCH_DEVICE_INFO, sdkType) == 112);

// Arguments of one PTZ command; the engine zeroes it and fills what the command needs.
struct PTZ_PARAM {
    int32_t param1;
    int32_t param2;
    int32_t param3;
    int32_t param4;
    int32_t param5;
    uint8_t stop;                 // 1 stops the running movement or cruise
    uint8_t padding[3];
};
static_assert(sizeof(PTZ_PARAM) == 24);
static_assert(offsetof(PTZ_PARAM, param1) == 0);
static_assert(offsetof(PTZ_PARAM, param2) == 4);
static_assert(offsetof(PTZ_PARAM, param3) == 8);
static_assert(offsetof(PTZ_PARAM, param4) == 12);
static_assert(offsetof(PTZ_PARAM, param5) == 16);
static_assert(offsetof(PTZ_PARAM, stop) == 20);

// One talk format; the engine passes a device's first entry to Qarn_StartTalk.
struct TALK_FORMAT_INFO {
    int32_t format;               // audio coding; every Qarnsdk device reports 2
    int32_t bitsPerSample;
    int32_t sampleRate;           // Hz
    int32_t reserved;
};
static_assert(sizeof(TALK_FORMAT_INFO) == 16);
static_assert(offsetof(TALK_FORMAT_INFO, format) == 0);
static_assert(offsetof(TALK_FORMAT_INFO, bitsPerSample) == 4);
static_assert(offsetof(TALK_FORMAT_INFO, sampleRate) == 8);
static_assert(offsetof(TALK_FORMAT_INFO, reserved) == 12);

inline constexpr int32_t TALK_FORMAT_MAX = 68;

// Configuration 2: the talk formats of a device.
struct TALK_FORMAT_LIST {
    int32_t count;
    TALK_FORMAT_INFO formats[TALK_FORMAT_MAX];
};
static_assert(sizeof(TALK_FORMAT_LIST) == 1092);
static_assert(offsetof(TALK_FORMAT_LIST, count) == 0);
static_assert(offsetof(TALK_FORMAT_LIST, formats) == 4);

// One entry of CHANNEL_NAME_LIST.
struct CHANNEL_NAME_INFO {
    int32_t channel;              // 0-31
    char name[32];
};
static_assert(sizeof(CHANNEL_NAME_INFO) == 36);
static_assert(offsetof(CHANNEL_NAME_INFO, channel) == 0);
static_assert(offsetof(CHANNEL_NAME_INFO, name) == 4);

// Configuration 1: the channel names of a device.
struct CHANNEL_NAME_LIST {
    CHANNEL_NAME_INFO channels[QARN_MAX_CHANNELS];
};
static_assert(sizeof(CHANNEL_NAME_LIST) == 1152);
static_assert(offsetof(CHANNEL_NAME_LIST, channels) == 0);

// The record size of configuration `cmd` for `channel` (see DEV_CONFIG_CMD); 0 for a command
// no adapter may be given a buffer for.
inline constexpr int32_t DevConfigRecordSize(int32_t cmd, int32_t channel)
{
    switch (cmd) {
    case DEV_CONFIG_CHANNEL_NAME: return static_cast<int32_t>(sizeof(CHANNEL_NAME_LIST));
    case DEV_CONFIG_TALK_FORMAT: return static_cast<int32_t>(sizeof(TALK_FORMAT_LIST));
    case DEV_CONFIG_DECODER_OUTPUT: return DECODER_OUTPUT_RECORD_SIZE;
    case DEV_CONFIG_DECODER_SCREEN: return CONFIG_SCREEN_DIVISION_SIZE;
    case DEV_CONFIG_STREAM: return CONFIG_STREAM_RECORD_SIZE;
    case DEV_CONFIG_SVAC_CHECK_A: return CONFIG_CODING_CHECK_SIZE;
    case DEV_CONFIG_SVAC_CHECK_B: return CONFIG_SVAC_CHECK_SIZE;
    case DEV_CONFIG_VERSION: return CONFIG_VERSION_RECORD_SIZE;
    case DEV_CONFIG_NETWORK: return CONFIG_NETWORK_RECORD_SIZE;
    case DEV_CONFIG_OVERLAY: return CONFIG_OVERLAY_RECORD_SIZE;
    case DEV_CONFIG_CHANNEL_TEXT: return CONFIG_CHANNEL_TEXT_RECORD_SIZE;
    case DEV_CONFIG_SCHEDULE: return CONFIG_SCHEDULE_RECORD_SIZE;
    case DEV_CONFIG_DETECTION: return CONFIG_DETECTION_RECORD_SIZE;
    case DEV_CONFIG_CLOCK: return CONFIG_CLOCK_RECORD_SIZE;
    case DEV_CONFIG_CAPABILITY: return channel == 0 ? CONFIG_CAPABILITY_BASIC_SIZE : CONFIG_CAPABILITY_ENCODER_SIZE;
    default: return 0;
    }
}
