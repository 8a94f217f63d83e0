#include "platform/dravonet/client/CDravonetConnection.h"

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
    m_alive = true;
    m_thread = std::thread([this] { ReceiveLoop(); });
    return true;
}

void CDravonetConnection::ReceiveLoop()
{
    wire::MessageHeader header{};
    std::vector<uint8_t> payload;
    while (wire::RecvMessage(m_fd.Get(), header, payload)) {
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
