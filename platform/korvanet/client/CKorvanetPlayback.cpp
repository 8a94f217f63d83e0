/*
 * Runs a playback or a download over its own connection, with one receive thread per object. Both
 * kinds share Open, which sends the request and reads the total from the reply, and ReceiveLoop,
 * which tells them apart by m_file: set for a download, null for a playback. The callbacks and the
 * file must therefore be in place before the thread starts. Positions, the end (-1) and a failed
 * download (-2) all reach the caller through the position callback.
 */
#include "platform/korvanet/client/CKorvanetPlayback.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace korvanet {

using namespace wire;

bool CKorvanetPlayback::Open(const std::string& address, uint16_t port, int timeoutMs,
                             uint16_t type, const void* request, uint32_t length)
{
    m_fd = ConnectLoopback(address.c_str(), port, timeoutMs, nullptr);
    if (!m_fd.Valid()) {
        return false;
    }
    // Splits milliseconds into seconds and microseconds: 2500 gives 2 s and 500000 us. The limit
    // covers the wait for the reply below.
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(m_fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    FrameHeader header{};
    std::vector<uint8_t> payload;
    // The reply must echo the request type, report kOk and carry exactly four bytes, the total;
    // anything else closes the connection and no thread is started.
    if (!SendMessage(m_fd.Get(), type, 0, 0, request, length) || !RecvMessage(m_fd.Get(), header, payload)
        || header.type != type || header.status != kOk || payload.size() != sizeof(int32_t)) {
        m_fd.Close();
        return false;
    }
    std::memcpy(&m_total, payload.data(), sizeof m_total);
    // A zero timeval removes the receive limit. With the old one left in place, a pause between
    // messages longer than timeoutMs would make a receive fail and end the loop.
    timeval forever{0, 0};
    setsockopt(m_fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &forever, sizeof forever);
    return true;
}

bool CKorvanetPlayback::OpenPlayback(const std::string& address, uint16_t port, int timeoutMs,
                                     const PlaybackOpenRequest& request,
                                     Korvanet_PlayDataCallback data, Korvanet_PosCallback pos,
                                     void* user)
{
    m_data = data;
    m_pos = pos;
    m_user = user;
    if (!Open(address, port, timeoutMs, kPlaybackOpen, &request, sizeof request)) {
        return false;
    }
    m_thread = std::thread([this] { ReceiveLoop(); });
    return true;
}

bool CKorvanetPlayback::OpenDownload(const std::string& address, uint16_t port, int timeoutMs,
                                     const DownloadOpenRequest& request, const char* savePath,
                                     Korvanet_PosCallback pos, void* user)
{
    m_pos = pos;
    m_user = user;
    if (!Open(address, port, timeoutMs, kDownloadOpen, &request, sizeof request)) {
        return false;
    }
    // Opened only after the device has accepted the request, because "wb" empties an existing
    // file: a refused download leaves the old one untouched.
    m_file = std::fopen(savePath, "wb");
    if (m_file == nullptr) {
        m_fd.Close();
        return false;
    }
    m_thread = std::thread([this] { ReceiveLoop(); });
    return true;
}

// True means the message was sent, not that the device carried it out, as no answer is awaited.
// The mutex keeps two callers' messages from mixing on the socket.
bool CKorvanetPlayback::Control(int32_t control, int32_t value)
{
    PlaybackControlRequest request{control, value};
    std::lock_guard lock(m_sendMutex);
    return m_fd.Valid() && m_file == nullptr
           && SendMessage(m_fd.Get(), kPlaybackControl, 0, 0, &request, sizeof request);
}

void CKorvanetPlayback::Stop()
{
    // Set before the shutdown, so that the receive it breaks off is not reported as a failed
    // download.
    m_stopping = true;
    m_fd.Shutdown();
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id()) {
            m_thread.detach();
        } else {
            m_thread.join();
        }
    }
    m_fd.Close();
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

void CKorvanetPlayback::ReceiveLoop()
{
    FrameHeader header{};
    std::vector<uint8_t> payload;
    bool ended = false;
    while (!ended && RecvMessage(m_fd.Get(), header, payload)) {
        // A media payload is a four-byte data type followed by the data, so 1028 bytes carry 1024
        // of data; a frame with nothing after the type is skipped.
        if (header.type == kMediaFrame && payload.size() > sizeof(int32_t)) {
            int32_t dataType;
            std::memcpy(&dataType, payload.data(), sizeof dataType);
            char* data = reinterpret_cast<char*>(payload.data() + sizeof dataType);
            const auto length = static_cast<int32_t>(payload.size() - sizeof dataType);
            if (m_file != nullptr) {
                const bool written = std::fwrite(data, 1, static_cast<size_t>(length), m_file) == static_cast<size_t>(length);
                // Capped at the total: with 900 of 1000 done, a block of 200 reports 1000, not
                // 1100. The 64-bit sum cannot overflow before the cap brings it back into int32_t
                // range.
                m_done = std::min<int64_t>(m_done + length, m_total);
                if (m_pos != nullptr) {
                    // -2 tells the caller the file could not be written (disk full or gone).
                    m_pos(m_handle, m_total, written ? static_cast<int32_t>(m_done) : -2, m_user);
                }
                if (!written) {
                    // Returns instead of leaving the loop, as the check after it would report -2 a
                    // second time.
                    return;
                }
            } else if (m_data != nullptr) {
                // The data lies in payload, which the next receive reuses, so the callback must
                // copy what it wants to keep.
                m_data(m_handle, dataType, data, length, m_user);
            }
        } else if (header.type == kPlaybackPosition && payload.size() == sizeof(PositionNotice)) {
            PositionNotice position;
            std::memcpy(&position, payload.data(), sizeof position);
            if (m_pos != nullptr) {
                m_pos(m_handle, position.total, position.position, m_user);
            }
        } else if (header.type == kStreamEnd) {
            // A file is complete only once its bytes are out of the buffer.
            const bool flushed = m_file == nullptr || std::fflush(m_file) == 0;
            if (m_pos != nullptr) {
                // A playback has nothing to flush and reports -1 here.
                m_pos(m_handle, m_total, flushed ? -1 : -2, m_user);
            }
            ended = true;
        }
    }
    // A download whose connection ended before the device said the file was complete is not
    // complete: say so, rather than leave the caller waiting for an end that never comes.
    if (!ended && !m_stopping && m_file != nullptr && m_pos != nullptr) {
        m_pos(m_handle, m_total, -2, m_user);
    }
}

}  // namespace korvanet
