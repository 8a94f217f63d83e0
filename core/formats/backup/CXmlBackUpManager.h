#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/formats/backup/CXmlBackupChannel.h"
#include "core/formats/backup/CXmlBackupDisk.h"
#include "core/formats/xml/CXmlFile.h"

// The backup plan of the operator, file backup.xml, for the outside backup program: name, pack
// interval, alarm recording time, overwrite switch, target disks and the channels taking part.
// Used from the GUI thread only.
class CXmlBackUpManager
{
public:
    enum Result {
        BACKUP_OK = 0,
        BACKUP_BAD_ARG = -101,
        BACKUP_IO_ERROR = -102,
        BACKUP_NO_ROOT = -201,
        BACKUP_NO_NAME = -202,
    };

    CXmlBackUpManager() = default;
    CXmlBackUpManager(const CXmlBackUpManager&) = delete;
    CXmlBackUpManager& operator=(const CXmlBackUpManager&) = delete;
    virtual ~CXmlBackUpManager() = default;

    // -101 null path. Otherwise drops channels and disks, remembers the path and reads the file:
    // -102 not opened or not parsed, -201 no `BackupManager` root, -202 a `Channel` without Name
    // (earlier channels stay), 0. The plan values are not reset first: a file without `Maininfo`
    // keeps the values in memory; a `Maininfo` missing a number reads it as 0.
    int LoadFile(const char* path);
    // Rewrites the remembered file whole and atomically: -101 no path remembered, -102, 0.
    int SaveFile();

    // A null name leaves the name unchanged; a longer one is cut to 255 bytes.
    void SetName(const char* name);
    const char* GetName() const { return m_name; }
    void SetPacketTime(int32_t value) { m_packetTime = value; }
    int32_t GetPacketTime() const { return m_packetTime; }
    void SetCover(bool cover) { m_cover = cover ? 1 : 0; }
    uint8_t GetCover() const { return m_cover; }
    void SetLinkPacketTime(int32_t value) { m_linkPacketTime = value; }
    int32_t GetLinkPacketTime() const { return m_linkPacketTime; }
    int32_t GetReserveTime() const { return m_reserveTime; }
    const char* GetPath() const { return m_path.c_str(); }

    CXmlBackupChannel* AddChannel(int32_t devId, int32_t channelNo, const char* name, int32_t channelType);
    bool IsChannelExist(int32_t devId, int32_t channelNo) const;
    void ClearChannels();
    CXmlBackupChannel* GetFirstChannel();
    CXmlBackupChannel* GetNextChannel();
    const std::vector<std::unique_ptr<CXmlBackupChannel>>& Channels() const { return m_channels; }

    CXmlBackupDisk* AddDisk(int32_t diskId);
    bool IsDiskExist(int32_t diskId) const;
    // Deletes the first disk with that id; true when one was deleted.
    bool DelDisk(int32_t diskId);
    void ClearDisks();
    CXmlBackupDisk* GetFirstDisk();
    CXmlBackupDisk* GetNextDisk();

private:
    int ReadDocument(const tinyxml2::XMLDocument& doc);

    static constexpr size_t kPastEnd = static_cast<size_t>(-1);

    std::vector<std::unique_ptr<CXmlBackupChannel>> m_channels;
    size_t m_channelCursor = kPastEnd;
    std::string m_path;
    int32_t m_packetTime = 15;
    uint8_t m_cover = 0;
    int32_t m_linkPacketTime = 1;
    int32_t m_reserveTime = 5;
    char m_name[256] = {};
    std::vector<std::unique_ptr<CXmlBackupDisk>> m_disks;
    size_t m_diskCursor = kPastEnd;
    CXmlFile m_file;
};
