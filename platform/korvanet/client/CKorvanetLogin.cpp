#include "platform/korvanet/client/CKorvanetLogin.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <cstring>

#include "platform/korvanet/korvanet.h"

namespace korvanet {

using namespace wire;

CKorvanetLogin::CKorvanetLogin(int32_t handle, std::string address, uint16_t port)
    : m_handle(handle), m_address(std::move(address)), m_port(port)
{
}

CKorvanetLogin::~CKorvanetLogin()
{
    Close();
}

bool CKorvanetLogin::Open(const char* user, const char* password, int connectTimeoutMs,
                          uint8_t* deviceInfo, int32_t& error, MessageSink messages, LostSink lost,
                          LinkTiming timing)
{
    std::string why;
    m_fd = ConnectLoopback(m_address.c_str(), m_port, connectTimeoutMs, &why);
    if (!m_fd.Valid()) {
        error = IsLoopbackAddress(m_address.c_str()) ? KORVANET_ERR_CONNECT : KORVANET_ERR_ADDRESS;
        return false;
    }
    LoginRequest request{};
    CopyText(request.user, sizeof request.user, user);
    CopyText(request.password, sizeof request.password, password);
    // The login answer is awaited on this thread, bounded by the connect time.
    timeval timeout{connectTimeoutMs / 1000, (connectTimeoutMs % 1000) * 1000};
    setsockopt(m_fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    FrameHeader header{};
    std::vector<uint8_t> payload;
    if (!SendMessage(m_fd.Get(), kLogin, 0, 0, &request, sizeof request)
        || !RecvMessage(m_fd.Get(), header, payload) || header.type != kLogin) {
        error = KORVANET_ERR_PROTOCOL;
        m_fd.Close();
        return false;
    }
    if (header.status != kOk || payload.size() != sizeof(LoginReply)) {
        error = header.status == kAuthFailed ? KORVANET_ERR_AUTH : KORVANET_ERR_PROTOCOL;
        m_fd.Close();
        return false;
    }
    BoundSocketWaits(m_fd.Get(), timing.silence);
    LoginReply reply;
    std::memcpy(&reply, payload.data(), sizeof reply);
    std::memcpy(m_token, reply.token, sizeof m_token);
    if (deviceInfo != nullptr) {
        std::memcpy(deviceInfo, reply.deviceInfo, kDeviceInfoSize);
    }
    m_messages = std::move(messages);
    m_lost_sink = std::move(lost);
    error = KORVANET_OK;
    m_thread = std::thread([this, timing] { ReceiveLoop(timing); });
    return true;
}

bool CKorvanetLogin::Close()
{
    if (!m_fd.Valid()) {
        return false;
    }
    bool said = false;
    // The device closes the connection once it has answered the logout: that end was asked for
    // and is no lost connection.
    m_closing = true;
    if (!m_lost) {
        uint16_t status = 0;
        std::vector<uint8_t> reply;
        said = Request(kLogout, nullptr, 0, nullptr, 0, 2000, status, reply) && status == kOk;
    }
    m_fd.Shutdown();
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id()) {
            m_thread.detach();  // closed from its own callback: it ends by itself
        } else {
            m_thread.join();
        }
    }
    m_fd.Close();
    return said || m_lost;
}

bool CKorvanetLogin::Request(uint16_t type, const void* payload, uint32_t length,
                             const void* payload2, uint32_t length2, int timeoutMs,
                             uint16_t& status, std::vector<uint8_t>& reply)
{
    uint32_t sequence;
    {
        std::lock_guard lock(m_mutex);
        if (m_lost) {
            return false;
        }
        sequence = ++m_sequence;
        m_pending.emplace(sequence, Pending{});
    }
    bool sent;
    {
        std::lock_guard lock(m_sendMutex);
        sent = SendMessage(m_fd.Get(), type, 0, sequence, payload, length, payload2, length2);
    }
    std::unique_lock lock(m_mutex);
    if (sent) {
        m_replied.wait_for(lock, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 2000),
                           [&] { return m_pending[sequence].done || m_lost; });
    }
    Pending pending = std::move(m_pending[sequence]);
    m_pending.erase(sequence);
    if (!pending.done) {
        return false;
    }
    status = pending.status;
    reply = std::move(pending.reply);
    return true;
}

void CKorvanetLogin::SendHeartbeat()
{
    // The answer matches no pending request and is dropped; hearing it is what counts. A request
    // being sent right now makes the device answer just as well, so a busy sender is not waited
    // for.
    std::unique_lock sending(m_sendMutex, std::try_to_lock);
    if (!sending.owns_lock()) {
        return;
    }
    uint32_t sequence;
    {
        std::lock_guard lock(m_mutex);
        sequence = ++m_sequence;
    }
    SendMessage(m_fd.Get(), kHeartbeat, 0, sequence, nullptr, 0);
}

void CKorvanetLogin::ReceiveLoop(LinkTiming timing)
{
    CLinkWatch watch(timing);
    FrameHeader header{};
    std::vector<uint8_t> payload;
    for (;;) {
        const LinkWait waited = watch.WaitReadable(m_fd.Get(), [this] { SendHeartbeat(); });
        if (waited == LinkWait::Silent) {
            // The device hangs with its connection open: end the connection, which it sees once
            // it runs again, and report the login lost as if the device had closed it.
            m_fd.Shutdown();
            break;
        }
        if (waited != LinkWait::Readable || !RecvMessage(m_fd.Get(), header, payload)) {
            break;
        }
        watch.Heard();
        if (header.type == kAlarmNotice) {
            if (payload.size() == sizeof(AlarmNotice) && m_messages && !m_closing) {
                m_messages(m_handle, payload.data(), static_cast<int32_t>(payload.size()));
            }
            continue;
        }
        std::lock_guard lock(m_mutex);
        auto found = m_pending.find(header.sequence);
        if (found != m_pending.end()) {
            found->second.done = true;
            found->second.status = header.status;
            found->second.reply = std::move(payload);
            payload = {};
            m_replied.notify_all();
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_lost = true;
        m_replied.notify_all();
    }
    if (!m_closing && m_lost_sink) {
        m_lost_sink(m_handle, m_port);
    }
}

}  // namespace korvanet
