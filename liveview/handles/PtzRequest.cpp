/*
 * Turns a PTZ action code and its press or release flag into one hub request. The switch picks the
 * command, the code really sent, its argument and the stop flag, and the message is filled in only
 * after that. When a code sends nothing, the function returns false and leaves `out` untouched.
 */
#include "liveview/handles/PtzRequest.h"

#include "core/hub/ProcessCmd.h"
#include "core/store/PtzRecords.h"

bool MakePtzRequest(const PtzTarget& target, int code, int stopFlag, PROCESS_MSG* out)
{
    int command = CMD_PTZ_OTHER;
    int sent = code;
    // Defaults for codes that only break out of the switch: they go out unchanged with argument 1
    // and no stop.
    int value = 1;
    int stop = 0;
    switch (code) {
    case PTZ_CODE_UP: case PTZ_CODE_DOWN: case PTZ_CODE_LEFT: case PTZ_CODE_RIGHT:
    case PTZ_CODE_LEFT_UP: case PTZ_CODE_RIGHT_UP: case PTZ_CODE_LEFT_DOWN: case PTZ_CODE_RIGHT_DOWN:
        command = CMD_PTZ_MOVE;
        value = target.speed;
        stop = stopFlag;
        break;
    case PTZ_CODE_ZOOM_A: case PTZ_CODE_ZOOM_B: case PTZ_CODE_FOCUS_A: case PTZ_CODE_FOCUS_B:
    case PTZ_CODE_IRIS_A: case PTZ_CODE_IRIS_B:
        command = CMD_PTZ_LENS;
        value = target.speed;
        stop = stopFlag;
        break;
    case PTZ_CODE_GOTO_PRESET:
        if (stopFlag != 0)
            return false;  // one call per press, none on release
        value = target.preset;
        break;
    case PTZ_CODE_CRUISE:
        value = target.cruise;
        stop = stopFlag;
        break;
    case PTZ_UI_WIPER: case PTZ_UI_LIGHT:
        // Press and release become two switch codes, so the stop word stays 0. Releasing the light
        // sends PTZ_CODE_AUX_OFF with argument 2.
        sent = stopFlag != 0 ? PTZ_CODE_AUX_OFF : PTZ_CODE_AUX_ON;
        value = code == PTZ_UI_WIPER ? 1 : 2;
        break;
    case PTZ_CODE_PAN_CRUISE_START:
        // The same button starts and stops: if the channel already runs this cruise, the stop code
        // is sent. Another run kind, or -1, sends the start.
        if (target.runState == PTZ_RUN_PAN_CRUISE)
            sent = PTZ_CODE_PAN_CRUISE_STOP;
        value = 0;
        break;
    case PTZ_CODE_PAN_CRUISE_STOP:
        value = 0;
        break;
    case PTZ_CODE_LINE_SCAN_START:
        if (target.runState == PTZ_RUN_LINE_SCAN)
            sent = PTZ_CODE_LINE_SCAN_STOP;
        break;
    case PTZ_CODE_PATTERN_RUN_START:
        if (target.runState == PTZ_RUN_PATTERN)
            sent = PTZ_CODE_PATTERN_RUN_STOP;
        break;
    case PTZ_CODE_SCAN_LEFT_BORDER: case PTZ_CODE_SCAN_RIGHT_BORDER: case PTZ_CODE_LINE_SCAN_STOP:
    case PTZ_CODE_PATTERN_RECORD_START: case PTZ_CODE_PATTERN_RECORD_STOP: case PTZ_CODE_PATTERN_RUN_STOP:
    case PTZ_CODE_AUX_ON: case PTZ_CODE_AUX_OFF:
        break;
    default:
        return false;
    }
    PROCESS_MSG m = PROCESS_MSG::Make(command, MSG_KIND_REQUEST);
    m.Set(MsgPtzControl::DeviceId, target.deviceId);
    m.Set(MsgPtzControl::Channel, target.channel);
    m.Set(MsgPtzControl::PtzCode, sent);
    m.Set(MsgPtzControl::SpeedOrArgument, value);
    m.Set(MsgPtzControl::Stop, stop);
    *out = m;
    return true;
}
