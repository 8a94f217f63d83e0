/*
 * Carries the adapter's device operations to Korvanet, turning numeric codes, times and records
 * from one side's form into the other's. InitSDK hands Korvanet the object's address as the user
 * value of the trampolines, so UnInitSDK has to run before DeleteInstance destroys the object. A
 * login handle keys the alarm states and the stream layout kept per device, and Logout drops both.
 * Live data finds its receiver through the map that StartRealPlay fills, while talk, playback and
 * download callbacks go to Korvanet directly. Record searches run on m_search and report later
 * through the caller's callback.
 */
#include "adapters/qarnsdk/CSdkAdapter.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/korvanet/korvanet.h"

namespace {

// Guards the pointer g_instance, not the object behind it: a caller of Instance keeps using the
// object after the lock is released.
std::mutex g_instanceMutex;
CSdkAdapter* g_instance = nullptr;

constexpr int32_t kDeviceInfoSize = 396;
constexpr int32_t kRecordEntrySize = 180;
constexpr int32_t kDiscoveryEntrySize = 312;
// A search asks Korvanet for this many entries at most, whatever limit the caller gives, so a
// broken limit cannot make the adapter allocate without bound (the pages ask for 100).
constexpr int32_t kMaxQueryEntries = 2000;

// Copied with memcpy because a field may lie at an offset that is not aligned for an int. The
// bytes are taken in the host's own order.
int32_t ReadInt(const uint8_t* bytes, size_t offset)
{
    int32_t value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// A kind outside 0 to 3 is reported as 1, the same value as kind 0. SearchDevice has its own,
// longer table, so a new kind may have to be added in both places.
int32_t MapDeviceKind(int32_t kind)
{
    switch (kind) {
    case 0: return 1;  // DVR
    case 1: return 3;  // decoder
    case 2: return 2;  // IPC
    case 3: return 4;  // HVR
    default: return 1;
    }
}

// struct tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2 and
// leaves as 2024 and 3. The time is the host's local time.
void FillCalendar(korvanet::wire::CalendarTime& out, std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    out = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
           local.tm_sec};
}

// The fourth and the eighth field are sent as 0. The calendar fields are the host's local time,
// which FromDeviceTime reverses.
korvanet::wire::DeviceTime ToDeviceTime(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 0,
            local.tm_hour, local.tm_min, local.tm_sec, 0};
}

int32_t FromDeviceTime(const korvanet::wire::DeviceTime& t)
{
    std::tm local{};
    local.tm_year = t.year - 1900;
    local.tm_mon = t.month - 1;
    local.tm_mday = t.day;
    local.tm_hour = t.hour;
    local.tm_min = t.minute;
    local.tm_sec = t.second;
    // With -1, mktime works out itself whether daylight saving applies on that date. A fixed 0
    // would shift summer times by an hour against what ToDeviceTime produced.
    local.tm_isdst = -1;
    return static_cast<int32_t>(std::mktime(&local));
}

// The times come in as seconds since the epoch and go out as local calendar fields. Searching and
// playback both build their condition here, so they convert a range in the same way.
korvanet::wire::RecordCondition MakeCondition(int32_t channel, int32_t recordType,
                                              int32_t beginTime, int32_t endTime)
{
    korvanet::wire::RecordCondition condition{};
    condition.channel = channel;
    condition.recordType = recordType;
    FillCalendar(condition.start, beginTime);
    FillCalendar(condition.end, endTime);
    return condition;
}

}  // namespace

// The first call creates the object, and so does the first call after DeleteInstance. The lock
// keeps two threads that arrive together from creating two.
CSdkAdapter* CSdkAdapter::Instance()
{
    std::lock_guard lock(g_instanceMutex);
    if (g_instance == nullptr) {
        g_instance = new CSdkAdapter();  // owned by the library until DeleteInstance
    }
    return g_instance;
}

void CSdkAdapter::DeleteInstance()
{
    CSdkAdapter* doomed;
    {
        std::lock_guard lock(g_instanceMutex);
        // The pointer is taken and cleared in one locked step, so two concurrent calls cannot
        // delete the same object. The second one finds null, and deleting null does nothing.
        doomed = g_instance;
        g_instance = nullptr;
    }
    delete doomed;  // outside the lock: the destructor waits for a running search
}

