#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/formats/backup/CXmlBackupWeek.h"
#include "core/formats/xml/CXmlFile.h"

// The weekly timetable of the backup plan, file backupPeriod.xml. Used from the GUI thread only.
class CXmlBackupPeriodTimeManager
{
public:
    enum Result {
        PERIOD_OK = 0,
        PERIOD_BAD_ARG = -101,
        PERIOD_IO_ERROR = -102,
        PERIOD_NO_ROOT = -201,
    };

    CXmlBackupPeriodTimeManager() = default;
    CXmlBackupPeriodTimeManager(const CXmlBackupPeriodTimeManager&) = delete;
    CXmlBackupPeriodTimeManager& operator=(const CXmlBackupPeriodTimeManager&) = delete;
    virtual ~CXmlBackupPeriodTimeManager() = default;

    // -101 null path. Otherwise drops every week, remembers the path and reads the file: -102,
    // -201 no `BackupManager` root, 0. Periods are numbered 0, 1, 2 ... within their day.
    int LoadFile(const char* path);
    // Rewrites the remembered file whole and atomically: -101 no path remembered, -102, 0.
    int SaveFile();

    void ClearWeeks();
    // A new empty day appended (no duplicate check).
    CXmlBackupWeek* AddWeek(int32_t weekNo);
    CXmlBackupWeek* FindWeek(int32_t weekNo) const;
    CXmlBackupWeek* GetFirstWeek();
    CXmlBackupWeek* GetNextWeek();
    const std::vector<std::unique_ptr<CXmlBackupWeek>>& Weeks() const { return m_weeks; }
    const char* GetPath() const { return m_path.c_str(); }

private:
    int ReadDocument(const tinyxml2::XMLDocument& doc);

    static constexpr size_t kPastEnd = static_cast<size_t>(-1);

    std::string m_path;
    std::vector<std::unique_ptr<CXmlBackupWeek>> m_weeks;
    size_t m_cursor = kPastEnd;
    CXmlFile m_file;
};
