/*
 * Runs the client side of the device SDK: it turns handle-based calls into requests to devices and
 * keeps logins, streams and playbacks in handle-keyed maps. A caller starts the library, logs in,
 * and passes the login handle to calls that either send a request over that login or open another
 * connection with its address, port and token. m_mutex guards the maps, the callbacks and the
 * started flag. Objects are looked up under that lock, while network work, closing and user
 * callbacks happen outside it on shared pointers.
 */
#include "platform/korvanet/client/CKorvanetLibrary.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace korvanet {

using namespace wire;

namespace {

constexpr const char* kDiscoveryProbe = "KVN-DISCOVER";
constexpr int32_t kDiscoveryEntrySize = 312;

// How long a logged-in device may stay silent before its login is reported lost (milliseconds).
constexpr const char* kLinkTimeoutVariable = "KORVANET_LINK_TIMEOUT_MS";

// PTZ command 17 sets a preset; every other PTZ command is answered within this time or failed.
constexpr int32_t kPtzSetPreset = 17;
constexpr int kPtzAnswerMs = 2000;

// The variable is read again for each search. atoi gives 0 for text that does not begin with a
// number, so "abc", "0" and "70000" all lead to the default port.
uint16_t DiscoveryPort()
{
    const char* text = std::getenv("KORVANET_DISCOVERY_PORT");
    const int port = text != nullptr ? std::atoi(text) : 0;
    return port > 0 && port < 65536 ? static_cast<uint16_t>(port) : kDefaultDiscoveryPort;
}

}  // namespace

// The function-local static is built on the first call, and the language makes that safe when
// several threads arrive together.
CKorvanetLibrary& CKorvanetLibrary::Instance()
{
    static CKorvanetLibrary library;
    return library;
}

// The caller must hold m_mutex. One counter numbers logins, streams and playbacks alike, so a
// stream handle passed to Logout finds nothing. An open that fails has still used up its number,
// which leaves gaps.
int32_t CKorvanetLibrary::NextHandle()
{
    // Handles are never 0 and never reused while the library lives.
    if (++m_lastHandle <= 0) {
        m_lastHandle = 1;
    }
    return m_lastHandle;
}

int32_t CKorvanetLibrary::Start(Korvanet_DisconnectCallback fn, void* user)
{
    // Calling this while already started just replaces the disconnect callback. The signal has to
    // be cleared because Stop raises it, and a search ends as soon as it sees it raised.
    std::lock_guard lock(m_mutex);
    m_started = true;
    m_stopSignal.Clear();
    m_disconnectFn = fn;
    m_disconnectUser = user;
    return 1;
}

// Takes everything out of the maps under the lock and closes it afterwards without the lock,
// because the callbacks given to a login lock m_mutex themselves.
void CKorvanetLibrary::Stop()
{
    std::map<int32_t, std::shared_ptr<CKorvanetLogin>> logins;
    std::map<int32_t, std::shared_ptr<CKorvanetStream>> streams;
    std::map<int32_t, std::shared_ptr<CKorvanetPlayback>> playbacks;
    // SearchDevice watches this signal and does not look at m_started, so without it a running
    // search would go on until its deadline.
    m_stopSignal.Raise();
    {
        std::lock_guard lock(m_mutex);
        // The flag falls in the same locked section that empties the maps. An open still in
        // progress therefore either got its object into the map before the swap, or finds the flag
        // down and closes the object itself.
        m_started = false;
        m_disconnectFn = nullptr;
        m_disconnectUser = nullptr;
        m_messageFn = nullptr;
        m_messageUser = nullptr;
        logins.swap(m_logins);
        streams.swap(m_streams);
        playbacks.swap(m_playbacks);
    }
    // Playbacks and streams end before the logins whose tokens they were opened with.
    for (auto& [handle, playback] : playbacks) {
        playback->Stop();
    }
    for (auto& [handle, stream] : streams) {
        stream->Stop();
    }
    for (auto& [handle, login] : logins) {
        login->Close();
    }
}

