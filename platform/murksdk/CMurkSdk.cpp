/*
 * Keeps the process-wide table of logins and live streams and carries out the calls on them. Login
 * proves an account with a short RTSP exchange and stores only the endpoint; RealPlay and Ptz look
 * that endpoint up and open connections of their own. Methods copy what they need under m_mutex,
 * release it for network work, and take it again to store a result, so state may have changed in
 * between. Init must precede Login, because it loads the configuration and opens the gate that
 * Login and RealPlay check.
 */
#include "platform/murksdk/CMurkSdk.h"

#include <arpa/inet.h>
#include <dlfcn.h>

#include <cstring>
#include <vector>

#include "platform/murksdk/SdpInfo.h"

namespace murk {
namespace {

bool IsLoopback(const char* address)
{
    in_addr addr{};
    return inet_pton(AF_INET, address, &addr) == 1 && (ntohl(addr.s_addr) >> 24) == 127;
}

// Addresses and accounts go into request lines and headers: control characters are refused.
bool SafeText(const char* text, size_t maxLength)
{
    if (text == nullptr)
        return false;
    // Reading stops one byte past the limit: with maxLength 63, a result of 64 means too long,
    // however far the text runs on. Empty text passes.
    const size_t n = strnlen(text, maxLength + 1);
    if (n > maxLength)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F)
            return false;
    }
    return true;
}

uint8_t Count(int value)
{
    // Values that do not fit are reported as 255: 4 stays 4, while -1 and 300 both become 255.
    return value >= 0 && value < 255 ? static_cast<uint8_t>(value) : 255;
}

}  // namespace

CMurkSdk& CMurkSdk::Instance()
{
    // Built on first use, once even when threads race for it; its destructor runs Cleanup at
    // process exit.
    static CMurkSdk sdk;
    return sdk;
}

CMurkSdk::~CMurkSdk()
{
    Cleanup();
}

int32_t CMurkSdk::Init()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A repeated Init keeps the loaded configuration. The first one, or one after Cleanup,
    // replaces m_config whole, so stream paths and a keep-alive period set before it are lost;
    // connect times and the silence limit lie outside m_config and stay.
    if (!m_initialized) {
        Dl_info info{};
        std::string folder = ".";
        // Finds the file that holds Murk_Init, so the ini file is looked for beside the library
        // and not in the working directory: "/opt/app/libx.so" gives "/opt/app".
        if (dladdr(reinterpret_cast<void*>(&Murk_Init), &info) != 0 && info.dli_fname != nullptr) {
            folder = info.dli_fname;
            const size_t slash = folder.rfind('/');
            folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
        }
        m_config = MurkConfig::Load(folder);
        m_initialized = true;
    }
    return 1;
}

int32_t CMurkSdk::Cleanup()
{
    std::map<int32_t, std::unique_ptr<CMurkLiveStream>> streams;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_initialized && m_streams.empty() && m_logins.empty())
            return 0;
        m_initialized = false;
        // The streams are taken out under the lock but stopped after it is released: Stop joins a
        // stream's thread, and a callback on that thread may itself be waiting for m_mutex.
        streams.swap(m_streams);
        m_logins.clear();
    }
    for (auto& [handle, stream] : streams)
        stream->Stop();
    return 1;
}

void CMurkSdk::SetConnectTime(uint32_t waitMs, uint32_t tries)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Zero selects the default and large values are capped, at 60 seconds and 10 tries. Running
    // streams keep the values they were started with.
    m_connectTimeoutMs = waitMs == 0 ? 3000 : static_cast<int>(waitMs > 60000 ? 60000 : waitMs);
    m_connectTries = tries == 0 ? 1 : static_cast<int>(tries > 10 ? 10 : tries);
}

void CMurkSdk::SetReconnect(uint32_t intervalMs, bool enable)
{
    // No lock is needed: both fields are atomic and shared with the running streams, which
    // therefore see the change.
    m_reconnect->intervalMs = static_cast<int>(intervalMs > 600000 ? 600000 : intervalMs);
    m_reconnect->enabled = enable;
}

void CMurkSdk::SetStreamPaths(const char* mainLayout, const char* subLayout)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Each layout is judged on its own, and a null or refused one leaves the current value. A
    // space is refused because it would end the URI in the request line.
    if (mainLayout != nullptr && SafeText(mainLayout, 511) && std::strchr(mainLayout, ' ') == nullptr)
        m_config.mainLayout = mainLayout;
    if (subLayout != nullptr && SafeText(subLayout, 511) && std::strchr(subLayout, ' ') == nullptr)
        m_config.subLayout = subLayout;
}

void CMurkSdk::SetKeepAlive(uint32_t periodMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config.keepAliveMs = static_cast<int>(periodMs > 3600000 ? 3600000 : periodMs);
}

void CMurkSdk::SetSilenceLimit(uint32_t silenceMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silenceMs = static_cast<int>(silenceMs > 3600000 ? 3600000 : silenceMs);
}

bool CMurkSdk::FindLogin(int32_t loginId, MurkEndpoint& endpoint)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_logins.find(loginId);
    if (it == m_logins.end())
        return false;
    // The caller gets a copy, so it can go on without the lock even if Logout removes the entry
    // meanwhile.
    endpoint = it->second;
    return true;
}

