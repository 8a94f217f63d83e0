#pragma once

#include <cstdint>

// RECORD_TYPE values of alarm-triggered records: a picture adds 10.
enum RECORD_TYPE_CODE : int {
    RECORD_TYPE_ALARM = 1,
    RECORD_TYPE_MOTION = 2,
    RECORD_TYPE_ALARM_PICTURE = 11,
    RECORD_TYPE_MOTION_PICTURE = 12,
};

// Alarm kind 0 (input) -> 1, 1 (motion) -> 2; +10 with the picture flag. Other kinds leave
// *code unchanged.
void RecordTypeToCode(int alarmKind, int* code, uint8_t picture);
// 1 or 11 -> alarm kind 0, 2 or 12 -> 1; other values leave *alarmKind unchanged.
void CodeToRecordType(int recordType, int* alarmKind);