CSdkAdapter::~CSdkAdapter()
{
    // A search still running uses this object: let it finish (Korvanet is stopped, so its
    // request fails at once) before the members go away.
    m_search.Wait();
}

// Each step runs only if the one before it succeeded, starting with Korvanet_Start, which counts
// as done above 0. The SDK type is stored first, and SearchDevice later writes it into each device
// it reports.
bool CSdkAdapter::InitSDK(int32_t sdkType)
{
    m_sdkType = sdkType;
    if (Korvanet_Start(&CSdkAdapter::DisconnectTrampoline, this) <= 0) {
        return false;
    }
    if (!Korvanet_SetMessageCallback(&CSdkAdapter::MessageTrampoline, this)) {
        return false;
    }
    return Korvanet_SetConnectTime(2000, 1);
}

void CSdkAdapter::UnInitSDK()
{
    Korvanet_Stop();
}

// Returns Korvanet's login handle, or 0 when the login failed, in which case info is left
// untouched. info may be null when the caller wants just the handle.
int32_t CSdkAdapter::LoginDevice(const char* address, int32_t port, const char* user,
                                 const char* password, LOGIN_RESULT_INFO* info, int32_t)
{
    uint8_t deviceInfo[kDeviceInfoSize] = {};
    int32_t error = 0;
    const int32_t handle = Korvanet_Login(address, static_cast<uint16_t>(port & 0xFFFF), user,
                                          password, deviceInfo, 0, &error);
    if (handle == 0) {
        return 0;
    }
    if (info != nullptr) {
        info->deviceType = -1;
        const int32_t analog = ReadInt(deviceInfo, korvanet::wire::kInfoAnalogChannels);
        const int32_t digital = ReadInt(deviceInfo, korvanet::wire::kInfoDigitalChannels);
        // A count of 255 is taken as no count, and the caller's values then stay as they were.
        // With 4 analog and 12 digital channels, channelCount becomes 16 and digitalChannelCount
        // 12.
        if (analog != 255) {
            info->channelCount = analog + digital;
            info->digitalChannelCount = digital;
        }
        const int32_t alarmIn = ReadInt(deviceInfo, korvanet::wire::kInfoAlarmInputs);
        const int32_t alarmOut = ReadInt(deviceInfo, korvanet::wire::kInfoAlarmOutputs);
        if (alarmIn != 255) {
            info->alarmInCount = alarmIn;
        }
        if (alarmOut != 255) {
            info->alarmOutCount = alarmOut;
        }
        info->deviceType = MapDeviceKind(ReadInt(deviceInfo, korvanet::wire::kInfoDeviceKind));
    }
    // The result is not checked, so a login stands even when the alarm channel could not be set
    // up.
    Korvanet_SetupAlarmChan(handle);
    return handle;
}

bool CSdkAdapter::Logout(int32_t loginHandle)
{
    bool done = Korvanet_CloseAlarmChan(loginHandle) && Korvanet_Logout(loginHandle) != 0;
    {
        // What is remembered for the login goes whatever Korvanet answered. A later login that
        // gets the same handle number then starts with clear alarm states and has its firmware
        // asked again.
        std::lock_guard lock(m_layoutGuard);
        m_layouts.erase(loginHandle);
    }
    std::lock_guard lock(m_alarmGuard);
    m_alarmStates.erase(loginHandle);
    return done;
}

