/*
 * Turns the contract's calls into Dravonet calls on one shared object, converting handles, times,
 * record entries and results between the two sides. A live, playback or file download start
 * creates a CStreamSession, whose raw pointer the vendor gives back to DataHandler and
 * ProgressHandler, while m_sessions owns it under the vendor's handle until a stop takes it out.
 * Record queries run on m_search, and alarms and disconnects arrive in static handlers that
 * forward them to callbacks guarded by their own locks. InitSDK comes first because it installs
 * those handlers, and a login supplies the handle the device calls need.
 */
#include "adapters/brennsdk/CSdkAdapter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/dravonet/dravonet.h"
#include "platform/dravonet/wire/DravonetWire.h"

using dravonet::wire::ChannelConfigEntry;
using dravonet::wire::DeviceFacts;
using dravonet::wire::NetParams;
using dravonet::wire::RecordFile;
using dravonet::wire::SearchEntry;
using dravonet::wire::TalkEncoding;
using dravonet::wire::TalkFormatAnswer;
using dravonet::wire::TimeFields;

namespace {

// Owned here and reached through Instance; null before the first use and again after
// DeleteInstance.
CSdkAdapter* g_instance = nullptr;

constexpr int32_t kVendorWaitMs = 1000;
constexpr int32_t kQueryWaitMs = 4000;
constexpr int32_t kSearchWaitMs = 3000;
// Capacity of the buffer offered to the vendor's search; the number handed on is further limited
// by QARN_SEARCH_DEVICE_MAX.
constexpr int kSearchEntries = 100;
constexpr int32_t kTalkEncodeType = 2;

// DEVICE_TYPE of the contract.
constexpr int32_t DEVICE_TYPE_DVR = 1;
constexpr int32_t DEVICE_TYPE_IPC = 2;
constexpr int32_t DEVICE_TYPE_DECODER = 3;
constexpr int32_t DEVICE_TYPE_HVR = 4;

TimeFields FieldsOf(int64_t when)
{
    return dravonet::wire::ToTimeFields(static_cast<std::time_t>(when));
}

// The vendor's record file for a contract entry.
RecordFile RecordFileOf(const RECORD_FILE_INFO& file)
{
    // Zeroed first: the name copy leaves the last byte alone, so this is what terminates a name
    // that fills the field.
    RecordFile record{};
    record.channel = file.channel;
    std::memcpy(record.name, file.filePath, sizeof record.name - 1);  // 127 characters and a zero
    record.sizeKb = static_cast<uint32_t>(file.fileSize);
    record.start = FieldsOf(file.beginTime);
    record.end = FieldsOf(file.endTime);
    // The reverse of RunQuery, which turns vendor type 4 into the picture flag; an entry found as
    // a picture is asked for as one again.
    record.fileType = file.picture != 0 ? 4 : 0;
    return record;
}

// Copies text between fixed fields and always terminates it. The source need not hold a zero: the
// scan stops at fromSize, or one short of toSize. With toSize 17 and a longer source, at most 16
// characters are copied and the zero lands in to[16]. toSize must be at least 1, since toSize - 1
// is unsigned and would wrap.
void CopyField(char* to, size_t toSize, const char* from, size_t fromSize)
{
    const size_t length = strnlen(from, std::min(fromSize, toSize - 1));
    std::memcpy(to, from, length);
    to[length] = '\0';
}

}  // namespace

CSdkAdapter* CSdkAdapter::Instance()
{
    // Created without a lock: the engine's first call (Qarn_InitSDK at load time) comes before
    // any other thread uses the library.
    if (g_instance == nullptr) {
        g_instance = new CSdkAdapter();
    }
    return g_instance;
}

void CSdkAdapter::DeleteInstance()
{
    // The destructor stops the streams and waits for a running query, so this can block. Clearing
    // the pointer lets a later Instance build a fresh object.
    delete g_instance;
    g_instance = nullptr;
}

