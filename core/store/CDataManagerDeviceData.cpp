// Device-side data of the store: talk formats, channel names, manual-record flags, searched
// devices, SVAC settings, factory descriptions and decoder screens.
#include "core/store/CDataManager.h"

#include "core/store/CDeviceEvents.h"

#include <algorithm>
#include <cstring>

// ---- Talk formats and channel names --------------------------------------------------------

int CDataManager::SetTalkFormats(int id, const TALK_FORMAT_LIST* list)
{
    if (list == nullptr)
        return -1;
    TALK_FORMAT_LIST copy = *list;
    // The count comes from outside. Limited to 0 to TALK_FORMAT_MAX, it can serve as a loop bound
    // over formats for whoever fetches the list later.
    copy.count = std::clamp(copy.count, 0, TALK_FORMAT_MAX);
    std::lock_guard lock(m_talkMutex);
    m_talkFormats[id] = copy;
    return 0;
}

int CDataManager::GetTalkFormats(int id, TALK_FORMAT_LIST* out) const
{
    std::lock_guard lock(m_talkMutex);
    const auto it = m_talkFormats.find(id);
    if (it == m_talkFormats.end() || out == nullptr)
        return -1;
    *out = it->second;
    return 0;
}

// A stored list with count 0 is answered with -1 like a missing one, as formats[0] then holds no
// reported format. On failure out is left untouched.
int CDataManager::GetFirstTalkFormat(int id, TALK_FORMAT_INFO* out) const
{
    std::lock_guard lock(m_talkMutex);
    const auto it = m_talkFormats.find(id);
    if (it == m_talkFormats.end() || it->second.count <= 0 || out == nullptr)
        return -1;
    *out = it->second.formats[0];
    return 0;
}

int CDataManager::SetChannelNames(int id, const CHANNEL_NAME_LIST* list)
{
    if (list == nullptr)
        return -1;
    // Works on a copy because the list is const and each name is to be terminated before it is
    // compared and stored.
    CHANNEL_NAME_LIST copy = *list;
    for (CHANNEL_NAME_INFO& entry : copy.channels)
        entry.name[sizeof entry.name - 1] = '\0'; // a device may fill all 32 bytes
    // Stays true for a device with no names stored yet, so its first list is announced too.
    bool changed = true;
    {
        // The scope ends before the announcement, so a listener that calls GetChannelNames on this
        // thread does not meet a mutex that is still held.
        std::lock_guard lock(m_nameMutex);
        const auto it = m_channelNames.find(id);
        // Compares the raw bytes of the whole list, so a difference behind a name's terminator
        // also counts as a change.
        if (it != m_channelNames.end())
            changed = std::memcmp(&it->second, &copy, sizeof copy) != 0;
        m_channelNames[id] = copy;
    }
    // Every login reads the names again; the lists redraw only when they differ.
    if (changed)
        CDeviceEvents::Instance()->AnnounceChannelNames(id);
    return 0;
}

int CDataManager::GetChannelNames(int id, CHANNEL_NAME_LIST* out) const
{
    std::lock_guard lock(m_nameMutex);
    const auto it = m_channelNames.find(id);
    if (it == m_channelNames.end() || out == nullptr)
        return -1;
    *out = it->second;
    return 0;
}

// ---- Manual-record flags -------------------------------------------------------------------

uint8_t CDataManager::GetManualRecordFlag(const QByteArray& key) const
{
    // A key that was never set reads as 0. Looking it up with find keeps the query from adding an
    // entry, which the First/Next walk would then return.
    std::lock_guard lock(m_recordFlagMutex);
    const auto it = m_recordFlags.find(key);
    return it == m_recordFlags.end() ? 0 : it->second;
}

int CDataManager::SetManualRecordFlag(const QByteArray& key, uint8_t flag)
{
    std::lock_guard lock(m_recordFlagMutex);
    m_recordFlags[key] = flag;
    return 0;
}

// Starts a walk that NextManualRecord continues. The store has one cursor for it, so a second walk
// started meanwhile moves the first one too. Either output may be null.
int CDataManager::FirstManualRecord(uint8_t* flag, QByteArray* key)
{
    std::lock_guard lock(m_recordFlagMutex);
    if (m_recordFlags.empty())
        return -1;
    const auto it = m_recordFlags.begin();
    m_recordFlagCursor = it->first;
    if (flag)
        *flag = it->second;
    if (key)
        *key = it->first;
    return 0;
}

int CDataManager::NextManualRecord(uint8_t* flag, QByteArray* key)
{
    std::lock_guard lock(m_recordFlagMutex);
    // The cursor is a key, not an iterator, so the map may change between calls. With keys A and C
    // and the cursor on A, a B added meanwhile is returned next.
    const auto it = m_recordFlags.upper_bound(m_recordFlagCursor);
    if (it == m_recordFlags.end())
        return -1;
    m_recordFlagCursor = it->first;
    if (flag)
        *flag = it->second;
    if (key)
        *key = it->first;
    return 0;
}

// ---- Searched devices ----------------------------------------------------------------------

void CDataManager::ClearSearchedDevices()
{
    std::lock_guard lock(m_searchMutex);
    // The cursor goes back with the list, as its index would mean nothing in the lists of a new
    // search.
    m_searched.clear();
    m_searchCursor = 0;
}