int32_t CMurkSdk::Login(const char* address, uint16_t port, const char* user, const char* password,
                        MURK_DEVICE_INFO* info)
{
    // A colon in the user name is refused because RTSP authentication joins user and password with
    // one, and the split would be ambiguous.
    if (!SafeText(address, 63) || !SafeText(user, 127) || !SafeText(password, 127) || std::strchr(user, ':') != nullptr)
        return -1;
    MurkEndpoint endpoint{address, port, user, password};
    std::string path;
    int timeoutMs = 0;
    int tries = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The only check of allowRemote: RealPlay and Ptz take their endpoints from m_logins,
        // which only Login fills.
        if (!m_initialized || (!m_config.allowRemote && !IsLoopback(address)))
            return -1;
        path = m_config.PathFor(0, false);
        timeoutMs = m_connectTimeoutMs;
        tries = m_connectTries;
    }
    CMurkRtspClient client(endpoint);
    std::string error;
    if (!client.Connect(timeoutMs, tries, &error))
        return -1;
    RtspMessage request;
    RtspMessage response;
    request.method = "OPTIONS";
    request.uri = client.BaseUrl() + "/";
    // The status of OPTIONS is not examined beyond a refused account; only DESCRIBE must answer
    // 200.
    if (!client.Request(request, response, timeoutMs, &error) || client.AuthRefused())
        return -1;
    // OPTIONS is often answered without an account; DESCRIBE shows whether the account is good.
    request = RtspMessage();
    request.method = "DESCRIBE";
    request.uri = client.BaseUrl() + path;
    request.SetHeader("Accept", "application/sdp");
    if (!client.Request(request, response, timeoutMs, &error) || response.status != 200)
        return -1;
    const SdpInfo sdp = ParseSdp(response.body, request.uri);
    if (info != nullptr) {
        // A description that names no channels counts as one channel. info is written only once
        // the camera has accepted the account.
        info->channelCount = sdp.channels > 0 ? Count(sdp.channels) : 1;
        info->alarmInCount = Count(sdp.alarmInputs);
        info->alarmOutCount = Count(sdp.alarmOutputs);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Ids start at 0, so callers must test for -1 and not for zero.
    const int32_t id = m_nextLogin++;
    if (m_nextLogin < 0)
        m_nextLogin = 0;
    m_logins[id] = std::move(endpoint);
    return id;
}

int32_t CMurkSdk::Logout(int32_t loginId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Running streams go on, since each holds its own copy of the endpoint.
    return m_logins.erase(loginId) > 0 ? 1 : 0;
}

int32_t CMurkSdk::RealPlay(int32_t loginId, const MURK_CLIENT_INFO* client)
{
    if (client == nullptr || client->channel < 0 || client->channel > 255)
        return -1;
    MurkEndpoint endpoint;
    if (!FindLogin(loginId, endpoint))
        return -1;
    std::string path;
    LiveStreamSettings settings;
    int32_t handle = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        path = m_config.PathFor(client->channel, (client->streamFlags & MURK_STREAM_SUB) != 0);
        settings.connectTimeoutMs = m_connectTimeoutMs;
        settings.connectTries = m_connectTries;
        settings.keepAliveMs = m_config.keepAliveMs;
        settings.silenceMs = m_silenceMs > 0 ? m_silenceMs : m_config.silenceMs;
        // The number is taken before Start because the stream is constructed with it; a failed
        // start leaves a gap in the numbering.
        handle = m_nextStream++;
        if (m_nextStream < 0)
            m_nextStream = 0;
    }
    auto stream = std::make_unique<CMurkLiveStream>(handle, endpoint, path, settings, m_reconnect);
    std::string error;
    if (!stream->Start(&error))
        return -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Start ran without the lock, so Cleanup may have emptied the map meanwhile; a stream
        // added now would be missed by it.
        if (m_initialized) {
            m_streams[handle] = std::move(stream);
            return handle;
        }
    }
    stream->Stop();  // cleaned up while the stream started: it would outlive the library
    return -1;
}

int32_t CMurkSdk::SetDataCallback(int32_t realHandle, MurkStandardDataCallback fn, void* user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_streams.find(realHandle);
    if (it == m_streams.end())
        return 0;
    // Holding m_mutex keeps StopRealPlay or Cleanup from taking the stream out and destroying it
    // during the call.
    it->second->SetCallback(fn, user);
    return 1;
}

int32_t CMurkSdk::StopRealPlay(int32_t realHandle)
{
    std::unique_ptr<CMurkLiveStream> stream;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_streams.find(realHandle);
        if (it == m_streams.end())
            return 0;
        // Once moved out, the stream belongs to this call alone: a second stop of the same handle
        // finds nothing and returns 0.
        stream = std::move(it->second);
        m_streams.erase(it);
    }
    stream->Stop();
    return 1;
}

int32_t CMurkSdk::ReconnectCount(int32_t realHandle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_streams.find(realHandle);
    // -1 marks an unknown handle, as 0 is a real count.
    return it == m_streams.end() ? -1 : it->second->ReconnectCount();
}

int32_t CMurkSdk::DropCount(int32_t realHandle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_streams.find(realHandle);
    return it == m_streams.end() ? -1 : it->second->DropCount();
}

int32_t CMurkSdk::Ptz(int32_t loginId, const std::string& parameters)
{
    MurkEndpoint endpoint;
    if (!FindLogin(loginId, endpoint))
        return 0;
    int timeoutMs = 0;
    int tries = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        timeoutMs = m_connectTimeoutMs;
        tries = m_connectTries;
    }
    // Each control uses a fresh connection, so it does not disturb a running stream's session but
    // may wait for the connect timeout.
    CMurkRtspClient client(endpoint);
    std::string error;
    if (!client.Connect(timeoutMs, tries, &error))
        return 0;
    RtspMessage request;
    RtspMessage response;
    request.method = "SET_PARAMETER";
    request.uri = client.BaseUrl() + "/";
    request.SetHeader("Content-Type", "text/parameters");
    request.body = parameters;
    if (!client.Request(request, response, timeoutMs, &error))
        return 0;
    return response.status == 200 ? 1 : 0;
}

}  // namespace murk
