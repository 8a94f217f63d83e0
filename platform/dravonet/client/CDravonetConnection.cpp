#include "platform/dravonet/client/CDravonetConnection.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

#include "platform/dravonet/wire/DravonetWire.h"

namespace dravonet {

CDravonetConnection::~CDravonetConnection()
{
    Close();
}

bool CDravonetConnection::Open(const char* address, uint16_t port, int waitMs, std::string* error)
{
    m_fd = korvanet::wire::ConnectLoopback(address, port, waitMs, error);
    if (!m_fd.Valid()) {
        return false;
    }
    if (m_heartbeatType != 0) {
        korvanet::wire::BoundSocketWaits(m_fd.Get(), m_timing.silence);
    }
    m_alive = true;
    m_thread = std::thread([this] { ReceiveLoop(); });
    return true;
}

void CDravonetConnection::SetKeepAlive(uint16_t heartbeatType, korvanet::wire::LinkTiming timing)
{
    m_heartbeatType = heartbeatType;
    m_timing = timing;
}

void CDravonetConnection::SendHeartbeat()
{
    // Its answer matches no waiting request and is dropped: hearing it is what counts. A request
    // being sent right now is answered just as well, so a busy sender is not waited for.
    std::unique_lock sending(m_sendMutex, std::try_to_lock);
    if (!sending.owns_lock()) {
        return;
    }
    uint32_t sequence;
    {
        std::lock_guard lock(m_replyMutex);
        sequence = m_nextSequence++;
        if (m_nextSequence == 0) {
            m_nextSequence = 1;
        }
    }
    wire::SendMessage(m_fd.Get(), m_heartbeatType, 0, sequence, nullptr, 0);
}

korvanet::wire::LinkWait CDravonetConnection::WaitKeptAlive(std::optional<korvanet::wire::CLinkWatch>& watch)
{
    // Until armed (the login's answer), the heartbeats would not be taken: look this often
    // whether it has been, and read whatever comes meanwhile.
    constexpr int kArmingLookMs = 20;
    while (!watch) {
        if (m_armed) {
            watch.emplace(m_timing);
            break;
        }
        pollfd waiter{m_fd.Get(), POLLIN, 0};
        const int ready = ::poll(&waiter, 1, kArmingLookMs);
        if (ready > 0) {
            return korvanet::wire::LinkWait::Readable;
        }
        if (ready < 0 && errno != EINTR) {
            return korvanet::wire::LinkWait::Error;
        }
    }
    return watch->WaitReadable(m_fd.Get(), [this] { SendHeartbeat(); });
}

void CDravonetConnection::ReceiveLoop()
{
    using korvanet::wire::LinkWait;
    std::optional<korvanet::wire::CLinkWatch> watch;
    wire::MessageHeader header{};
    std::vector<uint8_t> payload;
    for (;;) {
        // Without keep-alive (a stream) the receive blocks until the next message.
        if (m_heartbeatType != 0) {
            const LinkWait waited = WaitKeptAlive(watch);
            if (waited == LinkWait::Silent) {
                // The device hangs with its connection open: end it (the device sees that once
                // it runs again) and report it as a connection the device ended.
                m_fd.Shutdown();
                break;
            }
            if (waited != LinkWait::Readable) {
                break;
            }
        }
        if (!wire::RecvMessage(m_fd.Get(), header, payload)) {
            break;
        }
        if (watch) {
            watch->Heard();
        }
        if (header.sequence != 0) {
            std::lock_guard lock(m_replyMutex);
            auto it = m_replies.find(header.sequence);
            if (it != m_replies.end()) {
                it->second.done = true;
                it->second.status = header.status;
                it->second.payload = std::move(payload);
                payload.clear();
                m_replyArrived.notify_all();
            }
            continue;
        }
        if (m_push) {
            m_push(header, payload);
        }
    }
    {
        std::lock_guard lock(m_replyMutex);
        m_alive = false;
        m_replyArrived.notify_all();
    }
    if (!m_closing && m_closed) {
        m_closed();
    }
}

bool CDravonetConnection::Request(uint16_t type, const void* payload, uint32_t length, int waitMs,
                                  uint16_t& status, std::vector<uint8_t>& reply)
{
    uint32_t sequence;
    {
        std::lock_guard lock(m_replyMutex);
        if (!m_alive) {
            return false;
        }
        sequence = m_nextSequence++;
        if (m_nextSequence == 0) {
            m_nextSequence = 1;
        }
        m_replies[sequence] = Reply{};
    }
    bool sent;
    {
        std::lock_guard lock(m_sendMutex);
        sent = wire::SendMessage(m_fd.Get(), type, 0, sequence, payload, length);
    }
    std::unique_lock lock(m_replyMutex);
    bool done = sent && m_replyArrived.wait_for(lock, std::chrono::milliseconds(waitMs > 0 ? waitMs : 1000), [&] {
        return m_replies[sequence].done || !m_alive;
    });
    Reply result = std::move(m_replies[sequence]);
    m_replies.erase(sequence);
    if (!done || !result.done) {
        return false;
    }
    status = result.status;
    reply = std::move(result.payload);
    return true;
}

bool CDravonetConnection::Send(uint16_t type, const void* payload, uint32_t length)
{
    std::lock_guard lock(m_sendMutex);
    return m_alive && wire::SendMessage(m_fd.Get(), type, 0, 0, payload, length);
}

void CDravonetConnection::Close()
{
    std::lock_guard closeLock(m_closeMutex);
    m_closing = true;
    if (m_fd.Valid()) {
        m_fd.Shutdown();
    }
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id()) {
            m_thread.detach();  // the loop ends on its own once the handler returns
            return;
        }
        m_thread.join();
    }
    m_fd.Close();
}

}  // namespace dravonet