CSdkAdapter::~CSdkAdapter()
{
    // A running query works on this object, so it has to finish before any member is taken apart.
    m_search.Wait();
    // Declared outside the locked block so that the sessions outlive the stop loop and are freed
    // only when the destructor's body ends. The swap empties the map under the lock, and the
    // vendor's blocking stops then run without it.
    std::map<int32_t, std::unique_ptr<CStreamSession>> sessions;
    {
        std::lock_guard lock(m_mutex);
        sessions.swap(m_sessions);
    }
    // A stream still open would call into its session: the vendor stops it first.
    for (const auto& entry : sessions) {
        Dravonet_StopRealPlay(entry.first);
    }
}

// Searches the model text for markers in a fixed order, so a text with several takes the first
// rule: "HVR-IP" gives DEVICE_TYPE_IPC, not DEVICE_TYPE_HVR. A null model or one without a marker
// falls back to DEVICE_TYPE_DVR, as does "ip" in lower case.
int32_t CSdkAdapter::DeviceTypeOfModel(const char* model)
{
    if (model == nullptr) {
        return DEVICE_TYPE_DVR;
    }
    auto has = [model](const char* text) { return std::strstr(model, text) != nullptr; };
    if (has("IP")) {
        return DEVICE_TYPE_IPC;
    }
    if (has("MIX") || has("HVR")) {
        return DEVICE_TYPE_HVR;
    }
    if (has("NVS") || has("NVR")) {
        return DEVICE_TYPE_DECODER;
    }
    return DEVICE_TYPE_DVR;
}

// The vendor's numbers skip 1, so stream 1 becomes kind 2 and stream 4 becomes kind 5. Adding one
// to every value would break stream 0, which stays 0.
int32_t CSdkAdapter::StreamKind(int32_t streamType)
{
    switch (streamType) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    case 4: return 5;
    default: return -1;
    }
}

// Two separate ranges pass, both inclusive: 14 and 39 are accepted, 15 and 38 are not. SendPtzCtrl
// applies this to the extended family as well, after its own filter.
bool CSdkAdapter::PtzCodeAccepted(int32_t code)
{
    return (code >= 0 && code <= 14) || (code >= 39 && code <= 48);
}

int32_t CSdkAdapter::AlarmKindOfMessage(int32_t command)
{
    using namespace dravonet::wire;
    switch (command) {
    case kMsgAlarmInput: return ALARM_MSG_INPUT;
    case kMsgMotion: return ALARM_MSG_MOTION;
    case kMsgVideoBlind: return ALARM_MSG_VIDEO_BLIND;
    case kMsgVideoLoss: return ALARM_MSG_VIDEO_LOSS;
    case kMsgDiskFull: return ALARM_MSG_DISK_FULL;
    case kMsgDiskError: return ALARM_MSG_DISK_ERROR;
    default: return -1;
    }
}

bool CSdkAdapter::InitSDK(int32_t)
{
    const int32_t started = Dravonet_Init(&CSdkAdapter::DisconnectHandler, this);
    // Handlers and network parameters are set only on a positive result. A negative one still
    // returns true below but leaves both as they were; only 0 counts as failure.
    if (started > 0) {
        Dravonet_SetMessageHandler(&CSdkAdapter::MessageHandler, this);
        const NetParams params{5000, 1000, 1, 0, 3000, 0, 1000, {}};
        Dravonet_SetNetParams(&params);
    }
    return started != 0;
}

void CSdkAdapter::UnInitSDK()
{
    Dravonet_Cleanup();
}

int32_t CSdkAdapter::LoginDevice(const char* address, int32_t port, const char* user,
                                 const char* password, LOGIN_RESULT_INFO* info)
{
    // The vendor fills this struct through a byte pointer, so its layout has to match the vendor's
    // answer exactly.
    DeviceFacts facts{};
    int32_t error = 0;
    const int32_t handle = Dravonet_Login(address, static_cast<uint16_t>(port), user, password,
                                          reinterpret_cast<uint8_t*>(&facts), &error);
    if (handle == 0) {
        return 0;
    }
    // The caller may pass no info. When it does, the counts are written only after a successful
    // login, so a failed one leaves its struct untouched.
    if (info != nullptr) {
        info->channelCount = facts.channels;
        info->alarmInCount = facts.alarmInputs;
        info->alarmOutCount = facts.alarmOutputs;
    }
    // Alarm messages reach MessageHandler by way of this listening, which Logout ends again before
    // it gives up the handle.
    Dravonet_StartListen(handle);
    return handle;
}

