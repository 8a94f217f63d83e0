/*
 * Holds one day of the timetable as a list that owns its periods, with lookup by index and a
 * cursor walk.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/formats/backup/CXmlBackupPeriod.h"

// One day of the backup timetable (WeekNo 0 Monday to 6 Sunday) with its periods in order.
class CXmlBackupWeek
{
public:
    explicit CXmlBackupWeek(int32_t weekNo) : m_weekNo(weekNo) {}
    virtual ~CXmlBackupWeek() = default;

    int32_t GetWeekNo() const { return m_weekNo; }

    // Appends without checking order, overlap or duplicates; the week owns the result.
    CXmlBackupPeriod* AddPeriod(int32_t index, int32_t status, int32_t startTime, int32_t endTime);
    CXmlBackupPeriod* FindPeriod(int32_t index) const;
    CXmlBackupPeriod* GetFirstPeriod();
    CXmlBackupPeriod* GetNextPeriod();
    void ClearPeriods();

    const std::vector<std::unique_ptr<CXmlBackupPeriod>>& Periods() const { return m_periods; }

private:
    static constexpr size_t kPastEnd = static_cast<size_t>(-1);

    int32_t m_weekNo;
    std::vector<std::unique_ptr<CXmlBackupPeriod>> m_periods;
    // Past the end until GetFirstPeriod, so GetNextPeriod returns null before it.
    size_t m_cursor = kPastEnd;
};
