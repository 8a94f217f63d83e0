/*
 * Steers the camera shown in the active live window: the window's record gives the device and
 * channel, the hub gives the operator's current speed, preset and cruise, and MakePtzRequest turns
 * them into the command to send.
 */
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/handles/PtzRequest.h"

#include "core/hub/CRuntimeState.h"
#include "core/store/CDataManager.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcLiveHandle)

void CRealPlayHandle::PtzControl(int code, int stopFlag)
{
    CRuntimeState* hub = CRuntimeState::Instance();
    const int active = hub->GetActiveLiveWnd();
    CPlayWndInfo* record = active < 0 ? nullptr : hub->GetLiveWnd(active);
    if (!record)
        return;
    // One copy serves both the state check and the target, so device and channel match the state
    // tested even if another thread changes the window meanwhile.
    const PLAY_WND_STATE s = record->Get();
    if (s.state != WND_STATE_LIVE)
        return;
    CDataManager* store = CDataManager::Instance();
    if (!store->HasRight(RIGHT_PTZ)) {
        qCWarning(lcLiveHandle) << "PTZ refused: the operator has no PTZ right";
        return;
    }
    PtzTarget target;
    target.deviceId = s.deviceId;
    target.channel = s.channel;
    target.speed = hub->GetPtzSpeed();
    target.preset = hub->GetSelectedPreset();
    target.cruise = hub->GetSelectedCruise();
    PTZ_RUN_STATE run{};
    // Only a return of 0 means run was filled; otherwise target.runState is left untouched.
    if (store->GetPtzRunState(MakeChannelKey(s.deviceId, s.channel), &run) == 0)
        target.runState = run.state;
    PROCESS_MSG request;
    if (MakePtzRequest(target, code, stopFlag, &request))
        Send(request);
}