void CDataManager::AddSearchedDevice(const DEVICE_INFO& device)
{
    std::lock_guard lock(m_searchMutex);
    // Appended without a look for duplicates, so a device that is added twice is also returned
    // twice.
    m_searched[device.DevFac].push_back(device);
}

// Walks the devices of one factory. The cursor is one index shared by all factories, so a walk has
// to finish before one for another factory starts.
int CDataManager::FirstSearchedDevice(DEVICE_INFO* out, int factory)
{
    std::lock_guard lock(m_searchMutex);
    const auto it = m_searched.find(factory);
    if (it == m_searched.end() || it->second.empty() || out == nullptr)
        return -1;
    m_searchCursor = 0;
    *out = it->second.front();
    return 0;
}

int CDataManager::NextSearchedDevice(DEVICE_INFO* out, int factory)
{
    std::lock_guard lock(m_searchMutex);
    const auto it = m_searched.find(factory);
    if (it == m_searched.end() || out == nullptr)
        return -1;
    // With three devices First gives index 0 and Next gives 1 and 2; then 2 + 1 >= 3 ends the walk
    // and parks the cursor at 3, so a further call fails as well.
    if (m_searchCursor + 1 >= it->second.size()) {
        m_searchCursor = it->second.size();
        return -1;
    }
    *out = it->second[++m_searchCursor];
    return 0;
}

// Only the Adress of inOut is read, and on a match the whole struct is replaced by the stored
// device. The first match ends the search; without one inOut stays as it was.
int CDataManager::FindSearchedDevice(DEVICE_INFO* inOut) const
{
    if (inOut == nullptr)
        return -1;
    std::lock_guard lock(m_searchMutex);
    for (const auto& [factory, devices] : m_searched) {
        for (const DEVICE_INFO& device : devices) {
            // Limited to the field's size, so an address that fills the array without a terminator
            // is compared within bounds.
            if (std::strncmp(device.Adress, inOut->Adress, sizeof device.Adress) == 0) {
                *inOut = device;
                return 0;
            }
        }
    }
    return -1;
}

// ---- SVAC settings, factory descriptions, decoders -----------------------------------------

void CDataManager::SetSvacInfo(int id, int channel, const SVAC_INFO& info)
{
    std::lock_guard lock(m_svacMutex);
    m_svac[MakeChannelKey(id, channel)] = info;
}

int CDataManager::GetSvacInfo(int id, int channel, SVAC_INFO* out) const
{
    std::lock_guard lock(m_svacMutex);
    const auto it = m_svac.find(MakeChannelKey(id, channel));
    if (it == m_svac.end() || out == nullptr)
        return -1;
    *out = it->second;
    return 0;
}

void CDataManager::SetDevFacInfo(int factory, const DEVFAC_INFO& info)
{
    std::lock_guard lock(m_facMutex);
    m_factories[factory] = info;
}

int CDataManager::GetDevFacInfo(int factory, DEVFAC_INFO* out) const
{
    std::lock_guard lock(m_facMutex);
    const auto it = m_factories.find(factory);
    if (it == m_factories.end() || out == nullptr)
        return -1;
    *out = it->second;
    return 0;
}

int CDataManager::FirstDevFacInfo(DEVFAC_INFO* out)
{
    std::lock_guard lock(m_facMutex);
    if (m_factories.empty() || out == nullptr)
        return -1;
    *out = m_factories.begin()->second;
    m_facCursor = m_factories.begin()->first;
    // A separate flag, since no factory number is set aside to mean that no walk was started.
    // NextDevFacInfo fails until a First has succeeded.
    m_facCursorValid = true;
    return 0;
}

int CDataManager::NextDevFacInfo(DEVFAC_INFO* out)
{
    std::lock_guard lock(m_facMutex);
    if (!m_facCursorValid || out == nullptr)
        return -1;
    // Goes on from the stored number rather than an iterator, so factories may be added during a
    // walk. At the end the cursor stays on the last one returned.
    const auto it = m_factories.upper_bound(m_facCursor);
    if (it == m_factories.end())
        return -1;
    *out = it->second;
    m_facCursor = it->first;
    return 0;
}

int CDataManager::GetDecoderScreenNum(int id) const
{
    // A decoder that is not logged in reports 0 screens even though its number stays stored. The
    // state is asked for before the lock, so m_decoderMutex is not held during that call.
    if (GetDeviceState(id) != DEVICE_STATE_LOGGED_IN)
        return 0;
    std::lock_guard lock(m_decoderMutex);
    const auto it = m_decoderScreens.find(id);
    return it == m_decoderScreens.end() ? 0 : it->second;
}

// Tells a stored 0 from a number that was never set, which GetDecoderScreenNum cannot. It also
// ignores the login state.
bool CDataManager::HasDecoderScreenNum(int id) const
{
    std::lock_guard lock(m_decoderMutex);
    return m_decoderScreens.count(id) != 0;
}

void CDataManager::SetDecoderScreenNum(int id, int screens)
{
    std::lock_guard lock(m_decoderMutex);
    m_decoderScreens[id] = screens;
}