int32_t CSdkAdapter::StartRealPlay(int32_t loginHandle, int32_t channel, int32_t streamType,
                                   int32_t, RealDataCallback fn, void* user)
{
    // Stream types 2, 3 and 4 select link 1, and every other value falls back to link 0.
    const int32_t link = (streamType == 2 || streamType == 3 || streamType == 4) ? 1 : 0;
    const int32_t clientRecord[4] = {channel, link, 0, 0};
    const int32_t handle = Korvanet_RealPlayStart(loginHandle, clientRecord);
    if (handle == 0) {
        return 0;
    }
    // The entry goes in before the data callback is installed, so the stream's first block (its
    // key frame) finds it. A stream whose data cannot reach the caller is no stream: it is
    // closed again (its thread and socket with it) and the start fails.
    {
        std::lock_guard lock(m_realPlayGuard);
        m_realPlays[handle] = {fn, user};
    }
    if (!Korvanet_SetRealDataCallback(handle, &CSdkAdapter::DataTrampoline, this)) {
        Korvanet_RealPlayStop(handle);
        std::lock_guard lock(m_realPlayGuard);
        m_realPlays.erase(handle);
        return 0;
    }
    return handle;
}

// When either Korvanet call fails, the map entry stays, so the caller can try the stop again with
// the same handle.
bool CSdkAdapter::StopRealPlay(int32_t realHandle, int32_t, int32_t)
{
    // Clearing the callback waits for a delivery in flight, so once this returns the engine
    // may free what its user value points to.
    if (!Korvanet_ClearRealDataCallback(realHandle, &CSdkAdapter::DataTrampoline, this)) {
        return false;
    }
    if (!Korvanet_RealPlayStop(realHandle)) {
        return false;
    }
    // Taken only after the Korvanet calls. A delivery that the clearing waits for takes this same
    // guard in DataTrampoline, so holding it earlier could block both threads for good.
    std::lock_guard lock(m_realPlayGuard);
    m_realPlays.erase(realHandle);
    return true;
}

// Runs on a Korvanet thread. The entry is copied under the guard and the receiver is called after
// its release, so a slow receiver does not hold up other streams or a start. A handle without an
// entry is ignored, and Korvanet gets 1 in either case.
int32_t CSdkAdapter::DataTrampoline(int32_t streamHandle, int32_t dataType, char* data,
                                    int32_t length, void* user)
{
    auto* self = static_cast<CSdkAdapter*>(user);
    RealPlayEntry entry;
    {
        std::lock_guard lock(self->m_realPlayGuard);
        auto found = self->m_realPlays.find(streamHandle);
        if (found == self->m_realPlays.end()) {
            return 1;
        }
        entry = found->second;
    }
    // Both values are required: a stream started with a null user pointer gets no data, even if
    // its function is set.
    if (entry.fn != nullptr && entry.user != nullptr) {
        entry.fn(streamHandle, dataType, data, length, entry.user);
    }
    return 1;
}

// The caller's function goes straight to Korvanet, with no trampoline and no entry in this object.
// The format argument is ignored.
int32_t CSdkAdapter::StartTalk(int32_t loginHandle, const void*, TalkDataCallback fn, void* user)
{
    return Korvanet_StartTalk(loginHandle, fn, user);
}

bool CSdkAdapter::StopTalk(int32_t talkHandle, int32_t)
{
    return Korvanet_StopTalk(talkHandle) != 0;
}

int32_t CSdkAdapter::SendTalkData(int32_t talkHandle, const char* data, int32_t length)
{
    return Korvanet_SendTalk(talkHandle, data, length) ? 1 : 0;
}

