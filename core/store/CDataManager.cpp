/*
 * Holds the operator's devices in memory beside the device file model, together with login states
 * and channel statuses. Adding, updating or deleting a device goes to the file model first, then
 * into the map under the device lock. The announcement through CDeviceEvents follows once that
 * lock is released, so a listener can read the store again. Stored records are replaced rather
 * than edited in place, which keeps the snapshots other threads hold unchanged. LoadDevices fills
 * the map from the file model and needs the operator's folder set beforehand.
 */
#include "core/store/CDataManager.h"

#include "core/hub/CPlayWndInfo.h"
#include "core/store/CDeviceEvents.h"
#include "core/store/FixedText.h"

#include <QLoggingCategory>

#include <atomic>
#include <cstring>

namespace {

Q_LOGGING_CATEGORY(lcStore, "orvane.store")

std::atomic<CDataManager*> g_instance{nullptr};
// Serialises creation and deletion; a call that finds the instance already there does not take it.
std::mutex g_instanceMutex;

// Compares a fixed-size field with a text without reading past the field when it has no
// terminator. A text of N or more characters never matches: with N = 4, the field bytes "abcd" and
// the text "abcde" agree over 4 bytes, but the length 5 is not below 4, so the result is false.
template <size_t N>
bool FieldEquals(const char (&field)[N], const char* text)
{
    return std::strncmp(field, text, N) == 0 && std::strlen(text) < N;
}

} // namespace

CDataManager* CDataManager::Instance()
{
    // The acquire pairs with the release store below: a thread that sees the pointer also sees
    // everything the constructor wrote.
    CDataManager* store = g_instance.load(std::memory_order_acquire);
    if (store)
        return store;
    std::lock_guard lock(g_instanceMutex);
    // Looks again under the lock, because another thread may have created the store since the
    // first look. A relaxed load is enough here, as the mutex already orders the two threads.
    store = g_instance.load(std::memory_order_relaxed);
    if (!store) {
        store = new CDataManager();
        g_instance.store(store, std::memory_order_release);
    }
    return store;
}

void CDataManager::Release()
{
    std::lock_guard lock(g_instanceMutex);
    // The pointer is cleared before the destructor runs, and the lock stays held until it ends.
    // Nothing the destructor calls or waits for may therefore call Instance: it would find null
    // and wait for this lock. Without a store this deletes null, which does nothing.
    delete g_instance.exchange(nullptr);
}

CDataManager::CDataManager()
{
    // The window records name their device through the store.
    CPlayWndInfo::SetDeviceNameLookup([this](int deviceId, QString* name) {
        // The local snapshot keeps DevName alive during the conversion, even if another thread
        // deletes the device meanwhile.
        const DevicePtr device = GetDevice(deviceId);
        if (!device)
            return false;
        *name = QString::fromUtf8(device->DevName, static_cast<qsizetype>(FixedTextLength(device->DevName)));
        return true;
    });
}

CDataManager::~CDataManager()
{
    // The lookup captured this store, so it is withdrawn before any member goes away.
    CPlayWndInfo::SetDeviceNameLookup(nullptr);
    // The model writes a change the thread has not saved yet when it is destroyed.
    m_deviceFile.Stop();
}

// ---- Devices -------------------------------------------------------------------------------

CDataManager::DevicePtr CDataManager::GetDevice(int id) const
{
    std::lock_guard lock(m_deviceMutex);
    const auto it = m_devices.find(id);
    return it == m_devices.end() ? nullptr : it->second;
}

CDataManager::DevicePtr CDataManager::GetDeviceByName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    std::lock_guard lock(m_deviceMutex);
    // The map is keyed by id, so a search by name, address or handle walks it from the lowest id
    // and stops at the first match.
    for (const auto& [id, device] : m_devices) {
        if (FieldEquals(device->DevName, name))
            return device;
    }
    return nullptr;
}

CDataManager::DevicePtr CDataManager::GetDeviceByAddress(const char* address) const
{
    if (address == nullptr)
        return nullptr;
    std::lock_guard lock(m_deviceMutex);
    for (const auto& [id, device] : m_devices) {
        if (FieldEquals(device->Adress, address))
            return device;
    }
    return nullptr;
}

CDataManager::DevicePtr CDataManager::GetDeviceByLoginHandle(int loginHandle) const
{
    std::lock_guard lock(m_deviceMutex);
    for (const auto& [id, device] : m_devices) {
        if (device->LoginHandle == loginHandle)
            return device;
    }
    return nullptr;
}

std::vector<CDataManager::DevicePtr> CDataManager::GetDevices() const
{
    std::lock_guard lock(m_deviceMutex);
    std::vector<DevicePtr> devices;
    devices.reserve(m_devices.size());
    for (const auto& [id, device] : m_devices)
        devices.push_back(device);
    return devices;
}

