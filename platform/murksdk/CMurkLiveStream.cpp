#include "platform/murksdk/CMurkLiveStream.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/murksdk/SdpInfo.h"

#include <QLoggingCategory>

namespace murk {

// Stream events go to the program's log through Qt's message log, never to the console.
Q_LOGGING_CATEGORY(lcMurkStream, "orvane.murksdk")

CMurkLiveStream::CMurkLiveStream(int handle, MurkEndpoint endpoint, std::string path, LiveStreamSettings settings,
                                 std::shared_ptr<ReconnectSettings> reconnect)
    : m_handle(handle),
      m_endpoint(std::move(endpoint)),
      m_path(std::move(path)),
      m_settings(settings),
      m_reconnect(std::move(reconnect))
{
}

CMurkLiveStream::~CMurkLiveStream()
{
    Stop();
}

bool CMurkLiveStream::Open(CMurkRtspClient& client, std::string* error)
{
    if (!client.Connect(m_settings.connectTimeoutMs, m_settings.connectTries, error))
        return false;
    const std::string url = client.BaseUrl() + m_path;
    RtspMessage request;
    RtspMessage response;

    request.method = "OPTIONS";
    request.uri = url;
    if (!client.Request(request, response, m_settings.connectTimeoutMs, error))
        return false;
    const std::string methods = response.Header("Public");
    m_keepAliveWithGetParameter = methods.empty() || methods.find("GET_PARAMETER") != std::string::npos;

    request = RtspMessage();
    request.method = "DESCRIBE";
    request.uri = url;
    request.SetHeader("Accept", "application/sdp");
    if (!client.Request(request, response, m_settings.connectTimeoutMs, error))
        return false;
    if (response.status != 200) {
        if (error)
            *error = client.AuthRefused() ? "account refused" : "DESCRIBE answered " + std::to_string(response.status);
        return false;
    }
    std::string base = response.Header("Content-Base");
    if (base.empty())
        base = response.Header("Content-Location");
    if (base.empty())
        base = url;
    const SdpInfo sdp = ParseSdp(response.body, base);
    std::vector<uint8_t> description(response.body.begin(), response.body.end());
    if (sdp.videoControlUrl.empty()) {
        if (error)
            *error = "the stream has no video";
        return false;
    }

    request = RtspMessage();
    request.method = "SETUP";
    request.uri = sdp.videoControlUrl;
    request.SetHeader("Transport", "RTP/AVP/TCP;unicast;interleaved=0-1");
    if (!client.Request(request, response, m_settings.connectTimeoutMs, error))
        return false;
    if (response.status != 200) {
        if (error)
            *error = "SETUP answered " + std::to_string(response.status);
        return false;
    }
    const std::string session = response.Header("Session");
    const size_t semicolon = session.find(';');
    client.SetSession(Trim(session.substr(0, semicolon)));
    int timeoutSeconds = 60;
    if (semicolon != std::string::npos) {
        for (const auto& [k, v] : SplitParameters(session.substr(semicolon + 1), ';')) {
            if (EqualsNoCase(k, "timeout")) {
                const int t = std::atoi(v.c_str());
                if (t > 0 && t <= 3600)
                    timeoutSeconds = t;
            }
        }
    }
    m_keepAliveMs = m_settings.keepAliveMs > 0 ? m_settings.keepAliveMs : timeoutSeconds * 1000 / 2;
    if (m_keepAliveMs < 10)
        m_keepAliveMs = 10;

    // PLAY goes to the aggregate URL; packets may follow its answer at once, so the receiver
    // hears of the new session first.
    Hand(MURK_DATA_SESSION, description);
    m_baseUrl = base;
    request = RtspMessage();
    request.method = "PLAY";
    request.uri = base;
    request.SetHeader("Range", "npt=0.000-");
    if (!client.Request(request, response, m_settings.connectTimeoutMs, error,
                        [this](InterleavedFrame& frame) { Deliver(frame); }))
        return false;
    if (response.status != 200) {
        if (error)
            *error = "PLAY answered " + std::to_string(response.status);
        return false;
    }
    return true;
}

bool CMurkLiveStream::Start(std::string* error)
{
    auto client = std::make_unique<CMurkRtspClient>(m_endpoint);
    if (!Open(*client, error))
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_client = std::move(client);
    }
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CMurkLiveStream::SetCallback(MurkStandardDataCallback fn, void* user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callback = fn;
    m_user = user;
}

void CMurkLiveStream::Deliver(InterleavedFrame& frame)
{
    if (frame.channel != 0 || frame.data.empty())
        return;  // RTCP on channel 1 is not passed on
    Hand(MURK_DATA_RTP, frame.data);
}

void CMurkLiveStream::Hand(uint32_t type, std::vector<uint8_t>& block)
{
    MurkStandardDataCallback fn = nullptr;
    void* user = nullptr;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> early;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        fn = m_callback;
        user = m_user;
        if (fn == nullptr) {
            // Session and loss blocks are always kept: they tell the receiver where a session
            // begins and that it ended.
            if (m_early.size() < kMaxEarlyPackets || type != MURK_DATA_RTP)
                m_early.emplace_back(type, std::move(block));
            else
                m_earlyOverflow = true;
            return;
        }
        early.swap(m_early);
    }
    // Blocks kept from before the callback come first, in order; after an overflow they are
    // incomplete, and the receiver's reassembly drops what it cannot use.
    for (auto& [earlyType, data] : early)
        fn(m_handle, earlyType, data.data(), static_cast<uint32_t>(data.size()), user);
    fn(m_handle, type, block.data(), static_cast<uint32_t>(block.size()), user);
}

