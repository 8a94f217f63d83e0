#pragma once

#include "core/store/DeviceChange.h"
#include "core/store/DeviceInfo.h"

#include <QString>

// The device changes of the device pages: each one changes the data store, which announces the
// change through CDeviceEvents, so every device list follows.
//
// Threads: GUI thread (the announcements reach GUI-thread lists before the call returns).
class CDeviceOperations {
public:
    // Each change is in the device file when it is made; one the file cannot take is not made,
    // and the outcome says why (DeviceChange).
    //
    // Stores a new device; the store assigns its id (written into *newId when given).
    static DeviceChange AddDevice(DEVICE_INFO device, int* newId = nullptr);
    // Rewrites the stored device device.ID.
    static DeviceChange UpdateDevice(DEVICE_INFO device);
    // Removes device.ID with its states, names and statuses.
    static DeviceChange DeleteDevice(DEVICE_INFO device);
    // What to tell the operator about a change that was not made; empty for Done. `path` is
    // the device file's (named when it could not be written), `detail` the system's reason.
    static QString RefusalText(DeviceChange outcome, const QString& path, const QString& detail);

    // One line of the operation log: the translation of `key` directly followed by `detail`,
    // stamped with `time` (seconds since 1970; 0: now), posted to the main window's pump.
    static void PostOperationLog(const QString& key, const QString& detail, qint64 time = 0);
};