bool CSdkAdapter::Logout(int32_t loginHandle)
{
    Dravonet_StopListen(loginHandle);
    return Dravonet_Logout(loginHandle) != 0;
}

void CSdkAdapter::AddSession(int32_t handle, std::unique_ptr<CStreamSession> session)
{
    session->SetHandle(handle);
    // Declared before the lock so that it is destroyed after the lock is released. Destroying a
    // session waits for its watchdog and closes its file, which must not happen while other
    // threads need the map.
    std::unique_ptr<CStreamSession> replaced;
    std::lock_guard lock(m_mutex);
    replaced = std::move(m_sessions[handle]);
    m_sessions[handle] = std::move(session);
}

// Moves ownership to the caller, so a dropped result destroys the session outside the lock. An
// unknown handle, or a second take of the same one, gives null.
std::unique_ptr<CStreamSession> CSdkAdapter::TakeSession(int32_t handle)
{
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.find(handle);
    if (it == m_sessions.end()) {
        return nullptr;
    }
    auto session = std::move(it->second);
    m_sessions.erase(it);
    return session;
}

int32_t CSdkAdapter::StartRealPlay(int32_t loginHandle, int32_t channel, int32_t streamType,
                                   int32_t window, RealDataCallback fn, void* user)
{
    const int32_t kind = StreamKind(streamType);
    if (kind < 0) {
        return 0;  // an unknown stream value is not opened as some other channel
    }
    const int32_t handle = Dravonet_RealPlay(loginHandle, channel, window, kind);
    if (handle <= 0) {
        return 0;
    }
    auto session = std::make_unique<CStreamSession>();
    session->SetCallbacks(fn, nullptr, user);
    // The raw pointer stays valid after the move into the map, because moving a unique_ptr does
    // not move the session. The vendor gets this pointer as its user value.
    CStreamSession* target = session.get();
    // Stored before the data handler is set, so the session already has its owner and its handle
    // when the first block arrives.
    AddSession(handle, std::move(session));
    if (Dravonet_SetRealDataHandler(handle, &CSdkAdapter::DataHandler, target) == 0) {
        // The stream is stopped before its session is freed, the same order as in every other
        // stop.
        Dravonet_StopRealPlay(handle);
        TakeSession(handle);
        return 0;
    }
    return handle;
}

bool CSdkAdapter::StopRealPlay(int32_t realHandle)
{
    const int32_t result = Dravonet_StopRealPlay(realHandle);
    // A refused stop keeps the session: the stream may still be delivering into it, and the caller
    // can try again with the same handle.
    if (result != 0) {
        TakeSession(realHandle);
    }
    return result != 0;
}

int32_t CSdkAdapter::StartTalk(int32_t loginHandle, const void* format, TalkDataCallback fn, void* user)
{
    if (format == nullptr) {
        return 0;
    }
    // Copied out byte by byte because the caller passes an untyped pointer, which need not be
    // aligned for this struct.
    TALK_FORMAT_INFO entry;
    std::memcpy(&entry, format, sizeof entry);
    TalkEncoding encoding{};
    encoding.format = entry.format;
    encoding.bitsPerSample = entry.bitsPerSample;
    encoding.sampleRate = entry.sampleRate;
    // The encoding belongs to the login, not to the talk, so it has to be in place before the talk
    // is opened.
    Dravonet_SetTalkEncode(loginHandle, kTalkEncodeType, &encoding);
    return Dravonet_StartTalk(loginHandle, fn, user);
}

bool CSdkAdapter::StopTalk(int32_t talkHandle)
{
    return Dravonet_StopTalk(talkHandle) != 0;
}

int32_t CSdkAdapter::SendTalkData(int32_t talkHandle, const char* data, int32_t length)
{
    return Dravonet_SendTalk(talkHandle, data, length);
}

