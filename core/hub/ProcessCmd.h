#pragma once

#include "core/hub/ProcessMsg.h"

// Command and notice numbers of PROCESS_MSG::type, and the payload words of each by name.
//
// A command's number alone picks the engine module that gets it (see CLogicMdl::DestinationOf):
// 152-199 live video, 202-249 device login, 252-349 configuration, 352-399 talk, 402-499
// playback, anything else the router. A command must be sent with the kind named next to it:
// a request (MSG_KIND_REQUEST) gets exactly one reply, a notice (MSG_KIND_NOTICE) none.
//
// Payload words are read and written through the named positions below, e.g.
//
//     PROCESS_MSG m = PROCESS_MSG::Make(CMD_LIVE_OPEN, MSG_KIND_NOTICE);
//     m.Set(MsgLiveOpen::Channel, 3);
//     m.Set(MsgLiveOpen::DeviceId, device);
//     m.Set(MsgLiveOpen::WindowId, CIdRegistry::Instance().RegisterWindow(widget));
//     ...
//     const int channel = reply.Get(MsgLiveOpen::Channel);
//
// Words not named by a command are zero. "WindowId" and "BufferId" words carry ids from
// CIdRegistry, never pointers.

enum PROCESS_CMD : int32_t {
    // Router
    // notice: a device went away; the router sends CMD_LIVE_DEVICE_GONE and CMD_TALK_DEVICE_GONE
    CMD_DEVICE_OFFLINE = 101,

    // Live video
    CMD_LIVE_CLOSE_WINDOW = 152,  // request
    CMD_LIVE_CLOSE_CHANNEL = 153, // request: one channel in every window
    CMD_LIVE_CLOSE_DEVICE = 154,  // request: every channel of a device
    CMD_LIVE_START_RECORD = 157,  // request: local recording
    CMD_LIVE_STOP_RECORD = 158,   // request
    CMD_LIVE_SVAC_PARAM = 159,    // request: SVAC display parameters
    CMD_LIVE_OPEN = 160,          // notice: open live video in a window (answered by NOTICE_LIVE_RESULT)
    CMD_LIVE_SNAPSHOT = 162,      // notice (answered by NOTICE_SNAPSHOT)
    CMD_LIVE_SOUND_ON = 163,      // notice
    CMD_LIVE_SET_COLOR = 164,     // notice
    CMD_LIVE_GET_COLOR = 165,     // notice (answered by NOTICE_COLOR)
    CMD_LIVE_SET_VOLUME = 166,    // notice
    CMD_LIVE_GET_VOLUME = 167,    // notice (answered by NOTICE_VOLUME)
    CMD_LIVE_DRAW_RECT = 168,     // notice
    CMD_LIVE_ZOOM_RECT = 169,     // notice
    CMD_LIVE_DEVICE_GONE = 170,   // notice, from the router on CMD_DEVICE_OFFLINE

    // Device login
    CMD_LOGIN_DEVICE = 202,   // request: 0 logged in now, 1 was logged in, -1/-2 failed
    CMD_DELETE_DEVICE = 203,  // request: 0 deleted, -1 refused (logged in)
    CMD_LOGOUT_DEVICE = 204,  // notice: log out, or clean up after a lost connection

    // Configuration
    CMD_PTZ_GET_PRESETS = 252,      // request
    CMD_PTZ_ADD_PRESET = 253,       // request
    CMD_PTZ_DEL_PRESET = 254,       // request
    CMD_PTZ_GET_CRUISES = 255,      // request
    CMD_PTZ_ADD_CRUISE_POINT = 256, // request
    CMD_PTZ_DEL_CRUISE_POINT = 257, // request
    CMD_PTZ_CLEAR_CRUISE = 258,     // request
    CMD_PTZ_MOVE = 259,             // request: direction move or stop
    CMD_PTZ_LENS = 260,             // request: zoom, focus or iris
    CMD_PTZ_OTHER = 261,            // request: preset call, cruise, scan, pattern, auxiliaries
    CMD_CFG_GET = 262,              // request: read a configuration page (remote configuration)
    CMD_CFG_SET = 263,              // request: write a configuration page
    CMD_SYNC_TIME = 264,            // notice, or request answered with 0 (synchronised) or -1
    CMD_SEARCH_DEVICES = 265,       // notice (answered by NOTICE_SEARCH_RESULT)
    CMD_REFRESH_CHANNEL_NAMES = 266,// request
    CMD_DEC_GET_OUTPUT = 268,       // request: decoder output channel settings
    CMD_DEC_SET_OUTPUT = 269,       // request
    CMD_DEC_LINK_CAMERA = 270,      // request: camera channel onto a decoder output
    CMD_DEC_GET_DIVISION = 271,     // request: decoder screen division
    CMD_DEC_SET_DIVISION = 272,     // request
    CMD_SVAC_CHECK = 273,           // request: SVAC capability of a channel

