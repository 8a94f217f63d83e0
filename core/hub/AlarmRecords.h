#pragma once

#include <cstdint>
#include <memory>

class CAlarmLinkPolicy;  // the linkage model of alarmlink.xml

// ALARM_KIND: what raised an alarm line.
enum ALARM_KIND : int32_t {
    ALARM_KIND_INPUT = 0,
    ALARM_KIND_MOTION = 1,
    ALARM_KIND_VIDEO_BLIND = 2,
    ALARM_KIND_VIDEO_LOSS = 3,
    ALARM_KIND_DISK_FULL = 4,
    ALARM_KIND_DISK_ERROR = 5,
    ALARM_KIND_SOUND = 6,
    ALARM_KIND_DISCONNECT = 7,
    ALARM_KIND_SYSTEM_INFO = 10,
};

// One alarm that has a linkage, handed from the alarm handle to the linkage code through the
// hub. The policy is a copy owned by the event; shared ownership lets the hub drop events that
// nobody took without knowing the policy's type.
struct ALARM_LINK_EVENT {
    int32_t id = 0;
    int32_t deviceId = 0;
    int32_t channel = 0;
    int32_t kind = 0;  // ALARM_KIND
    std::shared_ptr<CAlarmLinkPolicy> policy;
};

// One line of the alarm or operation notice list, from the hub's pool.
struct ALARM_INFO {
    uint32_t id = 0;       // pool id, kept across reuse
    int32_t deviceId = 0;
    uint8_t channel = 0;
    uint8_t kind = 0;      // ALARM_KIND
    uint8_t alarm = 0;     // 1 alarm line, 0 operation line
    uint8_t released = 0;  // 1 once back in the pool
    int64_t time = 0;      // seconds since 1970 (UTC)
};