CDataManager::DevicePtr CDataManager::FirstDevice()
{
    std::lock_guard lock(m_deviceMutex);
    if (m_devices.empty())
        return nullptr;
    // The cursor belongs to the store, not to the caller: two walks running at once move each
    // other's position. GetDevices gives a caller a list of its own.
    m_deviceCursor = m_devices.begin()->first;
    return m_devices.begin()->second;
}

CDataManager::DevicePtr CDataManager::NextDevice()
{
    // The cursor is the last id handed out, so deleting that device does not break a walk.
    std::lock_guard lock(m_deviceMutex);
    // With ids 3, 7 and 9 and the cursor at 7, this finds 9 whether or not 7 is still stored. At
    // the end the cursor stays put, so further calls return null until a higher id is added.
    const auto it = m_devices.upper_bound(m_deviceCursor);
    if (it == m_devices.end())
        return nullptr;
    m_deviceCursor = it->first;
    return it->second;
}

// Runs edit on a private copy while the device lock is held. That mutex is not recursive, so edit
// must not call back into the store's device methods, GetDevice included.
bool CDataManager::ModifyDevice(int id, const std::function<void(DEVICE_INFO&)>& edit)
{
    bool shownChanged = false;
    {
        std::lock_guard lock(m_deviceMutex);
        const auto it = m_devices.find(id);
        if (it == m_devices.end())
            return false;
        // Copy, change, swap: snapshots already handed out stay as they were.
        auto changed = std::make_shared<DEVICE_INFO>(*it->second);
        edit(*changed);
        // The id is the map key, so whatever edit did to it is undone.
        changed->ID = id;
        // A new login handle alone is no change the lists show (the login state is announced
        // on its own); anything else is, such as the channel counts a login learned.
        DEVICE_INFO before = *it->second;
        // Giving the old copy the new handle takes that field out of the comparison: an edit that
        // only moves LoginHandle from 0 to 12 leaves the two equal and announces nothing.
        before.LoginHandle = changed->LoginHandle;
        shownChanged = std::memcmp(&before, changed.get(), sizeof before) != 0;
        // The swap is made even when nothing shown changed, otherwise a new login handle would be
        // lost.
        it->second = std::move(changed);
    }
    if (shownChanged)
        CDeviceEvents::Instance()->AnnounceUpdate(id);
    return true;
}

namespace {

// Translates the result codes of the device file model's immediate writes. Codes without a case of
// their own, -1 among them, become NotStored.
DeviceChange FileOutcome(int result)
{
    switch (result) {
    case 0:
        return DeviceChange::Done;
    case -101:
        return DeviceChange::NotEnciphered;
    case -102:
        return DeviceChange::NotWritten;
    default:
        return DeviceChange::NotStored;
    }
}

// Lets callers pass null when they do not want the reason.
DeviceChange Report(DeviceChange change, DeviceChange* outcome)
{
    if (outcome)
        *outcome = change;
    return change;
}

} // namespace

int CDataManager::AddDevice(DEVICE_INFO* device, DeviceChange* outcome)
{
    if (device == nullptr) {
        Report(DeviceChange::NotStored, outcome);
        return 0;
    }
    // Works on a copy, so a refused add leaves the caller's record untouched.
    DEVICE_INFO record = *device;
    // Terminate every text so the tests below never read past a field.
    record.DevName[sizeof record.DevName - 1] = '\0';
    record.Adress[sizeof record.Adress - 1] = '\0';
    record.MAC[sizeof record.MAC - 1] = '\0';
    if (m_deviceFile.IsNameExist(record.DevName)) {
        qCInfo(lcStore) << "device not added: the name" << record.DevName << "is taken";
        Report(DeviceChange::NameTaken, outcome);
        return 0;
    }
    if (m_deviceFile.IsAddressExist(record.Adress)) {
        qCInfo(lcStore) << "device not added: the address" << record.Adress << "is taken";
        Report(DeviceChange::AddressTaken, outcome);
        return 0;
    }
    if (record.bIp == DEVICE_LOGIN_DDNS && m_deviceFile.IsMacExist(record.MAC)) {
        qCInfo(lcStore) << "device not added: the serial" << record.MAC << "is taken";
        Report(DeviceChange::SerialTaken, outcome);
        return 0;
    }

    const DeviceChange written = FileOutcome(m_deviceFile.AddDeviceNow(&record));
    if (written != DeviceChange::Done) {
        qCWarning(lcStore) << "device" << record.DevName << "not added: the device file"
                           << m_deviceFile.Path() << "did not take it";
        Report(written, outcome);
        return 0;
    }
    // AddDeviceNow puts the new id into the record, so it can be read only after that call
    // succeeded.
    const int id = record.ID;
    {
        std::lock_guard lock(m_deviceMutex);
        // An emplace on an id already present would silently keep the old record, so the clash is
        // tested for and refused first.
        if (m_devices.count(id) != 0) {
            qCWarning(lcStore) << "device not added: id" << id << "is already stored";
            m_deviceFile.DelDevice(id);
            m_deviceFile.RequestSave();
            Report(DeviceChange::NotStored, outcome);
            return 0;
        }
        m_devices.emplace(id, std::make_shared<const DEVICE_INFO>(record));
    }
    // The caller's record has its id before the listeners hear of the device.
    device->ID = id;
    Report(DeviceChange::Done, outcome);
    CDeviceEvents::Instance()->AnnounceAdd(id);
    return id;
}

