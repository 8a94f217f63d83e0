/*
 * Keeps the periods of one day in insertion order, finds them by index and walks them with one
 * cursor that ClearPeriods resets.
 */
#include "core/formats/backup/CXmlBackupWeek.h"

CXmlBackupPeriod* CXmlBackupWeek::AddPeriod(int32_t index, int32_t status, int32_t startTime, int32_t endTime)
{
    m_periods.push_back(std::make_unique<CXmlBackupPeriod>(index, status, startTime, endTime));
    return m_periods.back().get();
}

CXmlBackupPeriod* CXmlBackupWeek::FindPeriod(int32_t index) const
{
    // Matches the stored index, not the list position; the first match wins.
    for (const auto& period : m_periods) {
        if (period->GetIndex() == index)
            return period.get();
    }
    return nullptr;
}

CXmlBackupPeriod* CXmlBackupWeek::GetFirstPeriod()
{
    if (m_periods.empty()) {
        m_cursor = kPastEnd;
        return nullptr;
    }
    m_cursor = 0;
    return m_periods[0].get();
}

CXmlBackupPeriod* CXmlBackupWeek::GetNextPeriod()
{
    // Stops kPastEnd from wrapping to 0 and restarting the walk.
    if (m_cursor == kPastEnd)
        return nullptr;
    if (++m_cursor >= m_periods.size()) {
        m_cursor = kPastEnd;
        return nullptr;
    }
    return m_periods[m_cursor].get();
}

void CXmlBackupWeek::ClearPeriods()
{
    m_periods.clear();
    m_cursor = kPastEnd;
}
