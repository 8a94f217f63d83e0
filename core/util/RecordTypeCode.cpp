/*
 * Converts alarm kinds to record type codes and back; the way back drops the picture flag.
 */
#include "core/util/RecordTypeCode.h"

// Motion with a picture gives 2 + 10 = 12, matching RECORD_TYPE_MOTION_PICTURE.
void RecordTypeToCode(int alarmKind, int* code, uint8_t picture)
{
    if (!code || (alarmKind != 0 && alarmKind != 1))
        return;
    *code = (alarmKind == 0 ? RECORD_TYPE_ALARM : RECORD_TYPE_MOTION) + (picture ? 10 : 0);
}

void CodeToRecordType(int recordType, int* alarmKind)
{
    if (!alarmKind)
        return;
    if (recordType == RECORD_TYPE_ALARM || recordType == RECORD_TYPE_ALARM_PICTURE)
        *alarmKind = 0;
    else if (recordType == RECORD_TYPE_MOTION || recordType == RECORD_TYPE_MOTION_PICTURE)
        *alarmKind = 1;
}