    // Talk
    CMD_TALK_START = 352,       // request
    CMD_TALK_STOP = 353,        // request
    CMD_TALK_DEVICE_GONE = 354, // notice, from the router on CMD_DEVICE_OFFLINE

    // Playback
    CMD_PB_QUERY = 402,      // request: query record files
    CMD_PB_START = 403,      // request: start playback or download of a task
    CMD_PB_STOP = 404,       // request
    CMD_PB_PAUSE = 405,      // request: each one toggles
    CMD_PB_SEEK = 406,       // request: restart at a position
    CMD_PB_SPEED = 407,      // request
    CMD_PB_SVAC_PARAM = 408, // request
};

// Notices to the user interface: kind 2, destination the user interface.
enum UI_NOTICE : int32_t {
    NOTICE_DEVICE_STATE = 1,
    NOTICE_ALARM = 2,
    NOTICE_LIVE_RESULT = 3,
    NOTICE_ALARM_LINK = 4,       // pushed straight into the hub by the alarm handle
    NOTICE_LOG_LINE = 5,
    NOTICE_VIDEO_CLOSED = 6,     // the live view handles it; nothing in this system sends it
    NOTICE_PLAYBACK_EVENT = 7,
    NOTICE_DEVICE_CHANGED = 8,   // the data file must be saved
    NOTICE_SEARCH_RESULT = 9,
    NOTICE_RECORD_FILE = 10,
    NOTICE_DISK_FULL = 11,
    NOTICE_VOLUME = 12,
    NOTICE_DECODE_PASSWORD = 13, // pushed straight into the hub by the decode-channel pool
    NOTICE_SNAPSHOT = 14,
    NOTICE_COLOR = 15,
};

// Text-area offsets of byte records that share the 512-byte text area.
inline constexpr int kMsgTextOffset = 56;   // +56: start of the text area
inline constexpr int kMsgSecondBlock = 256; // +312: second corner of DRAW/ZOOM_RECT, NOTICE_RECORD_FILE folder

// ---- Router ---------------------------------------------------------------------------------
namespace MsgDeviceOffline { inline constexpr MsgWord<40> DeviceId{}; }  // 101, 170, 354

// ---- Live video -----------------------------------------------------------------------------
namespace MsgLiveCloseWindow {  // 152; a pair is described from its first window
inline constexpr MsgWord<16> Channel{};
inline constexpr MsgWord<20> WindowIndex{};
inline constexpr MsgWord<24> StopRecord{};
inline constexpr MsgWord<28> Source{};
inline constexpr MsgWord<32> WindowId{};
inline constexpr MsgWord<36> PartnerWindowId{};
inline constexpr MsgWord<40> DeviceId{};
inline constexpr MsgWord<44> PartnerIndex{};
}
namespace MsgLiveChannel {  // 153, 157, 158, 163, 165, 167: a channel of a device
inline constexpr MsgWord<16> Channel{};
inline constexpr MsgWord<40> DeviceId{};
}
namespace MsgLiveCloseDevice {  // 154
inline constexpr MsgWord<16> Logout{};  // 1: the device is logged out once its video is closed
inline constexpr MsgWord<40> DeviceId{};
}
namespace MsgLiveSvacParam {  // 159; +56 password and ROI block
inline constexpr MsgWord<16> Channel{};
inline constexpr MsgWord<20> ShowType{};
inline constexpr MsgWord<24> WindowIndex{};   // the window released from a pair, or the first of a new pair
inline constexpr MsgWord<48> PartnerIndex{};  // the second window of a new pair
inline constexpr MsgWord<32> WindowId{};
inline constexpr MsgWord<36> PartnerWindowId{};
inline constexpr MsgWord<40> DeviceId{};
}
namespace MsgLiveOpen {  // 160
inline constexpr MsgWord<16> Channel{};
inline constexpr MsgWord<20> Stream{};
inline constexpr MsgWord<24> Source{};
inline constexpr MsgWord<28> CaptureKind{};
inline constexpr MsgWord<32> WindowId{};
inline constexpr MsgWord<36> PartnerWindowId{};
inline constexpr MsgWord<40> DeviceId{};
inline constexpr MsgWord<44> SnapshotAfterOpen{};
inline constexpr MsgWord<48> WindowIndex{};
}
namespace MsgLiveSnapshot {  // 162; the operator's file name in the text area
inline constexpr MsgWord<16> Channel{};
inline constexpr MsgWord<20> CaptureKind{};
inline constexpr MsgWord<24> Source{};  // WND_OPEN_SOURCE of the window
inline constexpr MsgWord<40> DeviceId{};
inline constexpr MsgWord<44> PictureType{};
}
namespace MsgLiveSetColor {  // 164: hue and saturation sit in the id and context words
inline constexpr MsgWord<8> Hue{};
inline constexpr MsgWord<16> Channel{};
inline constexpr MsgWord<20> Brightness{};
inline constexpr MsgWord<24> Contrast{};
inline constexpr MsgWord<40> DeviceId{};
inline constexpr MsgWord<568> Saturation{};
}
namespace MsgLiveSetVolume {  // 166
inline constexpr MsgWord<16> Channel{};
inline constexpr MsgWord<20> Level{};
inline constexpr MsgWord<40> DeviceId{};
}
namespace MsgLiveRect {  // 168, 169; corners at text offsets 0 and kMsgSecondBlock
inline constexpr MsgWord<16> Channel{};
inline constexpr MsgWord<24> Enable{};  // 169 only
inline constexpr MsgWord<32> WindowId{};
inline constexpr MsgWord<40> DeviceId{};
}

