#pragma once

#include "core/thread/CMyThread.h"
#include "engine/login/CDeviceAlarmStates.h"
#include "engine/login/CDeviceLocks.h"
#include "engine/router/CProcessBase.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

class IDeviceSdk;

// The device login module (module 7): logs devices in (202) and out (204), deletes devices that
// are not logged in (203), logs devices whose connection was lost in again every second, and
// turns what the adapters report about logged-in devices (alarm state arrays, lost connections)
// into NOTICE_ALARM and NOTICE_DEVICE_STATE for the user interface.
//
// Threads:
// - commands run on the module's thread;
// - the reconnect thread tries the devices of the reconnect list once a second;
// - adapter threads run the two callbacks, which only copy and queue (alarm messages) or set
//   the state and post a notice (lost connection);
// - the alarm thread works off the alarm queue, the expiry thread ends held alarms once a second.
// Every login, logout clean-up and delete of a device holds that device's own lock (not one lock
// over all devices). Time (holds, the one-second cycles) comes from the process clock.
class CLoginDeviceMdl : public CProcessBase {
    Q_OBJECT
public:
    // Registers the callbacks with every loaded adapter and starts the reconnect, alarm and
    // expiry threads.
    explicit CLoginDeviceMdl(CProcessBase* router);
    // Unregisters the callbacks, then stops the reconnect, alarm and expiry threads.
    ~CLoginDeviceMdl() override;

    // 0 logged in now, 1 already logged in, -1 no such device / DDNS lookup failed or device
    // offline / no adapter, -2 the adapter refused or could not reach the device. Takes the
    // device's lock.
    int LoginDevice(int device, bool* changed);
    // oldHandle 0: the operator logs the device out; otherwise the clean-up after a lost
    // connection, which puts the device into the reconnect list.
    void LogoutDevice(int device, int oldHandle);

    // The adapters' callbacks (user: the module's context for that adapter).
    static void DevMessageCallback(int32_t loginHandle, int32_t msgType, char* data, int32_t length, void* user);
    static void DisconnectCallback(int32_t loginHandle, int32_t value1, int32_t value2, void* user);
    void OnAlarmMessage(int factory, int loginHandle, int kind, const char* data, int length);
    void OnDisconnect(int factory, int loginHandle);

    // Introspection for tests and diagnostics.
    std::vector<int> ReconnectList() const;
    const CDeviceAlarmStates& AlarmStates() const { return m_alarmStates; }
    size_t QueuedAlarmCount() const;

protected:
    int OnRequest(const MODULE_MSG& msg) override;
    int OnNotify(const MODULE_MSG& msg) override;

private:
    struct CallbackContext {
        CLoginDeviceMdl* module;
        int factory;
        IDeviceSdk* sdk;
    };
    struct QueuedAlarm {
        int32_t device;
        int32_t loginHandle;
        int32_t kind;
        uint8_t data[CDeviceAlarmStates::kDataSize];
        int32_t length;
    };
    struct ReconnectEntry {
        uint64_t ticket;
        int device;
    };

    int HandleLogin(const MODULE_MSG& msg);
    int HandleDelete(const MODULE_MSG& msg);
    void HandleLogout(const MODULE_MSG& msg);
    int LoginDeviceLocked(int device, bool* changed);
    void NotifyDeviceState(int device, int destination, int value);
    void NotifyDeviceChanged(int device);
    void NotifyAlarm(int device, int kind, int channel, uint32_t time, int state);
    int DeviceOfHandle(int factory, int loginHandle) const;

    static int ReconnectThread(void* user);
    static int AlarmThread(void* user);
    static int ExpireThread(void* user);
    void ReconnectLoop();
    void ReconnectPass();
    void AlarmMessageLoop();
    void AlarmExpireLoop();

    CDeviceLocks m_deviceLocks;

    CMyThread m_reconnectThread;
    mutable std::mutex m_reconnectMutex;  // the list only
    std::list<ReconnectEntry> m_reconnectList;
    uint64_t m_nextTicket = 1;
    std::atomic<bool> m_reconnectStop{false};

    CMyThread m_alarmThread;
    mutable std::mutex m_alarmQueueMutex;
    std::condition_variable m_alarmQueueCv;
    std::deque<QueuedAlarm> m_alarmQueue;
    std::atomic<bool> m_alarmStop{false};
    CDeviceAlarmStates m_alarmStates;
    std::atomic<bool> m_expireStop{false};
    CMyThread m_expireThread;

    std::vector<std::unique_ptr<CallbackContext>> m_callbackContexts;
};
