#pragma once

#include <QMetaType>

// Enumerations of the grid's interface. Their numeric values are what the main program stores
// and compares, so they never change.

// Kind of the cells a grid holds (constructor argument of CPanelux).
enum _WND_TYPE {
    WND_TYPE_LIVE = 0,     // CMonitorWidget cells and the monitor tool bar
    WND_TYPE_ALARM = 1,    // CAlarmWidget cells
    WND_TYPE_PLAYBACK = 2  // CPlaybackWidget cells; any other value is taken as playback too
};

// The button behind sig_OnWndBtnClick, SetWndBtnState and a cell's check slot.
enum Btn_type_EX {
    WND_BTN_STOP = 0,
    WND_BTN_RECORD = 1,   // live record, playback save, tool bar Record
    WND_BTN_CAPTURE = 2,
    WND_BTN_AUDIO = 3,
    WND_BTN_OPEN = 4,
    WND_BTN_PLAY = 5,     // play or pause
    WND_BTN_FAST = 6,
    WND_BTN_SLOW = 7,
    WND_BTN_CONFIG = 8
};

// What a cell is told to show.
enum WndMessage_type {
    WND_MSG_PROGRESS = 0,  // int: slider position 0 to 1000 (playback cells)
    WND_MSG_SPEED = 1,     // int: playback speed, 1024 is normal (playback cells)
    WND_MSG_TITLE = 3,     // text: title bar text
    WND_MSG_MESSAGE = 4    // text: message over the picture, empty clears it
};

// Zone of a PTZ mouse press or drag: the first value of sig_SendPtzCommand.
enum PTZ_ZONE {
    PTZ_ZONE_CENTER = 0,
    PTZ_ZONE_UP = 1,
    PTZ_ZONE_DOWN = 2,
    PTZ_ZONE_LEFT = 3,
    PTZ_ZONE_RIGHT = 4,
    PTZ_ZONE_LEFT_UP = 5,
    PTZ_ZONE_LEFT_DOWN = 6,
    PTZ_ZONE_RIGHT_UP = 7,
    PTZ_ZONE_RIGHT_DOWN = 8
};

// Second value of sig_SendPtzCommand.
enum PTZ_ACTION { PTZ_ACTION_START = 0, PTZ_ACTION_STOP = 1 };

// Mouse mode of a cell's surface (CPanelux::SetFunctionParam).
enum WND_MOUSE_MODE {
    WND_MOUSE_NONE = 0,
    WND_MOUSE_PTZ = 1,
    WND_MOUSE_RECTANGLE = 2  // any value other than 0 and 1 selects it
};

Q_DECLARE_METATYPE(_WND_TYPE)
Q_DECLARE_METATYPE(Btn_type_EX)
Q_DECLARE_METATYPE(WndMessage_type)