// Handles two commands and returns false for others. Each answer is converted in a local struct
// and copied out in one piece at the end, so a failed request leaves the caller's buffer as it
// was. The buffer must have room for the whole list struct of its command, and it needs no
// particular alignment.
bool CSdkAdapter::GetDevConfig(int32_t loginHandle, int32_t cmd, int32_t channel, void* buffer)
{
    if (buffer == nullptr) {
        return false;
    }
    int32_t returned = 0;
    if (cmd == DEV_CONFIG_CHANNEL_NAME) {
        std::vector<ChannelConfigEntry> answer(dravonet::wire::kChannelConfigEntries);
        const auto size = static_cast<int32_t>(answer.size() * sizeof(ChannelConfigEntry));
        if (Dravonet_GetConfig(loginHandle, 1, channel, answer.data(), size, &returned, kVendorWaitMs) == 0) {
            return false;
        }
        CHANNEL_NAME_LIST list{};
        for (int j = 0; j < QARN_MAX_CHANNELS; ++j) {
            // Entries are numbered by position from 0, and all QARN_MAX_CHANNELS of them are
            // filled, however many channels the device has.
            list.channels[j].channel = j;
            std::memcpy(list.channels[j].name, answer[j].name, sizeof list.channels[j].name);
        }
        std::memcpy(buffer, &list, sizeof list);
        return true;
    }
    if (cmd == DEV_CONFIG_TALK_FORMAT) {
        auto answer = std::make_unique<TalkFormatAnswer>();
        *answer = TalkFormatAnswer{};
        if (Dravonet_QueryState(loginHandle, 2, answer.get(), sizeof *answer, &returned, kVendorWaitMs) == 0) {
            return false;
        }
        TALK_FORMAT_LIST list{};
        // The count comes from the device and drives the loop below, so it is bounded first. A
        // negative count becomes 0, which gives an empty list and still returns true.
        list.count = std::clamp(answer->count, 0, dravonet::wire::kTalkFormatEntries);
        for (int i = 0; i < list.count; ++i) {
            list.formats[i].format = answer->entries[i].format;
            list.formats[i].bitsPerSample = answer->entries[i].bitsPerSample;
            list.formats[i].sampleRate = answer->entries[i].sampleRate;
        }
        std::memcpy(buffer, &list, sizeof list);
        return true;
    }
    return false;
}

bool CSdkAdapter::SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t code,
                              const PTZ_PARAM* param, int32_t extended)
{
    // Of preset and cruise management (the extended family) the vendor carries setting and
    // clearing a preset, under the same numbers (11, 12). The rest must never reach the camera:
    // the vendor reads their numbers as movements or runs (3 right, 4 zoom, 13 cruise).
    if (extended == 1 && code != PTZ_EXT_ADD_PRESET && code != PTZ_EXT_DELETE_PRESET) {
        return false;
    }
    if (!PtzCodeAccepted(code)) {
        return false;
    }
    // A missing param means all values zero. The vendor takes param2 ahead of param1, so the order
    // in the call below is deliberate and must not be straightened.
    const PTZ_PARAM values = param != nullptr ? *param : PTZ_PARAM{};
    return Dravonet_PtzControl(loginHandle, channel, code, values.param2, values.param1,
                               values.param3, values.stop) != 0;
}

int32_t CSdkAdapter::QueryRecrodFile(const RECORD_QUERY_PARAM* cond, QueryCallback fn, void* user)
{
    if (cond == nullptr) {
        return -1;
    }
    // The query runs after this call has returned, when the caller's condition may be gone, so the
    // thread gets its own copy. The user pointer is passed on as it is and must stay valid until
    // the delivery.
    RECORD_QUERY_PARAM copy;
    std::memcpy(&copy, cond, sizeof copy);
    // 0 means only that the query was started; its outcome comes through the callback. -1 means
    // that nothing was started, for instance while an earlier query is still running, and then the
    // callback is not called.
    return m_search.TryStart([this, copy, fn, user] { return RunQuery(copy, fn, user); }) ? 0 : -1;
}

