/*
 * Adapts the vendor's camera library to the engine's calls for login, live view, pan/tilt control
 * and device search. Handles given out are the vendor's ids plus one, so that 0 can mean failure,
 * and each call subtracts the one again. Live data arrives on vendor threads in a static handler,
 * which finds the stream's entry under the live mutex and feeds it; a loss report goes to the
 * disconnect callback instead, once per login. Searches collect their results in a shared table
 * while the caller waits, and shutting down wakes that wait.
 */
#include "adapters/yuttosdk/CSdkAdapter.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>

#include "adapters/yuttosdk/YuttoDiagnostics.h"

namespace {

std::mutex g_instanceMutex;
std::unique_ptr<CSdkAdapter> g_instance;

// The adapter whose search runs; the discovery handler has no user argument to find it by.
std::atomic<CSdkAdapter*> g_searching{nullptr};

// A count of 255 in the login answer carries no number; LoginDevice then leaves the caller's field
// as it was.
constexpr uint8_t kNotReported = 255;

// DataHandler passes the vendor's data type to the stream entry without translating it, so both
// sets of constants must agree.
static_assert(ChannelBean::kDataTypeSession == MURK_DATA_SESSION);
static_assert(ChannelBean::kDataTypeRtp == MURK_DATA_RTP);
// DataHandler takes the loss type out before it looks up the stream; a shared value would turn
// media packets into loss reports.
static_assert(MURK_DATA_LOST != MURK_DATA_SESSION && MURK_DATA_LOST != MURK_DATA_RTP);

// Offsets of the overlay settings record (configuration 23) that this adapter fills.
constexpr size_t kOverlayCount = 0;
constexpr size_t kOverlayChannel = 4;
constexpr size_t kOverlayEntries = 8;
constexpr size_t kOverlayEntrySize = 72;

// Goes through memcpy because the caller's buffer is plain bytes and need not be aligned for an
// int32_t.
void StoreInt(void* buffer, size_t offset, int32_t value)
{
    std::memcpy(static_cast<uint8_t*>(buffer) + offset, &value, sizeof(value));
}

// Copies at most `width` bytes of a vendor text and always leaves the field terminated.
void CopyText(char* field, size_t size, const char* text, size_t width)
{
    std::memset(field, 0, size);
    if (text == nullptr)
        return;
    // One byte always stays free for the terminator that memset wrote: with a width of 32, a
    // 32-byte field takes at most 31 characters and a 64-byte field takes 32. strnlen keeps the
    // read within that limit even if the text has no terminator.
    const size_t n = strnlen(text, width < size ? width : size - 1);
    std::memcpy(field, text, n);
}

}  // namespace

// Created on first use. The reference is good only until DeleteInstance, after which the next call
// builds a new adapter that needs InitSDK again.
CSdkAdapter& CSdkAdapter::Instance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance)
        g_instance = std::make_unique<CSdkAdapter>(YuttoVendorApi::Linked());
    return *g_instance;
}

void CSdkAdapter::DeleteInstance()
{
    // Declared outside the locked block so that the destructor, with its vendor cleanup, runs
    // after the mutex is released and does not hold up a thread calling Instance.
    std::unique_ptr<CSdkAdapter> doomed;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        doomed = std::move(g_instance);
    }
}

CSdkAdapter::CSdkAdapter(const YuttoVendorApi& vendor) : m_vendor(vendor) {}

CSdkAdapter::~CSdkAdapter()
{
    // The vendor library is cleaned up once: not again when UnInitSDK already did it.
    if (m_vendorStarted)
        m_vendor.cleanup();
}

bool CSdkAdapter::InitSDK(int32_t sdkType)
{
    const int32_t started = m_vendor.init();
    m_vendor.setConnectTime(2000, 1);
    m_vendor.setReconnect(30000, 1);
    m_factory = sdkType;
    m_vendorStarted = true;
    {
        std::lock_guard<std::mutex> lock(m_closeMutex);
        // Clears the mark of an earlier UnInitSDK; otherwise SearchDevice would return without
        // waiting.
        m_closed = false;
    }
    return started != 0;
}

void CSdkAdapter::UnInitSDK()
{
    {
        std::lock_guard<std::mutex> lock(m_closeMutex);
        // Set under the mutex the search waits with, so the change cannot fall between its check
        // of the flag and its going to sleep.
        m_closed = true;
    }
    m_closeChanged.notify_all();
    // Called without the live mutex, which a data handler still running may need to finish.
    m_vendor.cleanup();
    m_vendorStarted = false;
    std::lock_guard<std::mutex> lock(m_liveMutex);
    m_live.clear();  // the vendor's streams are gone, so no data handler runs any more
}

