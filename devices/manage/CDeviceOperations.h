#pragma once

#include "core/store/DeviceInfo.h"

#include <QString>

// The device changes of the device pages: each one changes the data store, which announces the
// change through CDeviceEvents, so every device list follows.
//
// Threads: GUI thread (the announcements reach GUI-thread lists before the call returns).
class CDeviceOperations {
public:
    // Stores a new device; the store assigns its id (written into *newId when given).
    // 0 done, -1 when the store refuses it (name, address or, for serial login, serial taken).
    static int AddDevice(DEVICE_INFO device, int* newId = nullptr);
    // Rewrites the stored device device.ID: 0 done, -1 when another device has its name or the
    // device is no longer stored.
    static int UpdateDevice(DEVICE_INFO device);
    // Removes device.ID with its states, names and statuses.
    static void DeleteDevice(DEVICE_INFO device);

    // One line of the operation log: the translation of `key` directly followed by `detail`,
    // stamped with `time` (seconds since 1970; 0: now), posted to the main window's pump.
    static void PostOperationLog(const QString& key, const QString& detail, qint64 time = 0);
};
