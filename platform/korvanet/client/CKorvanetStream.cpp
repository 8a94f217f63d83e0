/*
 * Carries a live stream or a talk over its own connection: Open performs the handshake and starts
 * the receive thread, which hands media and talk data to the callbacks. m_callbackMutex guards the
 * callbacks and the hold flag and stays locked while a callback runs, so changing a callback waits
 * for the one in progress. Sending has its own mutex and is not held up by a slow callback.
 */
#include "platform/korvanet/client/CKorvanetStream.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <cstring>

namespace korvanet {

using namespace wire;

bool CKorvanetStream::Open(const std::string& address, uint16_t port, int timeoutMs,
                           uint16_t openType, const void* request, uint32_t length,
                           bool holdUntilCallback)
{
    // Set before the thread exists, so a held stream cannot read and drop its first frames before
    // a data callback is there.
    m_held = holdUntilCallback;
    m_fd = ConnectLoopback(address.c_str(), port, timeoutMs, nullptr);
    if (!m_fd.Valid()) {
        return false;
    }
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(m_fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    FrameHeader header{};
    std::vector<uint8_t> payload;
    if (!SendMessage(m_fd.Get(), openType, 0, 0, request, length)
        || !RecvMessage(m_fd.Get(), header, payload) || header.type != openType
        || header.status != kOk) {
        m_fd.Close();
        return false;
    }
    timeval forever{0, 0};
    setsockopt(m_fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &forever, sizeof forever);
    m_thread = std::thread([this] { ReceiveLoop(); });
    return true;
}

void CKorvanetStream::Stop()
{
    {
        std::lock_guard lock(m_callbackMutex);
        // Without this, a thread still waiting for its first callback would never wake and the
        // join below would hang.
        m_held = false;
    }
    m_released.notify_all();
    m_fd.Shutdown();
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id()) {
            m_thread.detach();
        } else {
            m_thread.join();
        }
    }
    m_fd.Close();
}

bool CKorvanetStream::SetDataCallback(Korvanet_DataCallback fn, void* user)
{
    {
        std::lock_guard lock(m_callbackMutex);
        m_dataFn = fn;
        m_dataUser = user;
        // Ends the hold for good, even when fn is null; frames that then find no callback are read
        // and dropped.
        m_held = false;
    }
    m_released.notify_all();
    return true;
}

bool CKorvanetStream::ClearDataCallback(Korvanet_DataCallback fn, void* user)
{
    // Once this returns true, no call with the old user pointer is running or will start, so the
    // caller may free what it points to.
    std::lock_guard lock(m_callbackMutex);
    if (m_dataFn != fn || m_dataUser != user) {
        return false;
    }
    m_dataFn = nullptr;
    m_dataUser = nullptr;
    return true;
}

void CKorvanetStream::SetTalkCallback(Korvanet_TalkCallback fn, void* user)
{
    // Leaves the hold alone: a held stream delivers no talk data until SetDataCallback or Stop
    // releases it.
    std::lock_guard lock(m_callbackMutex);
    m_talkFn = fn;
    m_talkUser = user;
}

bool CKorvanetStream::Send(uint16_t type, const void* data, uint32_t length)
{
    std::lock_guard lock(m_sendMutex);
    return m_fd.Valid() && SendMessage(m_fd.Get(), type, 0, 0, data, length);
}

void CKorvanetStream::ReceiveLoop()
{
    {
        std::unique_lock lock(m_callbackMutex);
        // The wait gives up the mutex, which lets SetDataCallback in to clear the flag.
        m_released.wait(lock, [this] { return !m_held; });
    }
    FrameHeader header{};
    std::vector<uint8_t> payload;
    while (RecvMessage(m_fd.Get(), header, payload)) {
        std::lock_guard lock(m_callbackMutex);
        if (header.type == kMediaFrame && payload.size() > sizeof(int32_t) && m_dataFn != nullptr) {
            int32_t dataType;
            std::memcpy(&dataType, payload.data(), sizeof dataType);
            // Type and data are split as four bytes and the rest: a payload of 104 gives a length
            // of 100. The pointer is good only during the call.
            m_dataFn(m_handle, dataType, reinterpret_cast<char*>(payload.data() + sizeof dataType),
                     static_cast<int32_t>(payload.size() - sizeof dataType), m_dataUser);
        } else if (header.type == kTalkDown && m_talkFn != nullptr) {
            m_talkFn(m_handle, reinterpret_cast<char*>(payload.data()),
                     static_cast<int32_t>(payload.size()), 0, m_talkUser);
        }
    }
}

}  // namespace korvanet