int32_t CSdkAdapter::LoginDevice(const char* address, int32_t port, const char* user, const char* password,
                                 LOGIN_RESULT_INFO* info)
{
    MURK_DEVICE_INFO facts{};
    const int32_t id = m_vendor.login(address, static_cast<uint16_t>(port), user, password, &facts);
    // The failure id -1 becomes handle 0, while the valid id 0 becomes handle 1.
    if (id == -1)
        return 0;
    if (info != nullptr) {
        info->deviceType = kDeviceTypeIpc;
        if (facts.channelCount != kNotReported)
            info->channelCount = facts.channelCount;
        if (facts.alarmInCount != kNotReported)
            info->alarmInCount = facts.alarmInCount;
        if (facts.alarmOutCount != kNotReported)
            info->alarmOutCount = facts.alarmOutCount;
    }
    return id + 1;
}

bool CSdkAdapter::Logout(int32_t loginHandle)
{
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        // Lets the loss of a later login be reported if the vendor gives out the same id again.
        m_lostLogins.erase(loginHandle);
    }
    return m_vendor.logout(loginHandle - 1) != 0;
}

int32_t CSdkAdapter::StartRealPlay(int32_t loginHandle, int32_t channel, int32_t streamType, RealDataCallback fn,
                                   void* user)
{
    MURK_CLIENT_INFO client{};
    client.channel = channel;
    client.streamFlags = (streamType >= 2 && streamType <= 4) ? MURK_STREAM_SUB : 0u;
    const int32_t id = m_vendor.realPlay(loginHandle - 1, &client, nullptr, nullptr, 0);
    // Every negative id comes back as 0, so the caller has a single failure value to test.
    if (id < 0)
        return id + 1 > 0 ? id + 1 : 0;
    const std::time_t now = std::time(nullptr);
    char when[64] = {};
    std::tm local{};
    // Fills a local structure, as the static one of localtime could be overwritten by another
    // thread.
    localtime_r(&now, &local);
    std::strftime(when, sizeof(when), "%Y-%m-%d %H:%M:%S", &local);
    yutto::DebugLine("ConnectChanel ok time is %s\n", when);
    {
        std::lock_guard<std::mutex> lock(m_liveMutex);
        auto bean = std::make_unique<ChannelBean>(id + 1);
        bean->SetCallback(fn, user);
        bean->SetLoginHandle(loginHandle);
        m_live[id + 1] = std::move(bean);  // a handle handed out again replaces its entry
    }
    // Installed only once the entry is in the map, because DataHandler discards data for a stream
    // it cannot find there.
    m_vendor.setStandardDataCallBack(id, &CSdkAdapter::DataHandler, this);
    return id + 1;
}

bool CSdkAdapter::StopRealPlay(int32_t realHandle)
{
    // The vendor joins its stream thread here, so the live mutex must not be held.
    if (m_vendor.stopRealPlay(realHandle - 1) == 0)
        return false;
    std::lock_guard<std::mutex> lock(m_liveMutex);
    m_live.erase(realHandle);
    return true;
}

size_t CSdkAdapter::LiveStreamCount()
{
    std::lock_guard<std::mutex> lock(m_liveMutex);
    return m_live.size();
}

void CSdkAdapter::DataHandler(int32_t liveId, uint32_t dataType, uint8_t* buffer, uint32_t length, void* user)
{
    auto* self = static_cast<CSdkAdapter*>(user);
    // The entry takes the length as an int, so a larger value would turn negative in the cast
    // below.
    if (self == nullptr || length > static_cast<uint32_t>(INT32_MAX))
        return;
    // Handled before the live mutex is taken: OnStreamLost locks it itself, and a std::mutex must
    // not be locked twice by one thread.
    if (dataType == MURK_DATA_LOST) {
        self->OnStreamLost(liveId + 1);
        return;
    }
    // Held through InputData so that no other thread can erase the entry while it works. Whatever
    // InputData calls on this thread must therefore not call StartRealPlay, StopRealPlay or
    // LiveStreamCount.
    std::lock_guard<std::mutex> lock(self->m_liveMutex);
    auto it = self->m_live.find(liveId + 1);
    if (it == self->m_live.end())
        return;
    it->second->InputData(static_cast<int>(dataType), buffer, static_cast<int>(length));
}

// Takes the two mutexes one after the other, never nested, so it sets no lock order for other
// methods to follow.
void CSdkAdapter::OnStreamLost(int32_t realHandle)
{
    int32_t login = 0;
    {
        std::lock_guard<std::mutex> lock(m_liveMutex);
        auto it = m_live.find(realHandle);
        if (it == m_live.end())
            return;
        login = it->second->LoginHandle();
    }
    // Stays locked during the callback, so the callback must not call Logout or SetMessageCallback
    // on the same thread. With no callback set, the login is not marked as lost, and a later
    // report can still get through.
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    // The login is lost once, however many of its streams report it; the engine logs it out
    // and takes a new one.
    if (m_disconnectCallback == nullptr || !m_lostLogins.insert(login).second)
        return;
    m_disconnectCallback(login, 0, 0, m_disconnectUser);
}