// Replaces the stored record whole, login handle included, so the caller should start from a
// current copy of the device and change only what it means to.
int CDataManager::UpdateDevice(int id, const DEVICE_INFO* device, DeviceChange* outcome)
{
    if (device == nullptr || !GetDevice(id)) {
        Report(DeviceChange::NotStored, outcome);
        return -1;
    }
    DEVICE_INFO record = *device;
    record.ID = id;
    record.DevName[sizeof record.DevName - 1] = '\0';
    // A device that keeps its name finds itself here; only a match with a different id is a clash.
    const DevicePtr named = GetDeviceByName(record.DevName);
    if (named && named->ID != id) {
        Report(DeviceChange::NameTaken, outcome);
        return -1;
    }
    const DeviceChange written = FileOutcome(m_deviceFile.UpdateDeviceNow(id, &record));
    if (written != DeviceChange::Done) {
        qCWarning(lcStore) << "device" << id << "not changed: the device file" << m_deviceFile.Path()
                           << "did not take the change";
        Report(written, outcome);
        return -1;
    }
    // The device lock was not held during the file write, so another thread may have removed the
    // device since. The record is then not put back and no update is announced.
    bool stored = false;
    {
        std::lock_guard lock(m_deviceMutex);
        const auto it = m_devices.find(id);
        if (it != m_devices.end()) {
            it->second = std::make_shared<const DEVICE_INFO>(record);
            stored = true;
        }
    }
    Report(DeviceChange::Done, outcome);
    if (stored)
        CDeviceEvents::Instance()->AnnounceUpdate(id);
    return 0;
}

// An unknown id is ignored. The snapshot keeps the record valid for the length of the call without
// holding the device lock.
void CDataManager::SaveDevice(int id)
{
    if (const DevicePtr device = GetDevice(id))
        m_deviceFile.UpdateDevice(id, device.get());
}

CDataManager::DevicePtr CDataManager::TakeDeviceRecord(int id, DeviceChange* outcome)
{
    if (!GetDevice(id)) {
        Report(DeviceChange::NotStored, outcome);
        return nullptr;
    }
    // A device whose element the file lacks (it did not read) has nothing to remove there.
    const int result = m_deviceFile.DelDeviceNow(id);
    // A result of -1 passes, so the record still leaves the map; -102, for example, stops here
    // with NotWritten and the device stays stored.
    if (result != 0 && result != -1) {
        qCWarning(lcStore) << "device" << id << "not deleted: the device file" << m_deviceFile.Path()
                           << "cannot be written";
        Report(FileOutcome(result), outcome);
        return nullptr;
    }
    DevicePtr removed;
    {
        std::lock_guard lock(m_deviceMutex);
        const auto it = m_devices.find(id);
        if (it != m_devices.end()) {
            removed = it->second;
            m_devices.erase(it);
        }
    }
    // When two threads delete the same device, only the one that found it in the map gets the
    // record, so the delete is announced once.
    Report(removed ? DeviceChange::Done : DeviceChange::NotStored, outcome);
    return removed;
}

// Leaves the login state, talk formats, channel names and statuses in place. The device type for
// the announcement comes from the removed record, as the store no longer has it.
DeviceChange CDataManager::RemoveDeviceRecord(int id)
{
    DeviceChange outcome = DeviceChange::Done;
    if (const DevicePtr removed = TakeDeviceRecord(id, &outcome))
        CDeviceEvents::Instance()->AnnounceDelete(id, removed->DevType);
    return outcome;
}

