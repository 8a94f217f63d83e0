#pragma once

#include "platform/vaultry3/CBackupSchedule.h"

#include <QStringList>

#include <vector>

class CDataManager;
class CXmlBackUpManager;
class CXmlBackupPeriodTimeManager;
struct STORAGE_CONFIG;

// One channel that timed recording records: a video channel of a stored device.
struct PLANNED_CHANNEL {
    int deviceId = 0;
    int channel = 0;  // 0-based
    bool operator==(const PLANNED_CHANNEL&) const = default;
};

// What the backup program takes from the operator's backup.xml and backupPeriod.xml: the
// channels it can record and the timetable. Entries it cannot record (an alarm input, another
// channel type, a device that is not in the device list, a decoder, a channel number the device
// does not have) are left out, each with a line in `problems` for the log.
struct TimeRecordPlan {
    std::vector<PLANNED_CHANNEL> channels;  // in the file's order, each once
    CBackupSchedule schedule;
    QStringList problems;
};

// Reads the plan from the models the store loaded (LoadBackupPlans) and its device list.
TimeRecordPlan LoadTimeRecordPlan(CDataManager& store);
// The same from models read elsewhere (the files as saved, beside what the store holds).
TimeRecordPlan LoadTimeRecordPlan(CDataManager& store, const CXmlBackUpManager& plans,
                                  const CXmlBackupPeriodTimeManager& periods);

// The recording path of the live view writes into the manual-recording folder in files of the
// manual length and overwrites by the manual switch; in the backup program that path records for
// the plan, so it is pointed at the backup folder (BackupRecordPath) with the timed length
// (TimePackInterval) and the timed overwrite switch (isTimeCover).
void UseBackupStorage(STORAGE_CONFIG* storage);
