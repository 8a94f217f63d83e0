#pragma once

#include <cstdint>

// One target disk of the backup plan; its meaning belongs to the backup program.
class CXmlBackupDisk
{
public:
    explicit CXmlBackupDisk(int32_t diskId) : m_diskId(diskId) {}
    virtual ~CXmlBackupDisk() = default;

    int32_t GetDiskId() const { return m_diskId; }

private:
    int32_t m_diskId;
};
