#pragma once

#include <QDateTime>
#include <QStringList>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class CXmlBackupPeriodTimeManager;

// The weekly timetable of timed recording: for each week day (0 Monday .. 6 Sunday) the spans
// [start, end) in seconds after local midnight in which the plan records. A moment is planned
// when a span of its local week day holds its local time of day.
class CBackupSchedule {
public:
    static constexpr int kDaySeconds = 86400;
    static constexpr int64_t kHalfHourMs = 1800 * 1000;

    // The spans of backupPeriod.xml. Every period counts whatever its Status (the plan editor
    // writes 2 for each); a period is cut to its day, and one that is empty then, or a day
    // numbered outside 0..6, is left out with a line in *problems.
    static CBackupSchedule FromPeriods(const CXmlBackupPeriodTimeManager& periods, QStringList* problems);

    // Adds a span; false (nothing added) when it is empty after cutting it to the day.
    bool Add(int weekDay, int start, int end);
    bool IsEmpty() const;
    bool IsPlanned(const QDateTime& local) const;
    bool IsPlannedAt(int64_t utcMs) const;
    // The next half-hour mark after utcMs (the plan's grid).
    static int64_t NextHalfHour(int64_t utcMs);

private:
    std::array<std::vector<std::pair<int, int>>, 7> m_days;
};