// Answers from fixed values without asking the camera. Only the entry of the given channel is
// written, so for channel 3 the buffer must reach at least 294 bytes.
bool CSdkAdapter::GetDevConfig(int32_t /*loginHandle*/, int32_t cmd, int32_t channel, void* buffer)
{
    if (cmd != DEV_CONFIG_OVERLAY || channel < 0 || channel > 3 || buffer == nullptr)
        return false;
    StoreInt(buffer, kOverlayCount, 32);
    StoreInt(buffer, kOverlayChannel, channel);
    // Entries follow the 8-byte head at 72 bytes each: channel 2 starts at 8 + 72 * 2 = 152.
    auto* entry = static_cast<uint8_t*>(buffer) + kOverlayEntries + kOverlayEntrySize * static_cast<size_t>(channel);
    StoreInt(entry, 0, channel);
    std::memset(entry + 4, 0, 56);  // bytes 4 to 59
    entry[68] = 0;
    entry[69] = 0;
    return true;
}

// Expects the vendor's own login id and channel, already converted by SendPtzCtrl.
bool CSdkAdapter::SendExtendedPtz(int32_t loginId, int32_t vendorChannel, int32_t code, const PTZ_PARAM& p)
{
    const auto cruise = static_cast<uint8_t>(p.param1);
    // The caller counts cruise points from 0 and the vendor call gets them from 1, so param5 = 0
    // addresses point 1.
    const auto point = static_cast<uint8_t>(p.param5 + 1);
    switch (code) {
    case PTZ_EXT_ADD_PRESET:
        return m_vendor.ptzPreset(loginId, vendorChannel, 8, static_cast<uint32_t>(p.param2)) != 0;
    case PTZ_EXT_DELETE_PRESET:
        return m_vendor.ptzPreset(loginId, vendorChannel, 9, static_cast<uint32_t>(p.param2)) != 0;
    case PTZ_EXT_ADD_CRUISE_POINT:
        // Point, dwell and speed go in three steps; the later ones only after the first took.
        if (m_vendor.ptzCruise(loginId, vendorChannel, 30, cruise, point, static_cast<uint16_t>(p.param2)) == 0)
            return false;
        m_vendor.ptzCruise(loginId, vendorChannel, 31, cruise, point, static_cast<uint16_t>(p.param3));
        return m_vendor.ptzCruise(loginId, vendorChannel, 32, cruise, point, static_cast<uint16_t>(p.param4)) != 0;
    case PTZ_EXT_DELETE_CRUISE_POINT:
        return m_vendor.ptzCruise(loginId, vendorChannel, 33, cruise, point, static_cast<uint16_t>(p.param2)) != 0;
    default:
        return false;  // preset and cruise lists, clearing a cruise: not carried out
    }
}

// Works in two stages: the first switch turns the engine's code into a vendor command and a kind
// of call, the second makes that call with the parameters its kind needs. Unknown codes return
// false before reaching the vendor.
bool CSdkAdapter::SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t code, PTZ_PARAM* param, int32_t extended)
{
    if (param == nullptr)
        return false;
    const int32_t loginId = loginHandle - 1;
    const int32_t vendorChannel = channel + 1;
    if (extended == 1)
        return SendExtendedPtz(loginId, vendorChannel, code, *param);

    enum class Call { kNone, kSpeed, kPreset, kCruise, kTrack };
    Call call = Call::kNone;
    uint32_t command = 0;
    switch (code) {
    // Codes 0 to 3 become commands 21 to 24 in the same order.
    case 0: case 1: case 2: case 3:
        call = Call::kSpeed;
        command = static_cast<uint32_t>(21 + code);
        break;
    // Codes 4 to 9 become commands 11 to 16.
    case 4: case 5: case 6: case 7: case 8: case 9:
        call = Call::kSpeed;
        command = static_cast<uint32_t>(11 + (code - 4));
        break;
    case 32: case 33: case 34: case 35:
        call = Call::kSpeed;
        command = static_cast<uint32_t>(25 + (code - 32));
        break;
    // Start and stop are separate codes here but one vendor command, so the code decides the stop
    // flag. This overwrites the caller's structure.
    case 39: case 40:
        call = Call::kSpeed;
        command = 29;
        param->stop = code == 39 ? 0 : 1;
        break;
    case 52: case 53:
        call = Call::kSpeed;
        command = param->param1 == 1 ? 3 : 2;
        param->stop = code == 52 ? 0 : 1;
        break;
    case 10:
        call = Call::kPreset;
        command = 39;
        break;
    case 13:
        call = Call::kCruise;
        command = param->stop != 0 ? 38 : 37;
        break;
    case 45: case 46:
        call = Call::kTrack;
        command = static_cast<uint32_t>(34 + (code - 45));
        break;
    // Both codes end in the same command; ptzTrack gets no stop flag that could tell them apart.
    case 47: case 48:
        call = Call::kTrack;
        command = 36;
        break;
    default:
        return false;
    }
    switch (call) {
    case Call::kSpeed: {
        // Halves the engine's speed and limits it to 1 to 7: 0 gives 1, 9 gives 4 and 100 gives 7.
        int32_t speed = param->param2 / 2;
        speed = speed < 1 ? 1 : (speed > 7 ? 7 : speed);
        return m_vendor.ptzControlWithSpeed(loginId, vendorChannel, command, param->stop, speed) != 0;
    }
    case Call::kPreset:
        return m_vendor.ptzPreset(loginId, vendorChannel, command, static_cast<uint32_t>(param->param2)) != 0;
    case Call::kCruise:
        return m_vendor.ptzCruise(loginId, vendorChannel, command, static_cast<uint8_t>(param->param1), 0, 0) != 0;
    case Call::kTrack:
        return m_vendor.ptzTrack(loginId, vendorChannel, command) != 0;
    case Call::kNone:
        break;
    }
    return false;
}