// ---- Device login ---------------------------------------------------------------------------
namespace MsgLogin {  // 202, 203, 204
inline constexpr MsgWord<40> DeviceId{};
inline constexpr MsgWord<44> OldLoginHandle{};  // 204: 0 = log out on the operator's request
}

// ---- Configuration --------------------------------------------------------------------------
namespace MsgPtzPreset {  // 252, 253, 254; 253 puts the name in the text area
inline constexpr MsgWord<16> Channel{};
inline constexpr MsgWord<20> Speed{};
inline constexpr MsgWord<24> StayTime{};
inline constexpr MsgWord<40> DeviceId{};
inline constexpr MsgWord<44> Preset{};
}
namespace MsgPtzCruise {  // 255, 256, 257, 258
inline constexpr MsgWord<16> Channel{};
inline constexpr MsgWord<20> Cruise{};
inline constexpr MsgWord<24> Preset{};
inline constexpr MsgWord<40> DeviceId{};
inline constexpr MsgWord<44> StayTime{};
inline constexpr MsgWord<48> Speed{};
inline constexpr MsgWord<52> PointIndex{};
}
namespace MsgPtzControl {  // 259, 260, 261
inline constexpr MsgWord<16> Channel{};
inline constexpr MsgWord<20> PtzCode{};
inline constexpr MsgWord<24> SpeedOrArgument{};
inline constexpr MsgWord<40> DeviceId{};
inline constexpr MsgWord<48> Stop{};
}
namespace MsgRemoteConfig {  // 262, 263
inline constexpr MsgWord<16> ExtraValue{};
inline constexpr MsgWord<20> Channel{};
inline constexpr MsgWord<32> BufferId{};
inline constexpr MsgWord<40> DeviceId{};
inline constexpr MsgWord<44> ConfigCommand{};
}
namespace MsgDevice { inline constexpr MsgWord<40> DeviceId{}; }  // 264, 266
namespace MsgDecoderOutput {  // 268, 269
inline constexpr MsgWord<32> BufferId{};
inline constexpr MsgWord<40> DecoderId{};
inline constexpr MsgWord<44> OutputChannel{};  // 268: below 0 reads all
}
namespace MsgDecoderLink {  // 270
inline constexpr MsgWord<40> DecoderId{};
inline constexpr MsgWord<44> OutputChannel{};
inline constexpr MsgWord<48> CameraDeviceId{};
inline constexpr MsgWord<52> CameraChannel{};
}
namespace MsgDecoderDivision {  // 271, 272
inline constexpr MsgWord<16> Mode{};
inline constexpr MsgWord<20> Window{};
inline constexpr MsgWord<40> DecoderId{};
}
namespace MsgSvacCheck {  // 273
inline constexpr MsgWord<16> Channel{};
inline constexpr MsgWord<40> DeviceId{};
}

