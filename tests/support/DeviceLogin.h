// Logging a device in from a test as the device tree's Login does, on a machine that may be
// loaded. The adapters give a device 2 s to answer a login, and the program logs a device in
// again by itself only after a lost connection; a first login refused because a loaded machine
// kept the simulator's answer past those 2 s stays refused. A person clicks Login again then, and
// so does this: a test waits on the device being logged in, not on one attempt's luck.
#pragma once

#include "core/store/CDataManager.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "tests/support/TestWait.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace testlogin {

// Longer than one whole login (connect, answer, the channel names and talk formats read after
// it), so an attempt still under way is not asked again; a second request for a device that is
// logged in meanwhile is answered as a login and changes nothing.
constexpr int kAttemptMs = 10000;

inline bool IsLoggedIn(int device)
{
    return CDataManager::Instance()->GetDeviceState(device) == DEVICE_STATE_LOGGED_IN;
}

// Asks for the login through the live view's handle, again each kAttemptMs while it has not come,
// until `ms` has passed; whether the device is logged in.
inline bool LogIn(int device, int ms = testwait::kLongWaitMs)
{
    const QDeadlineTimer deadline(ms);
    do {
        CRealPlayHandle::Instance()->LoginDevice(device);
        const int wait = static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, kAttemptMs));
        if (testwait::SpinUntil([device] { return IsLoggedIn(device); }, wait))
            return true;
    } while (!deadline.hasExpired());
    return false;
}

}  // namespace testlogin
