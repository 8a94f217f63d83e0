// One live stream: the RTSP session (DESCRIBE, SETUP interleaved over TCP, PLAY), the thread
// that hands each RTP packet to the data callback, keeps the session alive and opens it again
// after a drop, and TEARDOWN at the end. A drop is a closed or broken connection, a keep-alive
// answered with "session not found", or no video for the silence limit (a hung camera keeps
// its connection open). Each session starts with a session block to the callback, and each
// loss is told with a loss block, once, however many attempts to open it again fail.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/murksdk/CMurkRtspClient.h"
#include "platform/murksdk/MurkSdk.h"

namespace murk {

struct LiveStreamSettings {
    int connectTimeoutMs = 3000;
    int connectTries = 1;
    int keepAliveMs = 0;  // 0: half the announced session timeout
    int silenceMs = 10000;  // no video for this long: the stream is lost
};

// Reconnect settings can change while streams run, so streams read them at each drop.
struct ReconnectSettings {
    // The longest wait between two attempts to open a lost stream again: the first attempt
    // comes kFirstWaitMs after the loss, and each failed one doubles the wait up to this, but
    // never beyond kLongestWaitMs, so a camera that answers again shows video within about a
    // second whatever interval its user chose.
    static constexpr int kFirstWaitMs = 500;
    static constexpr int kLongestWaitMs = 1000;
    std::atomic<int> intervalMs{30000};
    std::atomic<bool> enabled{true};
};

class CMurkLiveStream {
public:
    CMurkLiveStream(int handle, MurkEndpoint endpoint, std::string path, LiveStreamSettings settings,
                    std::shared_ptr<ReconnectSettings> reconnect);
    ~CMurkLiveStream();
    CMurkLiveStream(const CMurkLiveStream&) = delete;
    CMurkLiveStream& operator=(const CMurkLiveStream&) = delete;

    // Opens the session on the caller's thread, then starts the stream's thread.
    bool Start(std::string* error);
    void SetCallback(MurkStandardDataCallback fn, void* user);
    // TEARDOWN and join; no callback runs once it returns.
    void Stop();
    int ReconnectCount() const { return m_reconnects.load(); }
    int DropCount() const { return m_drops.load(); }

private:
    bool Open(CMurkRtspClient& client, std::string* error);
    void Run();
    void Deliver(InterleavedFrame& frame);
    void Hand(uint32_t type, std::vector<uint8_t>& block);
    // Waits before attempt `attempt` (0 = the first after a loss); false when stopped meanwhile.
    bool WaitBeforeReconnect(int attempt);

    const int m_handle;
    const MurkEndpoint m_endpoint;
    const std::string m_path;
    const LiveStreamSettings m_settings;
    std::shared_ptr<ReconnectSettings> m_reconnect;

    std::mutex m_mutex;  // guards the callback, m_client's replacement and m_stop's wake-up
    std::condition_variable m_wake;
    MurkStandardDataCallback m_callback = nullptr;
    void* m_user = nullptr;
    // Packets that arrived before the callback was installed (the key frame right after PLAY),
    // handed over first once it is; bounded so a stream nobody listens to holds little.
    static constexpr size_t kMaxEarlyPackets = 2048;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> m_early;
    bool m_earlyOverflow = false;
    std::unique_ptr<CMurkRtspClient> m_client;
    bool m_stop = false;

    std::string m_baseUrl;
    int m_keepAliveMs = 30000;
    bool m_keepAliveWithGetParameter = true;
    std::atomic<int> m_reconnects{0};
    std::atomic<int> m_drops{0};
    std::thread m_thread;
};

}  // namespace murk