// Both values must be positive, otherwise nothing changes. Each open copies the wait under the
// lock, so a new value affects later logins and streams but not one already connecting.
bool CKorvanetLibrary::SetConnectTime(int32_t waitMs, int32_t tries)
{
    std::lock_guard lock(m_mutex);
    if (waitMs <= 0 || tries <= 0) {
        return false;
    }
    m_connectTimeoutMs = waitMs;
    return true;
}

// Works in three steps: take a handle and the timeout under the lock, talk to the device without
// it, then enter the login in the map under the lock. Returns the handle, or 0 on failure.
int32_t CKorvanetLibrary::Login(const char* address, uint16_t port, const char* user,
                                const char* password, uint8_t* deviceInfo, int32_t* error)
{
    // error may be null. err then refers to a local, so the code below can assign it without
    // checking.
    int32_t ignored = 0;
    int32_t& err = error != nullptr ? *error : ignored;
    int32_t handle;
    int timeout;
    {
        std::lock_guard lock(m_mutex);
        if (!m_started) {
            err = KORVANET_ERR_NOT_STARTED;
            return 0;
        }
        handle = NextHandle();
        timeout = m_connectTimeoutMs;
    }
    // Refused before any connection is tried. A library that is not started is reported ahead of a
    // bad address.
    if (address == nullptr || !IsLoopbackAddress(address)) {
        err = KORVANET_ERR_ADDRESS;
        return 0;
    }
    auto login = std::make_shared<CKorvanetLogin>(handle, address, port);
    // The function and its user pointer are copied together, so they always belong to each other,
    // and are called without the lock, so the callback may call back into the library. They are
    // read anew for each record, so a callback set after the login still takes effect. A call
    // already past the copy goes to the old function even if it is replaced meanwhile.
    auto messages = [this](int32_t h, const uint8_t* record, int32_t length) {
        Korvanet_MessageCallback fn;
        void* user;
        {
            std::lock_guard lock(m_mutex);
            fn = m_messageFn;
            user = m_messageUser;
        }
        if (fn != nullptr) {
            fn(h, reinterpret_cast<const char*>(record), length, user);
        }
    };
    // Follows the same copy-then-call pattern. A lost login is not removed from m_logins here: its
    // handle stays valid until Logout or Stop, and other calls test Connected() for that reason.
    auto lost = [this](int32_t h, uint16_t p) {
        Korvanet_DisconnectCallback fn;
        void* user;
        {
            std::lock_guard lock(m_mutex);
            fn = m_disconnectFn;
            user = m_disconnectUser;
        }
        if (fn != nullptr) {
            fn(h, 1, p, user);
        }
    };
    // Runs without m_mutex, because it waits for the device and both callbacks need that lock.
    if (!login->Open(user != nullptr ? user : "", password != nullptr ? password : "", timeout,
                     deviceInfo, err, messages, lost, LinkTimingFrom(kLinkTimeoutVariable))) {
        return 0;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_started) {
            m_logins.emplace(handle, login);
            return handle;
        }
    }
    // The library stopped while the device answered: the login would outlive it.
    login->Close();
    err = KORVANET_ERR_NOT_STARTED;
    return 0;
}

int32_t CKorvanetLibrary::Logout(int32_t login)
{
    std::shared_ptr<CKorvanetLogin> found;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_logins.find(login);
        if (it == m_logins.end()) {
            return 0;
        }
        // The shared pointer keeps the login alive once it leaves the map. Erasing before closing
        // means that of two simultaneous logouts one closes it and the other returns 0.
        found = it->second;
        m_logins.erase(it);
    }
    found->Close();
    return 1;
}

bool CKorvanetLibrary::SetMessageCallback(Korvanet_MessageCallback fn, void* user)
{
    std::lock_guard lock(m_mutex);
    // Stop clears this callback, so it has to be set again after a restart. A null fn is accepted
    // and silences the messages.
    if (!m_started) {
        return false;
    }
    m_messageFn = fn;
    m_messageUser = user;
    return true;
}