// ---- Talk -----------------------------------------------------------------------------------
namespace MsgTalk {  // 352, 353, 354
inline constexpr MsgWord<16> TalkType{};  // 352
inline constexpr MsgWord<40> DeviceId{};
}

// ---- Playback -------------------------------------------------------------------------------
namespace MsgPlayback {  // 402 - 408; 403 puts the download path in the text area
inline constexpr MsgWord<16> TaskId{};
inline constexpr MsgWord<20> PlaybackKind{};    // 407: 0 record file, other values time
inline constexpr MsgWord<24> SpeedDirection{};  // 407: 1 faster, 0 slower
inline constexpr MsgWord<32> WindowId{};         // 408
inline constexpr MsgWord<36> PartnerWindowId{};  // 408
inline constexpr MsgWord<40> ByTimeOrSeek{};     // 403: by time within the file; 406: nonzero
inline constexpr MsgWord<44> PositionPerMille{}; // 406
}

// ---- Notices to the user interface ----------------------------------------------------------
namespace MsgDeviceState {  // 1
inline constexpr MsgWord<40> DeviceId{};
inline constexpr MsgWord<44> OldLoginHandle{};  // nonzero when the connection was lost
}
namespace MsgAlarm {  // 2
inline constexpr MsgWord<16> Channel{};
inline constexpr MsgWord<20> AlarmKind{};  // ALARM_KIND
inline constexpr MsgWord<24> Start{};      // 1 start, 0 end
inline constexpr MsgWord<40> DeviceId{};
inline constexpr MsgWord<44> Time{};       // seconds since 1970
}
namespace MsgLiveResult {  // 3
inline constexpr MsgWord<16> Channel{};
inline constexpr MsgWord<20> Result{};
inline constexpr MsgWord<28> WindowIndex{};
inline constexpr MsgWord<40> DeviceId{};
inline constexpr MsgWord<44> AlarmWindow{};
}
namespace MsgAlarmLink {  // 4
inline constexpr MsgWord<16> EventId{};  // ALARM_LINK_EVENT id in the hub
inline constexpr MsgWord<24> AlarmState{};
}
namespace MsgLogLine {  // 5; text in the text area
inline constexpr MsgWord<20> LineKind{};  // 10 operation line, other values alarm line
inline constexpr MsgWord<44> Time{};
inline constexpr int kOperationLine = 10;
}
namespace MsgPlaybackEvent {  // 7
inline constexpr MsgWord<16> Event{};         // PLAYBACK_EVENT
inline constexpr MsgWord<20> PlaybackKind{};  // PLAYBACK_KIND of the session
inline constexpr MsgWord<40> TaskId{};
inline constexpr MsgWord<44> Value{};         // position per mille, 10000 finished; event 4: done
inline constexpr MsgWord<48> Total{};         // event 4
}
namespace MsgSearchResult {  // 9; result word: 1 first adapter, 0 later ones, -1 none,
                             // kEnded once every adapter's search has ended after some found
inline constexpr MsgWord<16> Factory{};
inline constexpr int32_t kEnded = 2;
}
namespace MsgRecordFile {  // 10; file name in the text area, folder at kMsgSecondBlock
inline constexpr MsgWord<16> Channel{};
inline constexpr MsgWord<20> Reason{};
inline constexpr MsgWord<40> DeviceId{};
inline constexpr MsgWord<44> StartTime{};
inline constexpr MsgWord<48> StopTime{};
}
namespace MsgVolume {  // 12
inline constexpr MsgWord<16> Channel{};
inline constexpr MsgWord<20> Level{};
inline constexpr MsgWord<40> DeviceId{};
}
namespace MsgDecodePassword {  // 13
inline constexpr MsgWord<16> Port{};
inline constexpr MsgWord<40> ErrorCode{};
}
namespace MsgSnapshot {  // 14; result word holds the outcome, path in the text area
inline constexpr MsgWord<16> Channel{};
inline constexpr MsgWord<20> CaptureKind{};
inline constexpr MsgWord<40> DeviceId{};
inline constexpr MsgWord<44> Time{};
}
namespace MsgColor {  // 15
inline constexpr MsgWord<16> Channel{};
inline constexpr MsgWord<20> Brightness{};
inline constexpr MsgWord<24> Contrast{};
inline constexpr MsgWord<28> Saturation{};
inline constexpr MsgWord<40> DeviceId{};
inline constexpr MsgWord<44> Hue{};
}
