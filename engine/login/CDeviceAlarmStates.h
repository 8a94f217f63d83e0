#pragma once

#include "engine/login/DeviceAlarmState.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

// The alarm states of the logged-in devices: turns the channel state arrays that devices report
// into alarm starts and ends, holds every alarm for kHoldSeconds and ends the per-channel ones
// that outlive their hold (the expiry pass).
//
// Threads: every method may be called from any thread; one mutex guards the map. The notify
// function runs with that mutex held (lock order: alarm states, then whatever notify takes) and
// must not call back into this object.
class CDeviceAlarmStates {
public:
    // device, kind (ALARM_KIND), channel, time (seconds since 1970), 1 start / 0 end.
    using Notify = std::function<void(int device, int kind, int channel, uint32_t time, int state)>;
    static constexpr int kHoldSeconds = 10;
    // The largest channel state array the module keeps; adapters deliver 32 bytes.
    static constexpr int kDataSize = 256;

    // The hold of an alarm (the same for every device and kind).
    static int GetHoldSeconds(int device, int kind);

    // A zeroed state for the device (created when missing): a login or logout forgets running
    // alarms without end notices.
    void Reset(int device);
    void Remove(int device);
    bool Has(int device) const;
    size_t Count() const;
    // Whether an alarm runs, for tests and diagnostics.
    bool IsActive(int device, int kind, int channel) const;

    // Applies one reported state array of `kind`. False, nothing done, for a device without
    // state (not logged in).
    bool Apply(int device, int kind, const uint8_t* data, int length, uint32_t now, const Notify& notify);
    // Ends every per-channel alarm (motion, video loss, video blind, alarm input) whose hold has
    // passed, in device-id order.
    void Expire(uint32_t now, const Notify& notify);

private:
    static DEVICE_ALARM_STATE::Block* BlockOf(DEVICE_ALARM_STATE& s, int kind);
    static void DetectAlarmChanges(int device, int kind, uint8_t* flags, uint32_t* starts, const uint8_t* data,
                                   int count, uint32_t now, const Notify& notify);

    mutable std::mutex m_mutex;
    std::map<int, DEVICE_ALARM_STATE> m_states;
};