// Returns a shared copy, so a login that another thread logs out meanwhile stays alive until the
// caller is done with it. Null means an unknown handle. Stop empties the map, so calls that begin
// here fail afterwards without testing m_started.
std::shared_ptr<CKorvanetLogin> CKorvanetLibrary::FindLogin(int32_t login)
{
    std::lock_guard lock(m_mutex);
    auto it = m_logins.find(login);
    return it == m_logins.end() ? nullptr : it->second;
}

std::shared_ptr<CKorvanetStream> CKorvanetLibrary::FindStream(int32_t stream)
{
    std::lock_guard lock(m_mutex);
    auto it = m_streams.find(stream);
    return it == m_streams.end() ? nullptr : it->second;
}

int32_t CKorvanetLibrary::SetAlarmChannel(int32_t login, bool on)
{
    auto found = FindLogin(login);
    if (found && !on && !found->Connected()) {
        return 1;  // the device is gone, and with it the subscription: the logout may go on
    }
    uint16_t status = 0;
    std::vector<uint8_t> reply;
    // The order of the tests matters: an unknown login ends it before any request, and status is
    // looked at only once Request has succeeded. A device that answers with an error also gives 0.
    return found && found->Request(on ? kSubscribeAlarms : kUnsubscribeAlarms, nullptr, 0, nullptr,
                                   0, 2000, status, reply)
                   && status == kOk
               ? 1
               : 0;
}

int32_t CKorvanetLibrary::GetConfig(int32_t login, int32_t command, int32_t channel, void* buffer,
                                    int32_t size, int32_t* returned, int32_t waitMs)
{
    auto found = FindLogin(login);
    // A null buffer is accepted only together with size 0.
    if (!found || size < 0 || (buffer == nullptr && size > 0)) {
        return 0;
    }
    ConfigRequest request{command, channel, size};
    uint16_t status = 0;
    std::vector<uint8_t> reply;
    if (!found->Request(kConfigGet, &request, sizeof request, nullptr, 0, waitMs, status, reply)
        || status != kOk) {
        return 0;
    }
    // The device may answer more than asked: never write past the caller's buffer.
    const size_t copied = std::min(reply.size(), static_cast<size_t>(size));
    // For a size of 100, a reply of 340 bytes is cut to 100 and one of 80 is copied whole; both
    // count as success, and returned tells how many bytes are valid. The test also keeps a null
    // buffer away from memcpy.
    if (copied > 0) {
        std::memcpy(buffer, reply.data(), copied);
    }
    if (returned != nullptr) {
        *returned = static_cast<int32_t>(copied);
    }
    return 1;
}

int32_t CKorvanetLibrary::SetConfig(int32_t login, int32_t command, int32_t channel,
                                    const void* buffer, int32_t size, int32_t waitMs)
{
    auto found = FindLogin(login);
    // The request record and the buffer travel as one payload, so together they must fit into
    // kMaxPayload. The sign is tested first, which makes the cast to unsigned harmless.
    if (!found || size < 0 || (buffer == nullptr && size > 0)
        || static_cast<uint32_t>(size) > kMaxPayload - sizeof(ConfigRequest)) {
        return 0;
    }
    ConfigRequest request{command, channel, size};
    uint16_t status = 0;
    std::vector<uint8_t> reply;
    return found->Request(kConfigSet, &request, sizeof request, buffer, static_cast<uint32_t>(size),
                          waitMs, status, reply)
                   && status == kOk
               ? 1
               : 0;
}

// Shared by live view and talk, which differ in openType and in the request record. The caller has
// already put the login's token into that record. Null means that no stream was opened and nothing
// is left to stop.
std::shared_ptr<CKorvanetStream> CKorvanetLibrary::OpenStream(int32_t login, uint16_t openType,
                                                             const void* request, uint32_t length)
{
    auto found = FindLogin(login);
    if (!found || !found->Connected()) {
        return nullptr;
    }
    int32_t handle;
    int timeout;
    {
        std::lock_guard lock(m_mutex);
        // The number is drawn before connecting because the stream object is constructed with it.
        handle = NextHandle();
        timeout = m_connectTimeoutMs;
    }
    auto stream = std::make_shared<CKorvanetStream>(handle);
    if (!stream->Open(found->Address(), found->Port(), timeout, openType, request, length,
                      openType == kStreamOpen)) {
        return nullptr;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_started) {
            m_streams.emplace(handle, stream);
            return stream;
        }
    }
    stream->Stop();  // the library stopped meanwhile: the stream would outlive it
    return nullptr;
}