void CSdkAdapter::DiscoveryHandler(const char* /*name*/, const char* /*model*/, const char* mac, const char* address,
                                   const char* /*mask*/, const char* /*gateway*/, int32_t port, int32_t /*httpPort*/,
                                   const char* /*serial*/, const char* /*firmware*/, int32_t /*channels*/,
                                   int32_t /*deviceType*/, const char* /*dns*/, int32_t /*dhcp*/, const char* /*extra*/,
                                   void* /*reserved*/)
{
    // A report that comes in while no search is running finds a null pointer and is dropped.
    if (CSdkAdapter* self = g_searching.load())
        self->AddDiscovered(mac, address, port);
}

void CSdkAdapter::AddDiscovered(const char* mac, const char* address, int32_t port)
{
    std::lock_guard<std::mutex> lock(m_discoveryMutex);
    if (m_discoveredCount >= kDiscoveryMax)
        return;  // a device reported when the table is full is ignored
    // Entries are appended without comparing, so a device that answers twice takes two places.
    SEARCH_DEVICE_INFO& entry = m_discovered[m_discoveredCount];
    // The texts come from the network: copied with their widths and always terminated.
    CopyText(entry.ip, sizeof(entry.ip), address, 32);
    CopyText(entry.ip2, sizeof(entry.ip2), address, 32);
    CopyText(entry.mac, sizeof(entry.mac), mac, 40);
    entry.port = port;
    entry.deviceType = kDeviceTypeIpc;
    entry.sdkType = m_factory;
    ++m_discoveredCount;
}

// Needs room in `out` for kDiscoveryMax entries, since `count` is only written and never read as a
// limit. One search at a time: the table and g_searching are shared.
bool CSdkAdapter::SearchDevice(SEARCH_DEVICE_INFO* out, int32_t* count, int32_t waitMs)
{
    {
        std::lock_guard<std::mutex> lock(m_discoveryMutex);
        m_discoveredCount = 0;
    }
    // Set before the service starts, so that the first answers already find the adapter.
    g_searching = this;
    m_vendor.dadStartService(&CSdkAdapter::DiscoveryHandler);
    if (waitMs > 0) {
        std::unique_lock<std::mutex> lock(m_closeMutex);
        // Waits on the close mutex, leaving the discovery mutex free for incoming answers.
        // UnInitSDK ends the wait early, and the condition also guards against spurious wakeups.
        m_closeChanged.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return m_closed; });
    }
    const bool stopped = m_vendor.dadStopService() != 0;
    // Cleared only after the service has stopped, so that answers arriving until then still count.
    g_searching = nullptr;
    std::lock_guard<std::mutex> lock(m_discoveryMutex);
    if (out != nullptr && m_discoveredCount > 0)
        std::memcpy(out, m_discovered, sizeof(SEARCH_DEVICE_INFO) * static_cast<size_t>(m_discoveredCount));
    if (count != nullptr)
        *count = m_discoveredCount;
    return stopped;
}

void CSdkAdapter::SetMessageCallback(int32_t kind, void* fn, void* user)
{
    // The message callback is stored only: these cameras report no alarms.
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    // Function and user pointer change under one lock, so OnStreamLost cannot pair a new function
    // with an old user. Other kinds are ignored.
    if (kind == CALLBACK_DEV_MESSAGE) {
        m_messageCallback = reinterpret_cast<DevMessageCallback>(fn);
        m_messageUser = user;
    } else if (kind == CALLBACK_DISCONNECT) {
        m_disconnectCallback = reinterpret_cast<DisconnectCallback>(fn);
        m_disconnectUser = user;
    }
}