// Translates the contract's code into a Korvanet command number and puts the parameters in the
// order that command expects. An unknown code returns false before anything is sent. A null param
// counts as all zeros, so it also means "not stop".
bool CSdkAdapter::SendPtzCtrl(int32_t loginHandle, int32_t code, int32_t channel, void*,
                              PTZ_PARAM* param, int32_t, bool extended, bool)
{
    PTZ_PARAM zero{};
    const PTZ_PARAM& p = param != nullptr ? *param : zero;
    int32_t command = -1;
    bool cruiseOrder = false;  // param1 first instead of param2
    // The extended flag chooses between two separate code tables, so a code has to be read
    // together with it.
    if (extended) {
        switch (code) {
        case PTZ_EXT_ADD_PRESET: command = 17; break;
        case PTZ_EXT_DELETE_PRESET: command = 18; break;
        case PTZ_EXT_ADD_CRUISE_POINT: command = 26; cruiseOrder = true; break;
        case PTZ_EXT_DELETE_CRUISE_POINT: command = 27; cruiseOrder = true; break;
        case PTZ_EXT_CLEAR_CRUISE: command = 30; cruiseOrder = true; break;
        default: return false;  // 3 and 4 leave the answer buffer untouched
        }
    } else {
        switch (code) {
        case PTZ_CODE_UP: command = 0; break;
        case PTZ_CODE_DOWN: command = 1; break;
        case PTZ_CODE_LEFT: command = 2; break;
        case PTZ_CODE_RIGHT: command = 3; break;
        case PTZ_CODE_ZOOM_A: command = 9; break;
        case PTZ_CODE_ZOOM_B: command = 8; break;
        case PTZ_CODE_FOCUS_A: command = 11; break;
        case PTZ_CODE_FOCUS_B: command = 10; break;
        case PTZ_CODE_IRIS_A: command = 12; break;
        case PTZ_CODE_IRIS_B: command = 13; break;
        case PTZ_CODE_GOTO_PRESET: command = 19; break;
        // One contract code covers both directions of a cruise: a nonzero stop sends 29, and zero
        // sends 28.
        case PTZ_CODE_CRUISE: command = p.stop != 0 ? 29 : 28; cruiseOrder = true; break;
        case PTZ_CODE_LEFT_UP: command = 4; break;
        case PTZ_CODE_RIGHT_UP: command = 6; break;
        case PTZ_CODE_LEFT_DOWN: command = 5; break;
        case PTZ_CODE_RIGHT_DOWN: command = 7; break;
        case PTZ_CODE_PAN_CRUISE_START: command = 20; break;
        case PTZ_CODE_PAN_CRUISE_STOP: command = 21; break;
        case PTZ_CODE_SCAN_LEFT_BORDER: command = 22; break;
        case PTZ_CODE_SCAN_RIGHT_BORDER: command = 23; break;
        case PTZ_CODE_LINE_SCAN_START: command = 24; break;
        case PTZ_CODE_LINE_SCAN_STOP: command = 25; break;
        default: return false;
        }
    }
    // A preset call with param1 = 0 and param2 = 5 sends 5 first and 0 second. A cruise command
    // with param1 = 1 and param2 = 5 keeps that order and sends 1, then 5.
    const int32_t first = cruiseOrder ? p.param1 : p.param2;
    const int32_t second = cruiseOrder ? p.param2 : p.param1;
    return Korvanet_PtzControl(loginHandle, channel, command, first, second, p.param3, p.stop);
}

// Gives the device this host's current local time, so the host's clock and time zone decide what
// the device shows.
bool CSdkAdapter::SynDeviceTime(int32_t loginHandle)
{
    korvanet::wire::DeviceTime now = ToDeviceTime(std::time(nullptr));
    return Korvanet_SetConfig(loginHandle, korvanet::wire::kCfgDeviceTime, -1, &now, sizeof now, 2000) > 0;
}

// Returns 0 when the search was started and -1 when cond is null or the search thread did not take
// it. The result itself comes later through fn.
int32_t CSdkAdapter::QueryRecrodFile(const RECORD_QUERY_PARAM* cond, QueryCallback fn, void* user)
{
    if (cond == nullptr) {
        return -1;
    }
    RECORD_QUERY_PARAM copy;
    // The search runs after this function has returned, when the caller's condition may be gone,
    // so the task works on its own copy.
    std::memcpy(&copy, cond, sizeof copy);
    return m_search.TryStart([this, copy, fn, user] { return RunQuery(copy, fn, user); }) ? 0 : -1;
}

