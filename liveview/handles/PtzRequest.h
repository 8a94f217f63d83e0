#pragma once

#include "adapters/contract/QarnRecords.h"
#include "core/hub/ProcessMsg.h"

// The live view names its PTZ actions with the codes of the adapter contract (PTZ_CTRL_CODE);
// the wiper and light toggles are its own and go out as auxiliary switches 1 and 2.
inline constexpr int PTZ_UI_WIPER = 14;
inline constexpr int PTZ_UI_LIGHT = 15;

// What a PTZ request is built from: the channel of the active live window and the PTZ panel's
// values in the hub. runState is the channel's PTZ_RUN_KIND, or -1 when none is stored.
struct PtzTarget {
    int deviceId = 0;
    int channel = 0;
    int speed = 8;
    int preset = 0;
    int cruise = 0;
    int runState = -1;
};

// The request for `code` and `stopFlag`: true and `out` filled (259, 260 or 261), or false
// when the code sends nothing (not in the table, or a preset call's release). A toggle that
// the channel already runs becomes its stop code.
bool MakePtzRequest(const PtzTarget& target, int code, int stopFlag, PROCESS_MSG* out);
