/*
 * Loads and saves the backup timetable as Week elements holding Period elements, kept in memory as
 * weeks that own their periods. LoadFile clears the weeks, remembers the path and has ReadDocument
 * rebuild them with AddWeek and AddPeriod; SaveFile builds a new document from the weeks and needs
 * the remembered path. The first and next methods share one cursor, so two walks over the weeks
 * cannot be interleaved.
 */
#include "core/formats/backup/CXmlBackupPeriodTimeManager.h"

#include <tinyxml2.h>

#include "core/formats/xml/XmlAttributes.h"

int CXmlBackupPeriodTimeManager::LoadFile(const char* path)
{
    if (path == nullptr)
        return PERIOD_BAD_ARG;
    ClearWeeks();
    m_path = path;
    tinyxml2::XMLDocument doc;
    int result = CXmlFile::Load(doc, path);
    if (result == PERIOD_OK)
        result = ReadDocument(doc);
    // Also reached after a failure, with the error code as result.
    m_file.NoteLoad(path, result);
    return result;
}

int CXmlBackupPeriodTimeManager::ReadDocument(const tinyxml2::XMLDocument& doc)
{
    const tinyxml2::XMLElement* root = doc.FirstChildElement("BackupManager");
    if (root == nullptr)
        return PERIOD_NO_ROOT;
    // A root without Weeks is a valid empty timetable, and it is what SaveFile writes when there
    // are no weeks.
    const tinyxml2::XMLElement* weeks = root->FirstChildElement("Weeks");
    if (weeks == nullptr)
        return PERIOD_OK;
    for (const tinyxml2::XMLElement* we = weeks->FirstChildElement("Week"); we != nullptr;
         we = we->NextSiblingElement("Week")) {
        CXmlBackupWeek* week = AddWeek(XmlReadNumberOr0<int32_t>(we, "WeekNo"));
        // Restarts for each Week, and the file does not hold it: periods indexed 3 and 7 come back
        // from a save and reload as 0 and 1.
        int32_t index = 0;
        for (const tinyxml2::XMLElement* pe = we->FirstChildElement("Period"); pe != nullptr;
             pe = pe->NextSiblingElement("Period")) {
            week->AddPeriod(index++, XmlReadNumberOr0<int32_t>(pe, "Status"),
                            XmlReadNumberOr0<int32_t>(pe, "StartTime"),
                            XmlReadNumberOr0<int32_t>(pe, "EndTime"));
        }
    }
    return PERIOD_OK;
}

int CXmlBackupPeriodTimeManager::SaveFile()
{
    if (m_path.empty())
        return PERIOD_BAD_ARG;
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration());
    tinyxml2::XMLElement* root = doc.NewElement("BackupManager");
    doc.InsertEndChild(root);
    if (!m_weeks.empty()) {
        tinyxml2::XMLElement* weeks = doc.NewElement("Weeks");
        root->InsertEndChild(weeks);
        for (const auto& week : m_weeks) {
            tinyxml2::XMLElement* we = doc.NewElement("Week");
            weeks->InsertEndChild(we);
            XmlWriteInt(we, "WeekNo", week->GetWeekNo());
            for (const auto& period : week->Periods()) {
                tinyxml2::XMLElement* pe = doc.NewElement("Period");
                we->InsertEndChild(pe);
                XmlWriteInt(pe, "Status", period->GetStatus());
                XmlWriteInt(pe, "StartTime", period->GetStartTime());
                XmlWriteInt(pe, "EndTime", period->GetEndTime());
            }
        }
    }
    return m_file.SaveGuarded(doc, m_path.c_str());
}

void CXmlBackupPeriodTimeManager::ClearWeeks()
{
    m_weeks.clear();
    m_cursor = kPastEnd;
}

CXmlBackupWeek* CXmlBackupPeriodTimeManager::AddWeek(int32_t weekNo)
{
    // Heap entries keep the returned pointer valid while the vector grows; ClearWeeks and LoadFile
    // end it.
    m_weeks.push_back(std::make_unique<CXmlBackupWeek>(weekNo));
    return m_weeks.back().get();
}

CXmlBackupWeek* CXmlBackupPeriodTimeManager::FindWeek(int32_t weekNo) const
{
    // With a repeated WeekNo the earliest one wins.
    for (const auto& week : m_weeks) {
        if (week->GetWeekNo() == weekNo)
            return week.get();
    }
    return nullptr;
}

CXmlBackupWeek* CXmlBackupPeriodTimeManager::GetFirstWeek()
{
    if (m_weeks.empty()) {
        m_cursor = kPastEnd;
        return nullptr;
    }
    m_cursor = 0;
    return m_weeks[0].get();
}

CXmlBackupWeek* CXmlBackupPeriodTimeManager::GetNextWeek()
{
    // Incrementing kPastEnd would wrap to 0 and start over on the first week.
    if (m_cursor == kPastEnd)
        return nullptr;
    if (++m_cursor >= m_weeks.size()) {
        m_cursor = kPastEnd;
        return nullptr;
    }
    return m_weeks[m_cursor].get();
}