bool CMurkLiveStream::WaitBeforeReconnect(int attempt)
{
    // A dropped connection is mostly back at once (the camera closed it, the network blinked):
    // try soon, then back off a little, so a camera that is really gone is not hammered; one
    // attempt a second costs a connection on the LAN, a longer wait leaves the picture away long
    // after the camera is back.
    const int interval = std::clamp(m_reconnect->intervalMs.load(), 0, ReconnectSettings::kLongestWaitMs);
    int wait = ReconnectSettings::kFirstWaitMs;
    for (int i = 0; i < attempt && wait < interval; ++i)
        wait *= 2;
    wait = std::min(wait, interval);
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_wake.wait_for(lock, std::chrono::milliseconds(wait), [this] { return m_stop; });
}

void CMurkLiveStream::Run()
{
    using Clock = std::chrono::steady_clock;
    const auto silence = std::chrono::milliseconds(m_settings.silenceMs > 0 ? m_settings.silenceMs : 10000);
    auto nextKeepAlive = Clock::now() + std::chrono::milliseconds(m_keepAliveMs);
    auto lastVideo = Clock::now();
    bool reportedDown = false;
    int attempt = 0;  // attempts made since the stream was lost
    for (;;) {
        CMurkRtspClient* client = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                break;
            client = m_client.get();
        }
        if (client == nullptr) {
            if (!m_reconnect->enabled.load() || !WaitBeforeReconnect(attempt))
                break;
            ++attempt;
            auto fresh = std::make_unique<CMurkRtspClient>(m_endpoint);
            std::string error;
            if (!Open(*fresh, &error)) {
                qCDebug(lcMurkStream, "stream %d not reopened (attempt %d): %s", m_handle, attempt, error.c_str());
                continue;
            }
            attempt = 0;
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                break;
            m_client = std::move(fresh);
            ++m_reconnects;
            if (reportedDown)
                qCInfo(lcMurkStream, "stream %d reconnected", m_handle);
            reportedDown = false;
            nextKeepAlive = Clock::now() + std::chrono::milliseconds(m_keepAliveMs);
            lastVideo = Clock::now();
            continue;
        }
        // Wake for the next keep-alive, or when the silence limit would be reached.
        const auto wake = std::min(nextKeepAlive, lastVideo + silence);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
        bool sessionGone = false;
        const bool alive = client->Pump(
            wait > 0 ? static_cast<int>(wait) : 0,
            [this, &lastVideo](InterleavedFrame& frame) {
                const bool video = frame.channel == 0 && !frame.data.empty();
                Deliver(frame);
                // Counted from when the packet was handed on: a receiver slow to take it (a
                // busy machine) does not eat into the camera's silence.
                if (video)
                    lastVideo = Clock::now();
            },
            [&sessionGone](RtspMessage& message) {
                // The camera no longer knows the session (it restarted or timed it out): the
                // connection may stay open, but no video will come on it.
                if (message.isResponse && message.status == 454)
                    sessionGone = true;
            });
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                break;
        }
        const bool silent = Clock::now() - lastVideo >= silence;
        if (!alive || sessionGone || silent) {
            ++m_drops;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_client.reset();
            }
            if (!reportedDown) {
                qCInfo(lcMurkStream, "stream %d %s", m_handle,
                       silent ? "silent, taken as lost" : sessionGone ? "session ended by the camera" : "disconnected");
                std::vector<uint8_t> nothing;
                Hand(MURK_DATA_LOST, nothing);
            }
            reportedDown = true;
            continue;
        }
        if (Clock::now() >= nextKeepAlive) {
            RtspMessage keepAlive;
            keepAlive.method = m_keepAliveWithGetParameter ? "GET_PARAMETER" : "OPTIONS";
            keepAlive.uri = m_baseUrl;
            client->Send(keepAlive);
            nextKeepAlive = Clock::now() + std::chrono::milliseconds(m_keepAliveMs);
        }
    }
    // Say goodbye on the connection when there is one; the camera frees the session at once.
    std::unique_ptr<CMurkRtspClient> client;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        client = std::move(m_client);
    }
    if (client) {
        RtspMessage teardown;
        teardown.method = "TEARDOWN";
        teardown.uri = m_baseUrl;
        client->Send(teardown);
        client->Close();
    }
}

void CMurkLiveStream::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        if (m_client)
            m_client->Interrupt();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

}  // namespace murk
