/*
 * Loads the backup plan from XML into memory, lets callers edit its disks and channels, and writes
 * it back as a whole new document. LoadFile empties both lists, remembers the path and lets
 * ReadDocument fill them through the same AddDisk and AddChannel that callers use; SaveFile needs
 * that path. The disk list and the channel list have separate cursors, shared by the matching
 * first and next methods, and clearing a list or deleting a disk ends its walk.
 */
#include "core/formats/backup/CXmlBackUpManager.h"

#include <tinyxml2.h>

#include "core/formats/xml/XmlAttributes.h"

namespace {

// Cursor walk over a vector of owned entries: first puts the cursor on entry 0, next advances.
template <typename T>
T* WalkFirst(const std::vector<std::unique_ptr<T>>& list, size_t& cursor, size_t pastEnd)
{
    // An empty list parks the cursor past the end, so a following WalkNext returns null.
    cursor = list.empty() ? pastEnd : 0;
    return list.empty() ? nullptr : list[0].get();
}

template <typename T>
T* WalkNext(const std::vector<std::unique_ptr<T>>& list, size_t& cursor, size_t pastEnd)
{
    // The callers pass the largest size_t as pastEnd; incrementing it would wrap to 0 and restart
    // the walk on the first entry.
    if (cursor == pastEnd)
        return nullptr;
    // With two entries the cursor goes 0, 1, then 2 is out of range and becomes pastEnd, so later
    // calls keep returning null.
    if (++cursor >= list.size()) {
        cursor = pastEnd;
        return nullptr;
    }
    return list[cursor].get();
}

} // namespace

int CXmlBackUpManager::LoadFile(const char* path)
{
    if (path == nullptr)
        return BACKUP_BAD_ARG;
    ClearChannels();
    ClearDisks();
    // Remembered before the read, so the path is set even if loading fails.
    m_path = path;
    tinyxml2::XMLDocument doc;
    int result = CXmlFile::Load(doc, path);
    if (result == BACKUP_OK)
        result = ReadDocument(doc);
    // m_file hears of failures too; the same object does the later save.
    m_file.NoteLoad(path, result);
    return result;
}

int CXmlBackUpManager::ReadDocument(const tinyxml2::XMLDocument& doc)
{
    const tinyxml2::XMLElement* root = doc.FirstChildElement("BackupManager");
    if (root == nullptr)
        return BACKUP_NO_ROOT;

    if (const tinyxml2::XMLElement* info = root->FirstChildElement("Maininfo")) {
        m_packetTime = XmlReadNumberOr0<int32_t>(info, "PacketTime");
        // Any nonzero value becomes 1; a bare cast to uint8_t would turn 256 into 0.
        m_cover = XmlReadNumberOr0<int32_t>(info, "Cover") != 0 ? 1 : 0;
        m_reserveTime = XmlReadNumberOr0<int32_t>(info, "Reservetime");
        m_linkPacketTime = XmlReadNumberOr0<int32_t>(info, "Linkpackettime");
        if (const char* name = XmlReadText(info, "Name"))
            SetName(name);
        // Disks are children of Maininfo, so a file without that element loads none.
        for (const tinyxml2::XMLElement* de = info->FirstChildElement("Disk"); de != nullptr;
             de = de->NextSiblingElement("Disk"))
            AddDisk(XmlReadNumberOr0<int32_t>(de, "Diskid"));
    }

    // Read after Maininfo, so when a nameless Channel stops the load, settings and disks are
    // already taken over.
    if (const tinyxml2::XMLElement* channels = root->FirstChildElement("ChannelS")) {
        for (const tinyxml2::XMLElement* ce = channels->FirstChildElement("Channel"); ce != nullptr;
             ce = ce->NextSiblingElement("Channel")) {
            const char* name = XmlReadText(ce, "Name");
            if (name == nullptr)
                return BACKUP_NO_NAME;
            AddChannel(XmlReadNumberOr0<int32_t>(ce, "DevID"), XmlReadNumberOr0<int32_t>(ce, "ChannelNo"),
                       name, XmlReadNumberOr0<int32_t>(ce, "channeltype"));
        }
    }
    return BACKUP_OK;
}

