// One login: the control connection to a device, its receive thread and pending requests.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/korvanet/wire/KorvanetSocket.h"
#include "platform/korvanet/wire/LinkWatch.h"

namespace korvanet {

class CKorvanetLogin {
public:
    // Called on the receive thread: a device message (12-byte record), and the end of the
    // connection when nobody asked for it.
    using MessageSink = std::function<void(int32_t login, const uint8_t* record, int32_t length)>;
    using LostSink = std::function<void(int32_t login, uint16_t port)>;

    CKorvanetLogin(int32_t handle, std::string address, uint16_t port);
    ~CKorvanetLogin();
    CKorvanetLogin(const CKorvanetLogin&) = delete;
    CKorvanetLogin& operator=(const CKorvanetLogin&) = delete;

    // Connects and logs in; on success the receive thread runs, which keeps the login alive with
    // heartbeats and ends it as lost when the device stays silent for the timing's limit. error
    // gets a KorvanetError.
    bool Open(const char* user, const char* password, int connectTimeoutMs, uint8_t* deviceInfo,
              int32_t& error, MessageSink messages, LostSink lost, wire::LinkTiming timing);
    // Logs out and ends the receive thread. No sink runs once it returns.
    bool Close();

    // Sends one request and waits for its reply. False on timeout or a lost connection.
    bool Request(uint16_t type, const void* payload, uint32_t length, const void* payload2,
                 uint32_t length2, int timeoutMs, uint16_t& status, std::vector<uint8_t>& reply);

    int32_t Handle() const { return m_handle; }
    const std::string& Address() const { return m_address; }
    uint16_t Port() const { return m_port; }
    const uint8_t* Token() const { return m_token; }
    bool Connected() const { return !m_lost; }

private:
    struct Pending {
        bool done = false;
        uint16_t status = 0;
        std::vector<uint8_t> reply;
    };

    void ReceiveLoop(wire::LinkTiming timing);
    void SendHeartbeat();

    const int32_t m_handle;
    const std::string m_address;
    const uint16_t m_port;
    uint8_t m_token[wire::kTokenSize] = {};
    wire::CSocketFd m_fd;
    std::thread m_thread;
    MessageSink m_messages;
    LostSink m_lost_sink;
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_lost{false};

    std::mutex m_sendMutex;
    std::mutex m_mutex;  // guards m_pending, m_sequence
    std::condition_variable m_replied;
    std::map<uint32_t, Pending> m_pending;
    uint32_t m_sequence = 0;
};

}  // namespace korvanet
