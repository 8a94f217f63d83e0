// One TCP connection of the Dravonet client: a receive thread that hands replies to the waiting
// request and every push to the owner's push handler.
//
// Threads: Request and Send may be called from any thread; the push and closed handlers run on
// the receive thread. Close may be called from any thread, also the receive thread itself; when
// called elsewhere it returns after the receive thread has ended.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dravonet/wire/DravonetProtocol.h"
#include "platform/korvanet/wire/KorvanetSocket.h"
#include "platform/korvanet/wire/LinkWatch.h"

namespace dravonet {

class CDravonetConnection {
public:
    using PushHandler = std::function<void(const wire::MessageHeader&, std::vector<uint8_t>&)>;
    using ClosedHandler = std::function<void()>;

    CDravonetConnection() = default;
    ~CDravonetConnection();
    CDravonetConnection(const CDravonetConnection&) = delete;
    CDravonetConnection& operator=(const CDravonetConnection&) = delete;

    // Connects and starts the receive thread. Handlers must be set before.
    bool Open(const char* address, uint16_t port, int waitMs, std::string* error);
    void SetPushHandler(PushHandler handler) { m_push = std::move(handler); }
    // Called once when the peer ended the connection, or went silent while kept alive (not after
    // Close).
    void SetClosedHandler(ClosedHandler handler) { m_closed = std::move(handler); }
    // Makes this a connection that is kept alive (set before Open): once armed, a request of
    // heartbeatType goes out every timing.heartbeat, and a peer from which nothing came for
    // timing.silence is taken as gone, its connection ended and the closed handler called.
    void SetKeepAlive(uint16_t heartbeatType, korvanet::wire::LinkTiming timing);
    // Starts the heartbeats; before, the peer would not take them (the login is not answered yet).
    void ArmKeepAlive() { m_armed = true; }

    // Sends a request and waits for its reply. False on a send failure, a lost connection or no
    // reply within waitMs; status and payload are the reply's.
    bool Request(uint16_t type, const void* payload, uint32_t length, int waitMs, uint16_t& status,
                 std::vector<uint8_t>& reply);
    bool Send(uint16_t type, const void* payload, uint32_t length);

    void Close();
    // From now on the end of the connection is expected (a logout is under way): the closed
    // handler is not called for it.
    void ExpectEnd() { m_closing = true; }
    bool Alive() const { return m_alive.load(); }

private:
    struct Reply {
        bool done = false;
        uint16_t status = 0;
        std::vector<uint8_t> payload;
    };

    void ReceiveLoop();
    // Waits for the next message of a kept-alive connection; `watch` starts once armed.
    korvanet::wire::LinkWait WaitKeptAlive(std::optional<korvanet::wire::CLinkWatch>& watch);
    void SendHeartbeat();

    korvanet::wire::CSocketFd m_fd;
    std::thread m_thread;
    PushHandler m_push;
    ClosedHandler m_closed;
    std::atomic<bool> m_alive{false};
    std::atomic<bool> m_closing{false};
    uint16_t m_heartbeatType = 0;  // 0: not kept alive
    korvanet::wire::LinkTiming m_timing;
    std::atomic<bool> m_armed{false};
    std::mutex m_sendMutex;

    std::mutex m_replyMutex;
    std::condition_variable m_replyArrived;
    uint32_t m_nextSequence = 1;
    std::map<uint32_t, Reply> m_replies;  // guarded by m_replyMutex
    std::mutex m_closeMutex;
};

}  // namespace dravonet