// clientRecord must hold at least two int32 values: the channel, then the link.
int32_t CKorvanetLibrary::RealPlayStart(int32_t login, const int32_t* clientRecord)
{
    auto found = FindLogin(login);
    if (!found || clientRecord == nullptr) {
        return 0;
    }
    StreamOpenRequest request{};
    std::memcpy(request.token, found->Token(), kTokenSize);
    request.channel = clientRecord[0];
    request.link = clientRecord[1];
    auto stream = OpenStream(login, kStreamOpen, &request, sizeof request);
    return stream ? stream->Handle() : 0;
}

// Serves talks as well, since they live in the same map. The entry is erased under the lock and
// the stream stopped after it, so a second call with the same handle returns false instead of
// stopping twice.
bool CKorvanetLibrary::RealPlayStop(int32_t stream)
{
    std::shared_ptr<CKorvanetStream> found;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_streams.find(stream);
        if (it == m_streams.end()) {
            return false;
        }
        found = it->second;
        m_streams.erase(it);
    }
    found->Stop();
    return true;
}

bool CKorvanetLibrary::SetRealDataCallback(int32_t stream, Korvanet_DataCallback fn, void* user)
{
    // The lock is released again before the stream is touched; the shared pointer keeps it alive
    // if RealPlayStop runs meanwhile.
    auto found = FindStream(stream);
    return found && found->SetDataCallback(fn, user);
}

bool CKorvanetLibrary::ClearRealDataCallback(int32_t stream, Korvanet_DataCallback fn, void* user)
{
    auto found = FindStream(stream);
    return found && found->ClearDataCallback(fn, user);
}

int32_t CKorvanetLibrary::FindFiles(int32_t login, const void* condition, void* buffer,
                                    int32_t size, int32_t* count, int32_t waitMs)
{
    auto found = FindLogin(login);
    if (!found || condition == nullptr || buffer == nullptr || size < 0) {
        return 0;
    }
    RecordFindRequest request{};
    std::memcpy(&request.condition, condition, sizeof request.condition);
    // Rounds down, so an entry that would fit only in part is not asked for. A buffer smaller than
    // one entry asks for 0.
    request.maxEntries = size / static_cast<int32_t>(sizeof(RecordEntry));
    uint16_t status = 0;
    std::vector<uint8_t> reply;
    if (!found->Request(kRecordFind, &request, sizeof request, nullptr, 0, waitMs, status, reply)
        || status != kOk || reply.size() < sizeof(int32_t)) {
        return 0;
    }
    int32_t answered;
    // The reply is an int32 count followed by the entries. The count is copied out because a byte
    // buffer should not be read through an int32 pointer.
    std::memcpy(&answered, reply.data(), sizeof answered);
    // Bound the count by what arrived and by the caller's buffer.
    const size_t arrived = (reply.size() - sizeof answered) / sizeof(RecordEntry);
    const size_t fits = static_cast<size_t>(request.maxEntries);
    // The smallest of the three wins: with 10 announced, 6 arrived in full and room for 4, 4 are
    // copied. A negative count becomes 0 before the cast, which would otherwise turn it into a
    // huge number.
    const size_t entries = std::min({static_cast<size_t>(std::max(answered, 0)), arrived, fits});
    std::memcpy(buffer, reply.data() + sizeof answered, entries * sizeof(RecordEntry));
    if (count != nullptr) {
        *count = static_cast<int32_t>(entries);
    }
    return 1;
}

