/*
 * Turns timetable periods into spans of seconds per week day and answers whether a moment lies in
 * one of them. FromPeriods passes each period through Add, which cuts or refuses it, so a stored
 * span is not empty and stays within 0 to 86400. IsPlannedAt converts UTC to local time and leaves
 * the comparison to IsPlanned. Spans may overlap or be unsorted, since the lookup needs just one
 * that matches.
 */
#include "platform/vaultry3/CBackupSchedule.h"

#include "core/formats/backup/CXmlBackupPeriodTimeManager.h"

#include <algorithm>

CBackupSchedule CBackupSchedule::FromPeriods(const CXmlBackupPeriodTimeManager& periods, QStringList* problems)
{
    CBackupSchedule schedule;
    for (const auto& week : periods.Weeks()) {
        const int day = week->GetWeekNo();
        if (day < 0 || day > 6) {
            if (problems && !week->Periods().empty())
                problems->append(QStringLiteral("week day %1 of the timetable is no day (0 Monday to 6 Sunday); its periods are left out")
                                     .arg(day));
            continue;
        }
        for (const auto& period : week->Periods()) {
            if (!schedule.Add(day, period->GetStartTime(), period->GetEndTime()) && problems)
                problems->append(QStringLiteral("period %1 to %2 of week day %3 holds no time of the day; left out")
                                     .arg(period->GetStartTime())
                                     .arg(period->GetEndTime())
                                     .arg(day));
        }
    }
    return schedule;
}

bool CBackupSchedule::Add(int weekDay, int start, int end)
{
    if (weekDay < 0 || weekDay > 6)
        return false;
    // Nothing wraps past midnight: 82800 to 90000 becomes 82800 to 86400, while 79200 to 21600 is
    // refused because its start is not before its end.
    start = std::clamp(start, 0, kDaySeconds);
    end = std::clamp(end, 0, kDaySeconds);
    if (start >= end)
        return false;
    m_days[static_cast<size_t>(weekDay)].emplace_back(start, end);
    return true;
}

bool CBackupSchedule::IsEmpty() const
{
    return std::all_of(m_days.begin(), m_days.end(), [](const auto& spans) { return spans.empty(); });
}

bool CBackupSchedule::IsPlanned(const QDateTime& local) const
{
    // Qt numbers Monday 1 to Sunday 7 and gives 0 for an invalid date, which becomes -1 here and
    // counts as not planned.
    const int day = local.date().dayOfWeek() - 1;
    if (day < 0 || day > 6)
        return false;
    const int second = local.time().msecsSinceStartOfDay() / 1000;
    const auto& spans = m_days[static_cast<size_t>(day)];
    return std::any_of(spans.begin(), spans.end(),
                       [second](const std::pair<int, int>& s) { return s.first <= second && second < s.second; });
}

bool CBackupSchedule::IsPlannedAt(int64_t utcMs) const
{
    return IsPlanned(QDateTime::fromMSecsSinceEpoch(utcMs).toLocalTime());
}

int64_t CBackupSchedule::NextHalfHour(int64_t utcMs)
{
    // The division drops the remainder, so 1799999 gives 1800000, and a time exactly on a mark
    // moves on: 1800000 gives 3600000.
    return (utcMs / kHalfHourMs + 1) * kHalfHourMs;
}