int CXmlBackUpManager::SaveFile()
{
    if (m_path.empty())
        return BACKUP_BAD_ARG;
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration());
    tinyxml2::XMLElement* root = doc.NewElement("BackupManager");
    doc.InsertEndChild(root);

    tinyxml2::XMLElement* info = doc.NewElement("Maininfo");
    root->InsertEndChild(info);
    info->SetAttribute("Name", XmlFieldText(m_name).c_str());
    XmlWriteInt(info, "PacketTime", m_packetTime);
    XmlWriteInt(info, "Cover", m_cover);
    XmlWriteInt(info, "Reservetime", m_reserveTime);
    XmlWriteInt(info, "Linkpackettime", m_linkPacketTime);
    for (const auto& disk : m_disks) {
        tinyxml2::XMLElement* de = doc.NewElement("Disk");
        info->InsertEndChild(de);
        XmlWriteInt(de, "Diskid", disk->GetDiskId());
    }

    // With no channels the element is left out, which ReadDocument reads back as an empty list.
    if (!m_channels.empty()) {
        tinyxml2::XMLElement* channels = doc.NewElement("ChannelS");
        root->InsertEndChild(channels);
        for (const auto& channel : m_channels) {
            tinyxml2::XMLElement* ce = doc.NewElement("Channel");
            channels->InsertEndChild(ce);
            XmlWriteInt(ce, "DevID", channel->GetDevId());
            XmlWriteInt(ce, "ChannelNo", channel->GetChannelNo());
            ce->SetAttribute("Name", channel->GetName());
            XmlWriteInt(ce, "channeltype", channel->GetChannelType());
        }
    }
    return m_file.SaveGuarded(doc, m_path.c_str());
}

void CXmlBackUpManager::SetName(const char* name)
{
    if (name != nullptr)
        XmlCopyText(m_name, name);
}

CXmlBackupChannel* CXmlBackUpManager::AddChannel(int32_t devId, int32_t channelNo, const char* name,
                                                 int32_t channelType)
{
    // The list owns the entry on the heap, so the returned pointer survives later additions, but
    // not ClearChannels or LoadFile. Duplicates are not checked; IsChannelExist lets callers ask
    // first.
    m_channels.push_back(std::make_unique<CXmlBackupChannel>(devId, channelNo, name, channelType));
    return m_channels.back().get();
}

bool CXmlBackUpManager::IsChannelExist(int32_t devId, int32_t channelNo) const
{
    for (const auto& channel : m_channels) {
        // The channel type takes no part in the match.
        if (channel->GetDevId() == devId && channel->GetChannelNo() == channelNo)
            return true;
    }
    return false;
}

void CXmlBackUpManager::ClearChannels()
{
    m_channels.clear();
    m_channelCursor = kPastEnd;
}

CXmlBackupChannel* CXmlBackUpManager::GetFirstChannel()
{
    return WalkFirst(m_channels, m_channelCursor, kPastEnd);
}

CXmlBackupChannel* CXmlBackUpManager::GetNextChannel()
{
    return WalkNext(m_channels, m_channelCursor, kPastEnd);
}

CXmlBackupDisk* CXmlBackUpManager::AddDisk(int32_t diskId)
{
    m_disks.push_back(std::make_unique<CXmlBackupDisk>(diskId));
    return m_disks.back().get();
}

bool CXmlBackUpManager::IsDiskExist(int32_t diskId) const
{
    for (const auto& disk : m_disks) {
        if (disk->GetDiskId() == diskId)
            return true;
    }
    return false;
}

bool CXmlBackUpManager::DelDisk(int32_t diskId)
{
    for (auto it = m_disks.begin(); it != m_disks.end(); ++it) {
        if ((*it)->GetDiskId() == diskId) {
            m_disks.erase(it);
            // Erasing shifts the later entries, so a walk in progress ends here, even if another
            // disk was under the cursor; restart with GetFirstDisk.
            m_diskCursor = kPastEnd;
            return true;
        }
    }
    return false;
}

void CXmlBackUpManager::ClearDisks()
{
    m_disks.clear();
    m_diskCursor = kPastEnd;
}

CXmlBackupDisk* CXmlBackUpManager::GetFirstDisk()
{
    return WalkFirst(m_disks, m_diskCursor, kPastEnd);
}

CXmlBackupDisk* CXmlBackUpManager::GetNextDisk()
{
    return WalkNext(m_disks, m_diskCursor, kPastEnd);
}
