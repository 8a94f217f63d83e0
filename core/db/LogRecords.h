#pragma once

#include <QString>

#include <cstdint>

#include "core/hub/AlarmRecords.h"

// One operation-log entry: the time travels in the ALARM_INFO's time field.
struct OPERATE_LOG_INFO
{
    ALARM_INFO* info = nullptr;
    char text[256] = {}; // zero-terminated UTF-8
};

// Alarm-log search. The caller provides at least `limit` entries in `out`.
struct ALARM_LOG_QUERY
{
    QString userName;      // empty: the current operator
    int32_t deviceId = 0;  // 0: any device; negative: no search
    int32_t channel = -1;  // -1: any channel; used only with a device
    int32_t kind = 0;      // ALARM_KIND
    int64_t begin = 0;     // seconds since 1970, included
    int64_t end = 0;       // seconds since 1970, excluded
    int32_t limit = 0;
    ALARM_INFO* out = nullptr;
};

// Operation-log search. The caller provides at least `limit` entries in `out`, each with its
// ALARM_INFO pointer set.
struct OPERATE_LOG_QUERY
{
    QString userName;      // empty: the current operator
    int64_t begin = 0;     // seconds since 1970, included
    int64_t end = 0;       // seconds since 1970, excluded
    OPERATE_LOG_INFO* out = nullptr;
    int32_t limit = 0;
};
