/*
 * Turns the alarm-linkage XML into an in-memory map of sources and back again. A load parses the
 * document first, then empties the map and fills it through AddSource, AddPolicy and AddTarget; a
 * save walks the same map and builds a new document from it. Every lookup, insert and delete goes
 * through MakeKey, so the three numbers of a source are its identity. The walking cursor is shared
 * state of the object: one walk at a time, and the methods that remove sources keep it valid.
 * Nothing here locks.
 */
#include "core/formats/alarmlink/CAlarmLinkConfig.h"

#include <cstdio>

#include <tinyxml2.h>

#include "core/formats/xml/XmlAttributes.h"

namespace {

// Kind elements in the order they are looked up and written.
struct KindElement
{
    // The same number is the policy's key within its source and the alarm kind passed to
    // FindAlarmPolicy.
    int16_t kind;
    const char* name;
};
// Used for both reading and writing, so the two directions agree on names. The names must match
// the files already stored, spelling included: an element under another name is skipped on load.
constexpr KindElement kKindElements[] = {
    {1, "MotionDetecet"},
    {3, "VideoLost"},
    {0, "AlarmSensor"},
    {2, "VideoShelter"},
};

} // namespace

std::string CAlarmLinkConfig::MakeKey(uint32_t devId, int channel, int channelType)
{
    // Large enough for any input: three signed 32-bit numbers of up to 11 characters, two colons
    // and the terminator take 36 bytes. The cast makes device id 4294967295 give "-1:0:0",
    // although SaveFile writes the id unsigned.
    char key[48];
    std::snprintf(key, sizeof key, "%d:%d:%d", static_cast<int32_t>(devId), channel, channelType);
    return key;
}

int CAlarmLinkConfig::LoadFile(const char* path)
{
    if (path == nullptr)
        return ALARMLINK_BAD_ARG;
    tinyxml2::XMLDocument doc;
    int result = CXmlFile::Load(doc, path);
    if (result == ALARMLINK_OK) {
        // Only after a successful parse, so an unreadable file leaves the current sources in
        // place. Pointers to sources obtained earlier dangle from here on.
        ClearSources();
        result = ReadDocument(doc);
    }
    // Failed loads are noted as well; m_file is also the object SaveFile writes through. A null
    // path returns before this.
    m_file.NoteLoad(path, result);
    return result;
}

int CAlarmLinkConfig::ReadDocument(const tinyxml2::XMLDocument& doc)
{
    const tinyxml2::XMLElement* root = doc.FirstChildElement("AlarmLink");
    if (root == nullptr)
        return ALARMLINK_NO_ROOT;

    for (const tinyxml2::XMLElement* dev = root->FirstChildElement("AlarmDevice"); dev != nullptr;
         dev = dev->NextSiblingElement("AlarmDevice")) {
        uint32_t devId = 0;
        int16_t channel = 0;
        int16_t channelType = 0;
        if (!XmlReadNumber(dev, "DevID", devId) || !XmlReadNumber(dev, "Channel", channel)
            || !XmlReadNumber(dev, "ChannelType", channelType))
            return ALARMLINK_NO_ATTRIBUTE;
        // Added before its policies are read, so a missing attribute further down leaves this
        // source in the map, partly filled. A second AlarmDevice with the same three numbers
        // replaces the first, policies included.
        CAlarmLinkSource* source = AddSource(devId, channel, channelType);

        for (const KindElement& ke : kKindElements) {
            // Only the first element of each kind is read; a kind without an element gets no
            // policy, which SaveFile in turn leaves out.
            const tinyxml2::XMLElement* kindElem = dev->FirstChildElement(ke.name);
            if (kindElem == nullptr)
                continue;
            CAlarmLinkPolicy* policy = source->AddPolicy(ke.kind);
            if (!XmlReadNumber(kindElem, "AlarmRecord", policy->AlarmRecord)
                || !XmlReadNumber(kindElem, "TimeBefore", policy->TimeBefore)
                || !XmlReadNumber(kindElem, "TimeAfter", policy->TimeAfter)
                || !XmlReadNumber(kindElem, "Emap", policy->Emap)
                || !XmlReadNumber(kindElem, "Capture", policy->Capture)
                || !XmlReadNumber(kindElem, "Sound", policy->Sound))
                return ALARMLINK_NO_ATTRIBUTE;

            for (const tinyxml2::XMLElement* pe = kindElem->FirstChildElement("Policy");
                 pe != nullptr; pe = pe->NextSiblingElement("Policy")) {
                ALARM_LINK_TARGET target{};
                if (!XmlReadNumber(pe, "DevID", target.DevID)
                    || !XmlReadNumber(pe, "Channel", target.Channel)
                    || !XmlReadNumber(pe, "window", target.window)
                    || !XmlReadNumber(pe, "stayTime", target.stayTime)
                    || !XmlReadNumber(pe, "Prepoint", target.Prepoint)
                    || !XmlReadNumber(pe, "Decoder", target.Decoder)
                    || !XmlReadNumber(pe, "DecoderChanner", target.DecoderChanner))
                    return ALARMLINK_NO_ATTRIBUTE;
                policy->AddTarget(target);
            }
        }
    }
    // An `AlarmSet` element carries nothing this program uses.
    return ALARMLINK_OK;
}