CSearchThread::Delivery CSdkAdapter::RunQuery(const RECORD_QUERY_PARAM& cond, QueryCallback fn, void* user)
{
    // A limit of 5000 becomes 2000 and a negative one becomes 0. A limit of 0 reports an empty
    // result without asking the device.
    const int32_t n = std::clamp(cond.limit, 0, kMaxQueryEntries);
    std::vector<uint8_t> entries(static_cast<size_t>(n) * kRecordEntrySize, 0);
    // Holds at least one record, so the receiver gets a valid pointer even when nothing was asked
    // for.
    std::vector<RECORD_FILE_INFO> results(static_cast<size_t>(std::max(n, 1)));
    std::memset(results.data(), 0, results.size() * sizeof(RECORD_FILE_INFO));
    // Stays -1 if the Korvanet call fails, so the receiver can tell a failed search from one that
    // found nothing, which reports 0.
    int32_t reported = -1;
    if (n == 0) {
        reported = 0;
    } else {
        const auto condition = MakeCondition(cond.channel, cond.recordType, cond.beginTime, cond.endTime);
        int32_t found = 0;
        if (Korvanet_FindFiles(cond.loginHandle, &condition, entries.data(),
                               static_cast<int32_t>(entries.size()), &found, 5000) > 0) {
            // The count comes from outside and is limited to what was allocated: with n = 100, a
            // reported 120 is read as 100 and a negative count as 0.
            const int32_t count = std::clamp(found, 0, n);
            for (int32_t i = 0; i < count; ++i) {
                korvanet::wire::RecordEntry entry;
                std::memcpy(&entry, entries.data() + static_cast<size_t>(i) * kRecordEntrySize, sizeof entry);
                RECORD_FILE_INFO& out = results[static_cast<size_t>(i)];
                out.channel = static_cast<uint8_t>(entry.channel & 0xFF);
                // Taken from the condition, not from the entry found, and cut to its low byte.
                out.recordType = static_cast<uint8_t>(cond.recordType & 0xFF);
                out.deviceId = cond.deviceId;
                out.picture = cond.recordType > 10 ? 1 : 0;
                static_assert(sizeof entry.fileName <= sizeof out.filePath);
                std::memcpy(out.filePath, entry.fileName, sizeof entry.fileName);
                // The copied name may fill its whole field, so the last byte is overwritten to
                // make sure the text ends.
                out.filePath[sizeof entry.fileName - 1] = '\0';
                out.beginTime = FromDeviceTime(entry.start);
                out.endTime = FromDeviceTime(entry.end);
                out.fileSize = entry.size;
            }
            reported = count;
        }
    }
    // Delivered once the search no longer counts as running: the receiver may start the next.
    return [fn, user, reported, results = std::move(results)]() mutable {
        if (fn != nullptr) {
            fn(results.data(), reported, user);
        }
    };
}

// Plays the file's time range, not the file by name, so the result is the same as calling
// PlaybackByTime with its begin and end.
int32_t CSdkAdapter::PlaybackByRecordFile(int32_t loginHandle, int32_t channel,
                                          const RECORD_FILE_INFO* file, PosCallback pos,
                                          DataCallback data, void* user)
{
    if (file == nullptr) {
        return 0;
    }
    return PlaybackByTime(loginHandle, channel, file->beginTime, file->endTime, pos, data, user);
}

int32_t CSdkAdapter::PlaybackByTime(int32_t loginHandle, int32_t channel, int32_t beginTime,
                                    int32_t endTime, PosCallback pos, DataCallback data, void* user)
{
    // Record type 0 goes into the condition whatever type the file had. The casts below change
    // just the pointer types, so the contract's callbacks must keep the parameters Korvanet calls
    // them with.
    const auto condition = MakeCondition(channel, 0, beginTime, endTime);
    return Korvanet_PlayBackByTime(loginHandle, &condition,
                                   reinterpret_cast<Korvanet_PlayDataCallback>(data), user,
                                   reinterpret_cast<Korvanet_PosCallback>(pos), 0);
}

// Rebuilds the Korvanet entry from a record that RunQuery delivered: channel, size, name and both
// times. Returns 0 when the file or the save path is null.
int32_t CSdkAdapter::DownLoadByRecordFile(int32_t loginHandle, int32_t, const RECORD_FILE_INFO* file,
                                          const char* savePath, PosCallback pos, void* user)
{
    if (file == nullptr || savePath == nullptr) {
        return 0;
    }
    korvanet::wire::RecordEntry entry{};
    entry.channel = file->channel;
    entry.size = file->fileSize;
    // A device name longer than the entry's field cannot name the file: refuse it rather than
    // ask for a different file.
    const size_t nameLength = strnlen(file->filePath, sizeof file->filePath);
    // A name that exactly fills the field is refused as well, because no room would be left for
    // its terminator. The entry starts zeroed, so a shorter name ends in a zero byte.
    if (nameLength >= sizeof entry.fileName) {
        return 0;
    }
    std::memcpy(entry.fileName, file->filePath, nameLength);
    entry.start = ToDeviceTime(file->beginTime);
    entry.end = ToDeviceTime(file->endTime);
    return Korvanet_GetFile(loginHandle, &entry, savePath, reinterpret_cast<Korvanet_PosCallback>(pos), user);
}

