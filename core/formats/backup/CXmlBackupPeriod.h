#pragma once

#include <cstdint>

// One recording period of a day: seconds since midnight. The index is the period's position in
// its day and is not stored in the file.
class CXmlBackupPeriod
{
public:
    CXmlBackupPeriod(int32_t index, int32_t status, int32_t startTime, int32_t endTime)
        : m_index(index), m_status(status), m_startTime(startTime), m_endTime(endTime)
    {
    }
    virtual ~CXmlBackupPeriod() = default;

    int32_t GetIndex() const { return m_index; }
    int32_t GetStatus() const { return m_status; }
    int32_t GetStartTime() const { return m_startTime; }
    int32_t GetEndTime() const { return m_endTime; }

private:
    int32_t m_index;
    int32_t m_status;
    int32_t m_startTime;
    int32_t m_endTime;
};