int CAlarmLinkConfig::SaveFile(const char* path)
{
    if (path == nullptr)
        return ALARMLINK_BAD_ARG;

    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration());
    tinyxml2::XMLElement* root = doc.NewElement("AlarmLink");
    doc.InsertEndChild(root);

    // An empty map still yields a document, with the declaration and a bare root, which loads back
    // as a valid empty configuration.
    for (const auto& [key, source] : m_sources) {
        (void)key;
        tinyxml2::XMLElement* dev = doc.NewElement("AlarmDevice");
        root->InsertEndChild(dev);
        XmlWriteUInt(dev, "DevID", source->GetDevId());
        XmlWriteInt(dev, "Channel", source->GetChannel());
        XmlWriteInt(dev, "ChannelType", source->GetChannelType());

        for (const KindElement& ke : kKindElements) {
            const CAlarmLinkPolicy* policy = source->GetPolicy(ke.kind);
            if (policy == nullptr)
                continue;
            tinyxml2::XMLElement* kindElem = doc.NewElement(ke.name);
            dev->InsertEndChild(kindElem);
            XmlWriteInt(kindElem, "AlarmRecord", policy->AlarmRecord);
            XmlWriteInt(kindElem, "TimeBefore", policy->TimeBefore);
            XmlWriteInt(kindElem, "TimeAfter", policy->TimeAfter);
            XmlWriteInt(kindElem, "Emap", policy->Emap);
            XmlWriteInt(kindElem, "Capture", policy->Capture);
            XmlWriteInt(kindElem, "Sound", policy->Sound);
            for (const ALARM_LINK_TARGET& t : policy->Targets()) {
                tinyxml2::XMLElement* pe = doc.NewElement("Policy");
                kindElem->InsertEndChild(pe);
                XmlWriteUInt(pe, "DevID", t.DevID);
                XmlWriteInt(pe, "Channel", t.Channel);
                XmlWriteInt(pe, "window", t.window);
                XmlWriteInt(pe, "Prepoint", t.Prepoint);
                XmlWriteInt(pe, "stayTime", t.stayTime);
                XmlWriteUInt(pe, "Decoder", t.Decoder);
                XmlWriteInt(pe, "DecoderChanner", t.DecoderChanner);
            }
        }
    }
    return m_file.SaveGuarded(doc, path);
}

int CAlarmLinkConfig::CopyFrom(const CAlarmLinkConfig* other)
{
    if (other == nullptr)
        return -1;
    // Without this test, copying onto itself would clear the sources before they could be cloned.
    if (other == this)
        return 0;
    ClearSources();
    for (const auto& [key, source] : other->m_sources) {
        (void)key;
        SetSource(source->Clone());
    }
    return 0;
}

CAlarmLinkSource* CAlarmLinkConfig::GetFirstSource()
{
    // The cursor holds the next source to return, not the current one. Map iterators survive
    // inserts and the erasing of other entries, so the walk can go on after either.
    m_cursor = m_sources.begin();
    if (m_cursor == m_sources.end())
        return nullptr;
    CAlarmLinkSource* source = m_cursor->second.get();
    ++m_cursor;
    return source;
}

CAlarmLinkSource* CAlarmLinkConfig::GetNextSource()
{
    if (m_cursor == m_sources.end())
        return nullptr;
    CAlarmLinkSource* source = m_cursor->second.get();
    ++m_cursor;
    return source;
}

bool CAlarmLinkConfig::IsSourceExist(uint32_t devId, int channel, int channelType) const
{
    return m_sources.count(MakeKey(devId, channel, channelType)) != 0;
}

CAlarmLinkSource* CAlarmLinkConfig::FindSource(uint32_t devId, int channel, int channelType) const
{
    const auto it = m_sources.find(MakeKey(devId, channel, channelType));
    return it != m_sources.end() ? it->second.get() : nullptr;
}

CAlarmLinkSource* CAlarmLinkConfig::AddSource(uint32_t devId, int16_t channel, int16_t channelType)
{
    auto& slot = m_sources[MakeKey(devId, channel, channelType)];
    // The old source is destroyed here, and pointers to it with it. The map node stays, so a
    // cursor resting on this key remains valid.
    slot = std::make_unique<CAlarmLinkSource>(devId, channel, channelType);
    return slot.get();
}

void CAlarmLinkConfig::SetSource(std::unique_ptr<CAlarmLinkSource> source)
{
    if (!source)
        return;
    // Built before the move, which leaves source null. The key is not updated if the fields of a
    // stored source change later.
    const std::string key = MakeKey(source->GetDevId(), source->GetChannel(), source->GetChannelType());
    m_sources[key] = std::move(source);
}

int CAlarmLinkConfig::DelSource(uint32_t devId, int channel, int channelType)
{
    const auto it = m_sources.find(MakeKey(devId, channel, channelType));
    if (it == m_sources.end())
        return -1;
    // Erasing invalidates the cursor if it rests on this entry, so it steps on first. With sources
    // 1:0:0 and 2:0:0, GetFirstSource returns the first and leaves the cursor on the second;
    // deleting 2:0:0 then moves it to the end, and GetNextSource returns null.
    if (it == m_cursor)
        ++m_cursor;
    m_sources.erase(it);
    return 0;
}

void CAlarmLinkConfig::ClearSources()
{
    m_sources.clear();
    // Clearing invalidates a cursor that pointed at an entry; at the end position, GetNextSource
    // returns null until a new walk starts.
    m_cursor = m_sources.end();
}

CAlarmLinkPolicy* CAlarmLinkConfig::FindAlarmPolicy(uint32_t devId, int channel, int alarmKind) const
{
    // For device 10, channel 2, kind 0 looks under "10:2:1" and kind 3 under "10:2:0"; kind 4 or
    // -1 gives null without a lookup.
    int channelType = 0;
    if (alarmKind == 0)
        channelType = 1;
    else if (alarmKind < 1 || alarmKind > 3)
        return nullptr;
    const CAlarmLinkSource* source = FindSource(devId, channel, channelType);
    return source != nullptr ? source->GetPolicy(alarmKind) : nullptr;
}