// Runs on the search thread: asks the vendor, converts the entries and returns a closure that
// calls the receiver. The callback gets a count of 0 or more on success and -1 when the vendor's
// query fails.
CSearchThread::Delivery CSdkAdapter::RunQuery(const RECORD_QUERY_PARAM& cond, QueryCallback callback, void* user)
{
    if (callback == nullptr) {
        return {};
    }
    // The engine asks for at most a few thousand entries; a larger limit is capped, not trusted.
    const int32_t limit = std::clamp(cond.limit, 0, 4000);
    // Both arrays have exactly limit entries, so the byte size given to the vendor and the clamp
    // on count rest on the same number.
    std::vector<RecordFile> vendor(static_cast<size_t>(limit));
    std::vector<RECORD_FILE_INFO> items(static_cast<size_t>(limit));
    // The condition's times are unsigned on the wire of the engine.
    const TimeFields begin = FieldsOf(static_cast<uint32_t>(cond.beginTime));
    // Without the unsigned step a time past January 2038 would turn negative: stored bits
    // 0x80000000 would be read as -2147483648, a date in 1901, instead of 2147483648.
    const TimeFields end = FieldsOf(static_cast<uint32_t>(cond.endTime));
    int32_t count = 0;
    const int32_t result = Dravonet_QueryRecordFile(
        cond.loginHandle, cond.channel, cond.recordType, &begin, &end, nullptr, vendor.data(),
        limit * static_cast<int32_t>(sizeof(RecordFile)), &count, kQueryWaitMs, 0);
    if (result > 0) {
        // The vendor's count is bounded by what was allocated before it is used as an index.
        count = std::clamp(count, 0, limit);
        for (int32_t i = 0; i < count; ++i) {
            const RecordFile& from = vendor[static_cast<size_t>(i)];
            RECORD_FILE_INFO& to = items[static_cast<size_t>(i)];
            to.deviceId = cond.deviceId;
            to.channel = static_cast<uint8_t>(from.channel);
            // Types 0 to 2 keep their number, 3 becomes 4, and 4 becomes a picture with record
            // type 0. An unknown type leaves the zeros of the fresh entry.
            switch (from.fileType) {
            case 0: to.recordType = 0; break;
            case 1: to.recordType = 1; break;
            case 2: to.recordType = 2; break;
            case 3: to.recordType = 4; break;
            case 4: to.picture = 1; to.recordType = 0; break;
            default: break;
            }
            CopyField(to.filePath, sizeof to.filePath, from.name, sizeof from.name);
            to.beginTime = static_cast<int32_t>(dravonet::wire::FromTimeFields(from.start));
            to.endTime = static_cast<int32_t>(dravonet::wire::FromTimeFields(from.end));
            to.fileSize = static_cast<int32_t>(from.sizeKb);
        }
    } else {
        count = -1;
    }
    // Delivered once the query no longer counts as running: the receiver may start the next.
    return [callback, user, count, items = std::move(items)]() mutable { callback(items.data(), count, user); };
}

int32_t CSdkAdapter::PlaybackByRecordFile(int32_t loginHandle, const RECORD_FILE_INFO* file,
                                          PosCallback pos, DataCallback data, void* user)
{
    if (file == nullptr) {
        return 0;
    }
    const RecordFile record = RecordFileOf(*file);
    auto session = std::make_unique<CStreamSession>();
    session->SetCallbacks(data, pos, user);
    // The vendor hands its blocks to the session itself, so the session needs no lookup and the
    // adapter's lock is never held across the network wait of the start.
    const int32_t handle = Dravonet_PlayBackByFile(loginHandle, &record, 0, &CSdkAdapter::ProgressHandler,
                                                   session.get(), &CSdkAdapter::DataHandler, session.get());
    if (handle == 0) {
        return 0;  // the vendor calls nothing more of a start it failed
    }
    // Blocks may already have reached the session before this line. That works because the
    // handlers use the session pointer and not the map.
    AddSession(handle, std::move(session));
    return handle;
}