bool CSdkAdapter::PlaybackControl(int32_t playHandle, int32_t cmd, int32_t value)
{
    // Command 1 is sent as 3, and any other command as 4.
    return Korvanet_PlayBackControl(playHandle, cmd == 1 ? 3 : 4, value);
}

bool CSdkAdapter::PausePlayback(int32_t playHandle, bool pause)
{
    return Korvanet_PlayBackControl(playHandle, pause ? 0 : 1, 0);
}

bool CSdkAdapter::StopPlayback(int32_t playHandle)
{
    return Korvanet_StopPlayBack(playHandle);
}

bool CSdkAdapter::StopDownLoad(int32_t downloadHandle)
{
    return Korvanet_StopGetFile(downloadHandle);
}

// A caller gives one position and marks the other with -1: (30, -1) seeks to 30 and (-1, 90) to
// 90. Two real positions, such as (10, 20), are refused.
bool CSdkAdapter::SeekPlayBack(int32_t playHandle, int32_t positionA, int32_t positionB)
{
    if (positionB == -1) {
        return Korvanet_PlayBackControl(playHandle, 2, positionA);
    }
    if (positionA == -1) {
        return Korvanet_PlayBackControl(playHandle, 2, positionB);
    }
    return false;
}

// The array must have room for QARN_SEARCH_DEVICE_MAX entries, since count is written but not
// read. The caller's wait time is ignored in favour of a fixed 3000. On failure neither output is
// changed.
bool CSdkAdapter::SearchDevice(SEARCH_DEVICE_INFO* out, int32_t* count, int32_t)
{
    if (out == nullptr || count == nullptr) {
        return false;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(QARN_SEARCH_DEVICE_MAX) * kDiscoveryEntrySize, 0);
    int32_t bytes = 0;
    if (!Korvanet_SearchDevice(buffer.data(), static_cast<int32_t>(buffer.size()), &bytes, 3000)
        || bytes <= 0) {
        return false;
    }
    // The division drops an incomplete last entry: 700 bytes hold two whole entries of 312.
    const int32_t found = std::min(bytes / kDiscoveryEntrySize, QARN_SEARCH_DEVICE_MAX);
    for (int32_t i = 0; i < found; ++i) {
        const uint8_t* entry = buffer.data() + static_cast<size_t>(i) * kDiscoveryEntrySize;
        SEARCH_DEVICE_INFO& info = out[i];
        in_addr address;
        // The four bytes are copied as they lie, because s_addr and inet_ntop both work in network
        // order. Reading them as a number and converting would reverse the address on a
        // little-endian host.
        std::memcpy(&address.s_addr, entry + 64, sizeof address.s_addr);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address, text, sizeof text);
        std::memset(info.ip, 0, sizeof info.ip);
        std::memset(info.ip2, 0, sizeof info.ip2);
        std::memcpy(info.ip, text, std::strlen(text));
        std::memcpy(info.ip2, text, std::strlen(text));
        std::memset(info.mac, 0, sizeof info.mac);
        std::memcpy(info.mac, entry + 109, 32);
        info.port = ReadInt(entry, 80);
        info.sdkType = m_sdkType;
        switch (ReadInt(entry, 304)) {
        case 0: info.deviceType = 1; break;
        case 1: info.deviceType = 3; break;
        case 2: info.deviceType = 2; break;
        case 3: info.deviceType = 4; break;
        case 4: info.deviceType = 6; break;
        case 5: info.deviceType = 7; break;
        default: break;  // left as the caller had it
        }
    }
    *count = found;
    return true;
}