// True means that the device answered with kOk. False after a timeout does not prove that the
// command had no effect, as the device may have received it.
bool CKorvanetLibrary::Ptz(int32_t login, int32_t channel, int32_t command, int32_t value1,
                           int32_t value2, int32_t value3, uint8_t stop)
{
    auto found = FindLogin(login);
    if (!found) {
        return false;
    }
    PtzRequest request{channel, command, value1, value2, value3, stop, {}};
    // A device that is slow to set a preset still sets it: its answer is awaited for as long as
    // the link lives, so the caller hears what the device did instead of a guess.
    const int waitMs = command == kPtzSetPreset
                           ? static_cast<int>(LinkTimingFrom(kLinkTimeoutVariable).silence.count())
                           : kPtzAnswerMs;
    uint16_t status = 0;
    std::vector<uint8_t> reply;
    return found->Request(kPtz, &request, sizeof request, nullptr, 0, waitMs, status, reply)
           && status == kOk;
}

// Sends one probe and gathers answers until the buffer is full, the time is up or the library
// stops. It needs no login. Finding no device is still a success, so the caller has to look at
// bytes.
bool CKorvanetLibrary::SearchDevice(void* buffer, int32_t size, int32_t* bytes, int32_t waitMs)
{
    if (buffer == nullptr || size < kDiscoveryEntrySize) {
        return false;
    }
    CSocketFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        return false;
    }
    // Probes go to the loopback address only: this SDK never sends to the network.
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(DiscoveryPort());
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::sendto(fd.Get(), kDiscoveryProbe, std::strlen(kDiscoveryProbe), 0,
                 reinterpret_cast<const sockaddr*>(&target), sizeof target) < 0) {
        return false;
    }
    // Only whole entries are stored: a size of 1000 gives room for 3, which use 936 bytes, and the
    // last 64 stay untouched.
    const int capacity = size / kDiscoveryEntrySize;
    int found = 0;
    std::set<std::string> seen;
    auto* out = static_cast<uint8_t*>(buffer);
    // Fixed once for the whole search, on a clock that does not jump when the system time is set.
    // A negative wait counts as 0 and ends the loop before its first poll.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    // The spare byte exposes oversized datagrams: they read as 313 bytes and are dropped, whereas
    // an exact buffer would cut them to 312 and let them pass as entries.
    uint8_t entry[kDiscoveryEntrySize + 1];
    while (found < capacity) {
        // Worked out anew on every pass, so duplicates and stray datagrams cannot stretch the
        // search beyond waitMs.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            break;
        }
        // The stop signal is polled beside the socket and wins over it: when both are ready, the
        // search ends without reading the waiting answer.
        pollfd waiters[2] = {{fd.Get(), POLLIN, 0}, m_stopSignal.Waiter()};
        if (::poll(waiters, 2, static_cast<int>(left)) <= 0 || waiters[1].revents != 0) {
            break;  // the time is up, or the library stopped
        }
        const ssize_t got = ::recv(fd.Get(), entry, sizeof entry, 0);
        if (got != kDiscoveryEntrySize) {
            continue;  // not a Korvanet entry
        }
        // The whole entry is the key, so an identical repeat is skipped, while two answers that
        // differ in a single byte are both kept.
        if (!seen.insert(std::string(reinterpret_cast<char*>(entry), kDiscoveryEntrySize)).second) {
            continue;
        }
        // Entries are packed without gaps; the third one starts at byte 624.
        std::memcpy(out + static_cast<size_t>(found) * kDiscoveryEntrySize, entry, kDiscoveryEntrySize);
        ++found;
    }
    if (bytes != nullptr) {
        *bytes = found * kDiscoveryEntrySize;
    }
    return true;
}

// A talk is a stream opened with kTalkOpen and kept in m_streams beside the live ones, which is
// why SendTalk looks its handle up with FindStream. Returns 0 when the login is unknown or the
// stream does not open.
int32_t CKorvanetLibrary::StartTalk(int32_t login, Korvanet_TalkCallback fn, void* user)
{
    auto found = FindLogin(login);
    if (!found) {
        return 0;
    }
    TalkOpenRequest request{};
    std::memcpy(request.token, found->Token(), kTokenSize);
    auto stream = OpenStream(login, kTalkOpen, &request, sizeof request);
    if (!stream) {
        return 0;
    }
    stream->SetTalkCallback(fn, user);
    return stream->Handle();
}