// A picture goes straight to the vendor with the caller's own callback and gets no session. A
// recording is downloaded as a playback whose session has no data callback and writes to a file
// instead.
int32_t CSdkAdapter::DownLoadByRecordFile(int32_t loginHandle, const RECORD_FILE_INFO* file,
                                          const char* savePath, PosCallback pos, void* user)
{
    if (file == nullptr || savePath == nullptr) {
        return 0;
    }
    const RecordFile record = RecordFileOf(*file);
    if (file->picture != 0) {
        return Dravonet_DownloadPicture(loginHandle, &record, savePath, pos, user);
    }
    auto session = std::make_unique<CStreamSession>();
    session->SetCallbacks(static_cast<DataCallback>(nullptr), pos, user);
    // A download that cannot keep anything fails before the device is asked for data.
    if (!session->StartFile(savePath)) {
        return 0;
    }
    // Gives the session a total before the first block, since it caps its byte count at the total
    // and would otherwise stay at 0. The size is in KB: 2048 becomes 2097152 bytes. The product is
    // unsigned because 3000000 KB exceeds a signed 32-bit value; the session turns it back to
    // unsigned, so the bits survive.
    session->SetTotal(0, static_cast<int32_t>(static_cast<uint32_t>(file->fileSize) * 1024u), 0);
    const int32_t handle = Dravonet_PlayBackByFile(loginHandle, &record, 0, &CSdkAdapter::ProgressHandler,
                                                   session.get(), &CSdkAdapter::DataHandler, session.get());
    if (handle == 0) {
        // Closes the file and ends the watchdog first, so that the empty file is no longer in use
        // when it is removed.
        session->StopFile();
        std::remove(savePath);
        return 0;
    }
    AddSession(handle, std::move(session));
    return handle;
}

int32_t CSdkAdapter::PlaybackByTime(int32_t loginHandle, int32_t channel, int32_t beginTime,
                                    int32_t endTime, PosCallback pos, DataCallback data, void* user)
{
    const TimeFields begin = FieldsOf(beginTime);
    const TimeFields end = FieldsOf(endTime);
    // Same order as in PlaybackByRecordFile: the callbacks are set before the start, since data
    // may come before the start returns, and a failed start frees the session here.
    auto session = std::make_unique<CStreamSession>();
    session->SetCallbacks(data, pos, user);
    const int32_t handle = Dravonet_PlayBackByTime(loginHandle, channel, &begin, &end, 0,
                                                   &CSdkAdapter::ProgressHandler, session.get(),
                                                   &CSdkAdapter::DataHandler, session.get());
    if (handle == 0) {
        return 0;
    }
    AddSession(handle, std::move(session));
    return handle;
}

bool CSdkAdapter::PlaybackControl(int32_t)
{
    // Speed control is not carried by this vendor: nothing was done.
    return false;
}

bool CSdkAdapter::PausePlayback(int32_t playHandle, bool pause)
{
    return Dravonet_PausePlayBack(playHandle, pause ? 1 : 0) != 0;
}

bool CSdkAdapter::StopPlayback(int32_t playHandle)
{
    // 0 is what a failed start returns, so it names no stream and does not reach the vendor.
    if (playHandle == 0) {
        return false;
    }
    const bool stopped = Dravonet_StopPlayBack(playHandle) != 0;
    TakeSession(playHandle);
    return stopped;
}

bool CSdkAdapter::StopDownLoad(int32_t downloadHandle)
{
    if (downloadHandle == 0) {
        return false;
    }
    const bool stopped = Dravonet_StopPlayBack(downloadHandle) != 0;
    // Only after the vendor's stop has returned may the file be closed, because until then the
    // data thread could be writing to it. A picture download has no session, so nothing is taken
    // for it.
    if (auto session = TakeSession(downloadHandle)) {
        session->StopFile();
    }
    return stopped;
}

bool CSdkAdapter::SeekPlayBack(int32_t playHandle, int32_t positionA, int32_t positionB)
{
    return Dravonet_SeekPlayBack(playHandle, static_cast<uint32_t>(positionA),
                                 static_cast<uint32_t>(positionB)) != 0;
}

