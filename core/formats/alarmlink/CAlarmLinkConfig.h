#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/formats/alarmlink/CAlarmLinkSource.h"
#include "core/formats/xml/CXmlFile.h"

// The operator's alarm-linkage configuration, file alarmlink.xml: every alarm source with its
// policies. The data store owns the shared instance and guards it with CDataManager::Lock; the
// editor works on a copy of its own.
//
// Sources are kept under the key "DevID:Channel:ChannelType" (signed decimal) in byte-wise key
// order, which is the order of walking and of writing (so 10:0:0 comes before 2:0:0).
class CAlarmLinkConfig
{
public:
    enum Result {
        ALARMLINK_OK = 0,
        ALARMLINK_BAD_ARG = -101,
        ALARMLINK_IO_ERROR = -102,
        ALARMLINK_NO_ROOT = -201,
        ALARMLINK_NO_ATTRIBUTE = -401,
    };

    CAlarmLinkConfig() = default;
    CAlarmLinkConfig(const CAlarmLinkConfig&) = delete;
    CAlarmLinkConfig& operator=(const CAlarmLinkConfig&) = delete;

    // -101 null path; -102 not opened or not well-formed (model unchanged); otherwise the sources
    // are replaced by the file's: 0, -201 no `AlarmLink` root (model empty), -401 a required
    // attribute missing (what was read before it stays).
    int LoadFile(const char* path);
    // Rewrites the whole file atomically: -101 null path, -102 not written, 0.
    int SaveFile(const char* path);

    // -1 for null; else replaces every source with clones of the other's. 0.
    int CopyFrom(const CAlarmLinkConfig* other);

    // Walk in key order. GetFirstSource leaves the cursor past the source it returns, so the
    // caller may delete that source (DelSource) during the walk and go on.
    CAlarmLinkSource* GetFirstSource();
    CAlarmLinkSource* GetNextSource();

    bool IsSourceExist(uint32_t devId, int channel, int channelType) const;
    CAlarmLinkSource* FindSource(uint32_t devId, int channel, int channelType) const;
    // A new empty source under its key, replacing what was stored there. Owned by the config.
    CAlarmLinkSource* AddSource(uint32_t devId, int16_t channel, int16_t channelType);
    // Stores source under the key of its own fields, replacing what was there.
    void SetSource(std::unique_ptr<CAlarmLinkSource> source);
    // 0 when deleted, -1 when there is none.
    int DelSource(uint32_t devId, int channel, int channelType);
    void ClearSources();

    size_t SourceCount() const { return m_sources.size(); }

    // The policy an alarm of this kind looks up: kind 0 (alarm input) belongs to the source
    // (device, channel, 1), kinds 1-3 to (device, channel, 0). Null when there is none.
    CAlarmLinkPolicy* FindAlarmPolicy(uint32_t devId, int channel, int alarmKind) const;

    static std::string MakeKey(uint32_t devId, int channel, int channelType);

private:
    int ReadDocument(const tinyxml2::XMLDocument& doc);

    std::map<std::string, std::unique_ptr<CAlarmLinkSource>> m_sources;
    std::map<std::string, std::unique_ptr<CAlarmLinkSource>>::iterator m_cursor = m_sources.end();
    CXmlFile m_file;
};