bool CKorvanetLibrary::SendTalk(int32_t talk, const char* data, int32_t length)
{
    auto found = FindStream(talk);
    // Each call becomes one message, so audio longer than kMaxPayload is refused, not split; the
    // caller has to cut it.
    if (!found || data == nullptr || length <= 0 || static_cast<uint32_t>(length) > kMaxPayload) {
        return false;
    }
    return found->Send(kTalkUp, data, static_cast<uint32_t>(length));
}

int32_t CKorvanetLibrary::StopTalk(int32_t talk)
{
    return RealPlayStop(talk) ? 1 : 0;
}

}  // namespace korvanet

namespace korvanet {

// condition is copied as raw bytes, so it must point to at least as many as the request's
// condition member holds. The handle and timeout are taken under the lock, the connection is made
// without it.
int32_t CKorvanetLibrary::PlayBackByTime(int32_t login, const void* condition,
                                         Korvanet_PlayDataCallback data, void* user,
                                         Korvanet_PosCallback pos)
{
    auto found = FindLogin(login);
    if (!found || !found->Connected() || condition == nullptr) {
        return 0;
    }
    PlaybackOpenRequest request{};
    std::memcpy(request.token, found->Token(), kTokenSize);
    std::memcpy(&request.condition, condition, sizeof request.condition);
    int32_t handle;
    int timeout;
    {
        std::lock_guard lock(m_mutex);
        handle = NextHandle();
        timeout = m_connectTimeoutMs;
    }
    auto playback = std::make_shared<CKorvanetPlayback>(handle);
    // The callbacks are handed over here, before the caller has received the handle.
    if (!playback->OpenPlayback(found->Address(), found->Port(), timeout, request, data, pos, user)) {
        return 0;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_started) {
            m_playbacks.emplace(handle, playback);
            return handle;
        }
    }
    playback->Stop();  // the library stopped meanwhile: the transfer would outlive it
    return 0;
}

// A download is a CKorvanetPlayback too and shares m_playbacks, so its handle is ended with
// StopPlayBack. entry is copied as raw bytes and must cover the request's whole entry member.
int32_t CKorvanetLibrary::GetFile(int32_t login, const void* entry, const char* savePath,
                                  Korvanet_PosCallback pos, void* user)
{
    auto found = FindLogin(login);
    if (!found || !found->Connected() || entry == nullptr || savePath == nullptr) {
        return 0;
    }
    DownloadOpenRequest request{};
    std::memcpy(request.token, found->Token(), kTokenSize);
    std::memcpy(&request.entry, entry, sizeof request.entry);
    int32_t handle;
    int timeout;
    {
        std::lock_guard lock(m_mutex);
        handle = NextHandle();
        timeout = m_connectTimeoutMs;
    }
    auto download = std::make_shared<CKorvanetPlayback>(handle);
    if (!download->OpenDownload(found->Address(), found->Port(), timeout, request, savePath, pos, user)) {
        return 0;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_started) {
            m_playbacks.emplace(handle, download);
            return handle;
        }
    }
    download->Stop();  // the library stopped meanwhile: the transfer would outlive it
    return 0;
}

bool CKorvanetLibrary::StopPlayBack(int32_t handle)
{
    std::shared_ptr<CKorvanetPlayback> found;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_playbacks.find(handle);
        if (it == m_playbacks.end()) {
            return false;
        }
        // Holding the pointer lets the entry go first and the transfer be stopped outside the
        // lock; a repeated call finds nothing and returns false.
        found = it->second;
        m_playbacks.erase(it);
    }
    found->Stop();
    return true;
}

bool CKorvanetLibrary::PlayBackControl(int32_t handle, int32_t control, int32_t value)
{
    std::shared_ptr<CKorvanetPlayback> found;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_playbacks.find(handle);
        if (it == m_playbacks.end()) {
            return false;
        }
        // The entry stays in the map here; the copy only keeps the playback alive if StopPlayBack
        // runs during the control call.
        found = it->second;
    }
    // Control codes run from 0 to 4. Any other is refused here without reaching the playback.
    return control >= 0 && control <= 4 && found->Control(control, value);
}

}  // namespace korvanet