bool CSdkAdapter::SearchDevice(SEARCH_DEVICE_INFO* out, int32_t* count)
{
    if (out == nullptr || count == nullptr) {
        return false;
    }
    std::vector<SearchEntry> entries(kSearchEntries);
    const auto size = static_cast<int32_t>(entries.size() * sizeof(SearchEntry));
    int32_t returned = 0;
    if (Dravonet_SearchDevice(entries.data(), size, &returned, kSearchWaitMs) == 0 || returned <= 0) {
        return false;
    }
    // The vendor returns bytes, not entries, so a partial entry at the end is dropped by the
    // division. The caller's array must hold QARN_SEARCH_DEVICE_MAX entries, because no size is
    // passed in.
    const int32_t found = std::min<int32_t>(returned / static_cast<int32_t>(sizeof(SearchEntry)),
                                            QARN_SEARCH_DEVICE_MAX);
    for (int32_t i = 0; i < found; ++i) {
        const SearchEntry& from = entries[static_cast<size_t>(i)];
        SEARCH_DEVICE_INFO& to = out[i];
        to = SEARCH_DEVICE_INFO{};
        CopyField(to.ip, 17, from.address, sizeof from.address);
        CopyField(to.ip2, 17, from.address, sizeof from.address);
        to.port = from.port;
        CopyField(to.mac, sizeof to.mac, from.mac, sizeof from.mac);
        // One byte longer than the vendor's field and zeroed, since the field may be filled to its
        // end and the text search needs a terminator.
        char model[sizeof from.model + 1] = {};
        std::memcpy(model, from.model, sizeof from.model);
        to.deviceType = DeviceTypeOfModel(model);
        to.sdkType = m_searchFactoryNumber;
    }
    *count = found;
    return found > 0;
}

// Each kind is delivered under its own lock, which setting that kind takes too: once the set
// returns, a delivery of the old callback has finished and none starts again, so the caller may
// free what the old user value points to.
void CSdkAdapter::SetMessageCallback(int32_t kind, void* fn, void* user)
{
    // The two kinds have separate locks, so a slow alarm receiver does not hold up a disconnect. A
    // receiver must not set its own kind from inside its callback: the lock is already held by
    // that thread and is not recursive. Other kinds are ignored.
    if (kind == CALLBACK_DEV_MESSAGE) {
        std::lock_guard lock(m_messageDelivery);
        m_messageUser = user;
        m_messageCallback = reinterpret_cast<DevMessageCallback>(fn);
    } else if (kind == CALLBACK_DISCONNECT) {
        std::lock_guard lock(m_disconnectDelivery);
        m_disconnectUser = user;
        m_disconnectCallback = reinterpret_cast<DisconnectCallback>(fn);
    }
}

void CSdkAdapter::DisconnectHandler(int32_t loginHandle, char* address, int32_t port, void* user)
{
    auto* self = static_cast<CSdkAdapter*>(user);
    std::lock_guard lock(self->m_disconnectDelivery);
    if (self->m_disconnectCallback != nullptr) {
        // The address travels as an integer holding the pointer, so the receiver has to turn it
        // back into a char pointer.
        self->m_disconnectCallback(loginHandle, reinterpret_cast<intptr_t>(address), port, self->m_disconnectUser);
    }
}

int32_t CSdkAdapter::MessageHandler(int32_t command, int32_t loginHandle, char* buffer,
                                    int32_t length, char*, int32_t, void* user)
{
    auto* self = static_cast<CSdkAdapter*>(user);
    const int32_t kind = AlarmKindOfMessage(command);
    // Messages that are no alarm are dropped before the lock is taken, and are answered with 1
    // like delivered ones.
    if (kind < 0 || buffer == nullptr) {
        return 1;
    }
    // The engine reads 32 channel bytes; a shorter vendor message is padded, never overread.
    char states[QARN_CHANNEL_STATE_SIZE] = {};
    std::memcpy(states, buffer, static_cast<size_t>(std::clamp(length, 0, QARN_CHANNEL_STATE_SIZE)));
    std::lock_guard lock(self->m_messageDelivery);
    if (self->m_messageCallback != nullptr) {
        self->m_messageCallback(loginHandle, kind, states, QARN_CHANNEL_STATE_SIZE, self->m_messageUser);
    }
    return 1;
}

// The vendor calls a stream's handlers only between its start and the return of its stop, and
// the adapter frees a session only after that stop: the session is alive here, and no lock of
// the adapter is needed, so no stream waits for another.
int32_t CSdkAdapter::DataHandler(int32_t handle, int32_t dataType, uint8_t* buffer, int32_t size,
                                 void* user)
{
    if (user != nullptr) {
        static_cast<CStreamSession*>(user)->InputData(handle, dataType, buffer, size);
    }
    return 1;
}

void CSdkAdapter::ProgressHandler(int32_t handle, int32_t total, int32_t done, void* user)
{
    if (user != nullptr) {
        static_cast<CStreamSession*>(user)->SetTotal(handle, total, done);
    }
}
