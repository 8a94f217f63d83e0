#pragma once

#include <cstdint>

// One linked camera of an alarm-linkage policy (a `Policy` element of alarmlink.xml).
// A plain record copied by value; a cleared record is all zeros.
struct ALARM_LINK_TARGET
{
    uint32_t DevID;         // device id of the linked camera
    int16_t Channel;        // 0-based channel of the linked camera
    int16_t Prepoint;       // PTZ preset to call: 0 none, 1-256
    int16_t window;         // window of the alarm video dialog, 0-8
    int32_t stayTime;       // seconds the alarm window stays open, 10-43200
    uint32_t Decoder;       // device id of the TV-wall decoder, 0 none
    int16_t DecoderChanner; // output channel of that decoder, -1 none
};