DeviceChange CDataManager::DeleteDevice(int id)
{
    // The lists hear of the delete once the device's states, names and statuses are gone too.
    DeviceChange outcome = DeviceChange::Done;
    const DevicePtr removed = TakeDeviceRecord(id, &outcome);
    // A device whose removal could not be written is still stored and keeps its states. NotStored
    // goes on, so anything left under an id without a record is cleared too.
    if (outcome == DeviceChange::NotWritten)
        return outcome;
    RemoveDeviceState(id);
    {
        std::lock_guard lock(m_talkMutex);
        m_talkFormats.erase(id);
    }
    {
        std::lock_guard lock(m_nameMutex);
        m_channelNames.erase(id);
    }
    {
        std::lock_guard lock(m_statusMutex);
        // Erasing invalidates the iterator, so the loop continues from the one erase returns and
        // advances by itself only when it keeps an entry.
        for (auto it = m_channelStatus.begin(); it != m_channelStatus.end();) {
            if (ChannelKeyBelongsTo(it->first, id))
                it = m_channelStatus.erase(it);
            else
                ++it;
        }
    }
    if (removed)
        CDeviceEvents::Instance()->AnnounceDelete(id, removed->DevType);
    return outcome;
}

int CDataManager::SaveDeviceFile()
{
    return m_deviceFile.SaveFile();
}

void CDataManager::LoadDevices()
{
    if (m_configDir.isEmpty()) {
        qCWarning(lcStore) << "devices not loaded: no operator folder";
        return;
    }
    const QString path = OperatorFile("data.xml");
    // The file is checked before the model loads it, and ReportUnusableFile gets both results. It
    // stands first in the condition below so that it runs whatever the load returned.
    const FILE_CHECK check = CheckXmlFile(path, {QStringLiteral("DeviceInfo")});
    const int result = m_deviceFile.LoadFile(path);
    // An empty file reads as a missing one to the model, but it is no device list the program
    // wrote: the operator hears of it like of any other damage.
    if (ReportUnusableFile(FILE_KIND::DeviceList, path, check, result, FILE_OUTCOME::StartedWithout) || result != 0)
        return; // the operator starts with no devices
    // Fields the file does not hold stay zero, element by element.
    std::vector<DEVICE_INFO> records;
    DEVICE_INFO record{};
    for (int result = m_deviceFile.GetFirstDevice(&record); result == 0;
         result = m_deviceFile.GetNextDevice(&record)) {
        records.push_back(record);
        record = DEVICE_INFO{};
    }
    int nextId = 0;
    m_deviceFile.GetGlobalID(&nextId);
    // The elements were read without the lock, which is needed only to fill the map. Devices
    // already in the map stay, and nothing is announced, so lists have to read the store after
    // loading.
    std::lock_guard lock(m_deviceMutex);
    for (const DEVICE_INFO& loaded : records) {
        // A second element with an id already stored is dropped; the first stays.
        m_devices.emplace(loaded.ID, std::make_shared<const DEVICE_INFO>(loaded));
    }
}

// ---- Login states --------------------------------------------------------------------------

int CDataManager::GetDeviceState(int id) const
{
    std::lock_guard lock(m_stateMutex);
    const auto it = m_states.find(id);
    return it == m_states.end() ? DEVICE_STATE_LOGGED_OUT : it->second;
}

// Announces only a real change. A device without an entry counts as logged out, so setting it to
// logged out creates the entry but tells nobody.
void CDataManager::SetDeviceState(int id, int state)
{
    {
        std::lock_guard lock(m_stateMutex);
        const auto it = m_states.find(id);
        const int before = it == m_states.end() ? DEVICE_STATE_LOGGED_OUT : it->second;
        m_states[id] = state;
        if (before == state)
            return;
    }
    // Announced after the state lock is released, so a listener can call GetDeviceState at once.
    CDeviceEvents::Instance()->AnnounceState(id);
}

// Later reads give logged out again. Unlike SetDeviceState this announces nothing.
void CDataManager::RemoveDeviceState(int id)
{
    std::lock_guard lock(m_stateMutex);
    m_states.erase(id);
}

// ---- Channel statuses ----------------------------------------------------------------------

bool CDataManager::GetChannelStatus(const QByteArray& key, CHANNEL_STATUS* out) const
{
    // False leaves *out as it was, so a caller can preset a default.
    if (out == nullptr)
        return false;
    std::lock_guard lock(m_statusMutex);
    const auto it = m_channelStatus.find(key);
    if (it == m_channelStatus.end())
        return false;
    *out = it->second;
    return true;
}

void CDataManager::SetChannelStatus(const QByteArray& key, CHANNEL_STATUS status)
{
    std::lock_guard lock(m_statusMutex);
    // Creates the entry when the key is new; SetDeviceChannelsStatus reaches only channels that
    // already have one.
    m_channelStatus[key] = status;
}

void CDataManager::SetDeviceChannelsStatus(int id, CHANNEL_STATUS status)
{
    std::lock_guard lock(m_statusMutex);
    for (auto& [key, value] : m_channelStatus) {
        if (ChannelKeyBelongsTo(key, id))
            value = status;
    }
}
