#pragma once

#include <cstdint>

class QWidget;
class CPlayWndInfo;

// What a video window shows.
enum WND_STATE : int32_t {
    WND_STATE_IDLE = 0,
    WND_STATE_LIVE = 1,
    WND_STATE_PLAYBACK = 2,    // playback from a device, by record file or by time
    WND_STATE_LOCAL_FILE = 3,  // playback of a local file
};

// Who opened the window's video. Only operator windows are saved in the layout and
// reconnected after a lost connection.
enum WND_OPEN_SOURCE : int32_t {
    WND_OPEN_NONE = 0,
    WND_OPEN_OPERATOR = 1,
    WND_OPEN_ALARM = 2,
    WND_OPEN_TOUR = 3,
};

// The values of one window record, copied out of and into CPlayWndInfo under its lock.
// In-process only: the handle and partner are plain pointers.
struct PLAY_WND_STATE {
    QWidget* wndHandle = nullptr;  // drawing target of the window's cell; set once by the page
    int32_t index = 0;             // index within its group: live 0-35, alarm 0-8, playback 0-3
    int32_t playStatus = 0;        // 0 none, 1 playing, 2 paused
    int32_t state = WND_STATE_IDLE;
    int32_t source = WND_OPEN_NONE;
    int32_t stream = 0;            // 1 main, 2 sub
    int32_t playbackMode = 0;      // playback pages (1 by time); survives Reset
    int32_t reconnectWait = 0;     // 1 while waiting for the device to come back
    int32_t partnerIndex = 0;      // playback pairing word of the playback pages
    int32_t deviceId = 0;
    int32_t channel = 0;           // 0-based
    int32_t speed = 1024;          // 1/1024 of normal speed
    int32_t recordByte = 0;
    int32_t fileSize = 0;
    int32_t playbackWord = 0;      // a word of the playback pages
    int32_t playbackTaskId = 0;
    int32_t taskStartTime = 0;     // seconds since 1970
    int32_t taskEndTime = 0;
    int32_t fileStartTime = 0;
    uint8_t byTime = 0;
    uint8_t linked = 0;
    uint8_t recording = 0;
    uint8_t sound = 0;
    int32_t dblClickState = 0;     // live page's double-click handling (0 or 2)
    int32_t alarmOpenTime = 0;     // monotonic seconds (CRealPlayHandle::AlarmStayClock), 0 not begun
    int32_t stayTime = 0;          // seconds the alarm-video window stays open
    CPlayWndInfo* partner = nullptr;  // second window of a two-window SVAC display
    uint8_t firstOfPair = 0;
    int32_t svacShowType = 0;      // 0 enhance only, 2 picture in picture, 3 two windows
};
