/*
 * Turns reported channel flags into start and end notices by comparing each report with the flags
 * stored per device. Reset must have created a device's state before Apply has an effect. Apply
 * ends an alarm when a clear report comes after the hold, while Expire ends it by time alone.
 * Expire leaves out disk errors and disk full, so those two end only through Apply.
 */
#include "engine/login/CDeviceAlarmStates.h"

#include "core/hub/AlarmRecords.h"

#include <algorithm>

namespace {

// Signed 64-bit values let the difference go below zero: start 105 and now 100 give -5, where
// unsigned arithmetic would give a huge number. With a hold of 10 and start 100, 109 is too early
// and 110 passes.
bool HoldPassed(uint32_t now, uint32_t start, int hold)
{
    // A clock that went back counts as less than the hold.
    return static_cast<int64_t>(now) - static_cast<int64_t>(start) >= hold;
}

}  // namespace

int CDeviceAlarmStates::GetHoldSeconds(int, int) { return kHoldSeconds; }

void CDeviceAlarmStates::Reset(int device)
{
    std::lock_guard lock(m_mutex);
    DEVICE_ALARM_STATE& s = m_states[device];
    s = DEVICE_ALARM_STATE{};
    s.deviceId = device;
}

void CDeviceAlarmStates::Remove(int device)
{
    std::lock_guard lock(m_mutex);
    m_states.erase(device);
}

bool CDeviceAlarmStates::Has(int device) const
{
    std::lock_guard lock(m_mutex);
    return m_states.count(device) != 0;
}

size_t CDeviceAlarmStates::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_states.size();
}

bool CDeviceAlarmStates::IsActive(int device, int kind, int channel) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_states.find(device);
    if (it == m_states.end())
        return false;
    // A copy, because BlockOf takes a non-const state and this method is const.
    DEVICE_ALARM_STATE s = it->second;
    if (kind == ALARM_KIND_DISK_FULL)
        return channel == 0 && s.diskFullFlag != 0;
    const DEVICE_ALARM_STATE::Block* b = BlockOf(s, kind);
    return b && channel >= 0 && channel < DEVICE_ALARM_STATE::kChannels && b->flags[channel] != 0;
}

DEVICE_ALARM_STATE::Block* CDeviceAlarmStates::BlockOf(DEVICE_ALARM_STATE& s, int kind)
{
    switch (kind) {
    case ALARM_KIND_INPUT:
        return &s.input;
    case ALARM_KIND_MOTION:
        return &s.motion;
    case ALARM_KIND_VIDEO_BLIND:
        return &s.blind;
    case ALARM_KIND_VIDEO_LOSS:
        return &s.loss;
    case ALARM_KIND_DISK_ERROR:
        return &s.diskError;
    default:
        return nullptr;
    }
}

// With a hold of 10: a 1 at time 100 sends a start, a 0 at 105 changes nothing, a 0 at 112 sends
// the end. A change between two non-zero values sends another start and restarts the hold.
void CDeviceAlarmStates::DetectAlarmChanges(int device, int kind, uint8_t* flags, uint32_t* starts,
                                            const uint8_t* data, int count, uint32_t now, const Notify& notify)
{
    for (int i = 0; i < count; ++i) {
        const uint8_t reported = data[i];
        if (reported == flags[i])
            continue;  // a repeated report of a running alarm keeps its start time
        if (reported != 0) {
            flags[i] = reported;
            starts[i] = now;
            notify(device, kind, i, now, 1);
        } else if (HoldPassed(now, starts[i], GetHoldSeconds(device, kind))) {
            flags[i] = 0;
            notify(device, kind, i, now, 0);
        }
        // Reported ended within its hold: it keeps running until the expiry pass ends it.
    }
}

bool CDeviceAlarmStates::Apply(int device, int kind, const uint8_t* data, int length, uint32_t now,
                               const Notify& notify)
{
    std::lock_guard lock(m_mutex);
    auto it = m_states.find(device);
    if (it == m_states.end())
        return false;
    DEVICE_ALARM_STATE& s = it->second;
    if (kind == ALARM_KIND_DISK_FULL) {
        if (length == 1 && data)
            DetectAlarmChanges(device, kind, &s.diskFullFlag, &s.diskFullStart, data, 1, now, notify);
        return true;
    }
    DEVICE_ALARM_STATE::Block* b = BlockOf(s, kind);
    if (b && data) {
        // Channels beyond the reported length keep their state; 256 bytes are cut to 32, a
        // negative length to 0.
        const int count = std::clamp(length, 0, static_cast<int>(DEVICE_ALARM_STATE::kChannels));
        DetectAlarmChanges(device, kind, b->flags, b->starts, data, count, now, notify);
    }
    return true;
}

// Repeated reports do not extend a hold: an alarm begun at 100 ends here at 110, and a further
// non-zero report at 111 starts a new one.
void CDeviceAlarmStates::Expire(uint32_t now, const Notify& notify)
{
    static constexpr int kExpiring[] = {ALARM_KIND_MOTION, ALARM_KIND_VIDEO_LOSS, ALARM_KIND_VIDEO_BLIND,
                                        ALARM_KIND_INPUT};
    std::lock_guard lock(m_mutex);
    for (auto& [device, s] : m_states) {
        for (int channel = 0; channel < DEVICE_ALARM_STATE::kChannels; ++channel) {
            for (int kind : kExpiring) {
                DEVICE_ALARM_STATE::Block* b = BlockOf(s, kind);
                if (b->flags[channel] && HoldPassed(now, b->starts[channel], GetHoldSeconds(device, kind))) {
                    b->flags[channel] = 0;
                    notify(device, kind, channel, now, 0);
                }
            }
        }
    }
}