// Waits until a delivery in progress has ended. It must not be called from inside either callback,
// because that thread already holds the guard and std::mutex cannot be locked twice. The kind
// decides which signature fn must have, and other kinds are ignored.
void CSdkAdapter::SetMessageCallback(int32_t kind, void* fn, void* user)
{
    std::lock_guard lock(m_deliveryGuard);
    if (kind == CALLBACK_DEV_MESSAGE) {
        m_messageUser = user;
        m_messageCallback = reinterpret_cast<DevMessageCallback>(fn);
    } else if (kind == CALLBACK_DISCONNECT) {
        m_disconnectUser = user;
        m_disconnectCallback = reinterpret_cast<DisconnectCallback>(fn);
    }
}

int32_t CSdkAdapter::MessageTrampoline(int32_t loginHandle, const char* record, int32_t length,
                                       void* user)
{
    static_cast<CSdkAdapter*>(user)->OnMessage(loginHandle, record, length);
    return 1;
}

// Turns one device message into the full state array of its alarm type. The delivery guard is held
// to the end, so messages and disconnections reach the engine one at a time.
void CSdkAdapter::OnMessage(int32_t loginHandle, const char* record, int32_t length)
{
    std::lock_guard delivery(m_deliveryGuard);
    DevMessageCallback fn = m_messageCallback;
    void* user = m_messageUser;
    // Nine bytes are the least that can be read: the channel in 0 to 3, the kind in 4 to 7 and the
    // state in byte 8.
    if (fn == nullptr || record == nullptr || length < 9) {
        return;
    }
    int32_t channel;
    int32_t kind;
    std::memcpy(&channel, record, sizeof channel);
    std::memcpy(&kind, record + 4, sizeof kind);
    const uint8_t state = static_cast<uint8_t>(record[8]);
    // The 192 state bytes are divided by alarm type into spans of 32, one byte per channel. A kind
    // 5 message for channel 3 changes byte 64 + 3 = 67.
    int offset;
    int32_t msgType;
    switch (kind) {
    case 1:
    case 2: offset = 32; msgType = ALARM_MSG_INPUT; break;
    case 4: offset = 0; msgType = ALARM_MSG_MOTION; break;
    case 6: offset = 96; msgType = ALARM_MSG_VIDEO_BLIND; break;
    case 5: offset = 64; msgType = ALARM_MSG_VIDEO_LOSS; break;
    default: return;
    }
    // The channel indexes a 32-byte array: a message for any other channel is dropped.
    if (channel < 0 || channel >= QARN_CHANNEL_STATE_SIZE) {
        return;
    }
    char states[QARN_CHANNEL_STATE_SIZE];
    {
        std::lock_guard lock(m_alarmGuard);
        auto found = m_alarmStates.find(loginHandle);
        // The first message of a login starts from an all-zero state, so channels not heard of yet
        // are reported as 0.
        AlarmState alarm = found != m_alarmStates.end() ? found->second : AlarmState{};
        alarm[static_cast<size_t>(offset + channel)] = state;
        m_alarmStates[loginHandle] = alarm;
        // The span is copied out so that the alarm guard can be released before the engine is
        // called. The receiver gets all 32 channels, not just the one that changed.
        std::memcpy(states, alarm.data() + offset, sizeof states);
    }
    fn(loginHandle, msgType, states, QARN_CHANNEL_STATE_SIZE, user);
}

void CSdkAdapter::DisconnectTrampoline(int32_t loginHandle, intptr_t value1, intptr_t value2,
                                       void* user)
{
    static_cast<CSdkAdapter*>(user)->OnDisconnect(loginHandle, value1, value2);
}

void CSdkAdapter::OnDisconnect(int32_t loginHandle, intptr_t value1, intptr_t value2)
{
    std::lock_guard delivery(m_deliveryGuard);
    DisconnectCallback fn = m_disconnectCallback;
    void* user = m_disconnectUser;
    if (fn != nullptr) {
        fn(loginHandle, value1, value2, user);
    }
}
