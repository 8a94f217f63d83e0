/*
 * Carries framed messages over blocking TCP sockets to loopback addresses. ConnectLoopback yields
 * an owned descriptor; SendMessage and RecvMessage then work on its raw number, using SendAll and
 * RecvAll to cope with partial transfers. No lock is taken here, so callers sharing a socket must
 * let one message finish before the next starts in the same direction. After a failed send or
 * receive the position in the byte stream is unknown, and the connection cannot be used further.
 */
#include "platform/korvanet/wire/KorvanetSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace korvanet::wire {

// Without the self check, Close would end the very descriptor being moved. Release leaves the
// source at -1, so one object owns it.
CSocketFd& CSocketFd::operator=(CSocketFd&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = other.Release();
    }
    return *this;
}

int CSocketFd::Release()
{
    return std::exchange(m_fd, -1);
}

void CSocketFd::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // Makes a second Close harmless; the system may already have given the old number to
        // another file.
        m_fd = -1;
    }
}

// Wakes a thread blocked in recv on this socket, which then sees the end of the stream. The
// descriptor stays open, so its number cannot be reused while that thread still holds it.
void CSocketFd::Shutdown() const
{
    if (m_fd >= 0) {
        ::shutdown(m_fd, SHUT_RDWR);
    }
}

bool IsLoopbackAddress(const char* text)
{
    if (text == nullptr) {
        return false;
    }
    in_addr address{};
    // Accepts dotted IPv4 text only; host names, even localhost, fail here.
    if (inet_pton(AF_INET, text, &address) != 1) {
        return false;
    }
    return (ntohl(address.s_addr) >> 24) == 127;
}

CSocketFd ConnectLoopback(const char* address, uint16_t port, int timeoutMs, std::string* error)
{
    auto fail = [error](const char* why) {
        if (error != nullptr) {
            *error = why;
        }
        return CSocketFd();
    };
    if (!IsLoopbackAddress(address)) {
        return fail("not a loopback address");
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    inet_pton(AF_INET, address, &target.sin_addr);

    // Non-blocking during the connect, so that the poll below sets the time limit.
    CSocketFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.Valid()) {
        return fail("socket failed");
    }
    int rc = ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (rc != 0 && errno != EINPROGRESS) {
        return fail("connection refused");
    }
    if (rc != 0) {
        pollfd waiter{fd.Get(), POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&waiter, 1, timeoutMs > 0 ? timeoutMs : 2000);
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0) {
            return fail("connect timed out");
        }
        // Writable only means the attempt has ended; SO_ERROR tells whether it succeeded.
        int soError = 0;
        socklen_t len = sizeof soError;
        ::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &soError, &len);
        if (soError != 0) {
            return fail("connection refused");
        }
    }
    // Back to blocking: SendAll and RecvAll treat EAGAIN as a failure.
    int flags = ::fcntl(fd.Get(), F_GETFL);
    ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
    int one = 1;
    ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool SendAll(int fd, const void* data, size_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (length > 0) {
        ssize_t sent = ::send(fd, bytes, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

bool RecvAll(int fd, void* data, size_t length)
{
    auto* bytes = static_cast<uint8_t*>(data);
    while (length > 0) {
        ssize_t got = ::recv(fd, bytes, length, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the peer closed; bytes already read are then an incomplete block.
        if (got <= 0) {
            return false;
        }
        bytes += got;
        length -= static_cast<size_t>(got);
    }
    return true;
}

bool SendMessage(int fd, uint16_t type, uint16_t status, uint32_t sequence, const void* payload,
                 uint32_t length, const void* payload2, uint32_t length2)
{
    // The length counts both parts even when a pointer is null, so a null part must come with
    // length 0 or the peer waits for bytes that are not sent.
    FrameHeader header{kMagic, type, status, sequence, length + length2};
    iovec parts[3] = {
        {&header, sizeof header},
        {const_cast<void*>(payload), payload != nullptr ? length : 0},
        {const_cast<void*>(payload2), payload2 != nullptr ? length2 : 0},
    };
    size_t total = sizeof header + parts[1].iov_len + parts[2].iov_len;
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 3;
    ssize_t sent;
    do {
        sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        return false;
    }
    if (static_cast<size_t>(sent) == total) {
        return true;
    }
    // A short write: finish the remainder part by part.
    size_t skip = static_cast<size_t>(sent);
    // With parts of 16, 100 and 50 bytes and 40 sent, the header is passed over, skip drops to 24,
    // the second part sends its last 76 bytes and the third goes whole. Empty parts are passed
    // over too.
    for (const iovec& part : parts) {
        if (skip >= part.iov_len) {
            skip -= part.iov_len;
            continue;
        }
        if (!SendAll(fd, static_cast<const uint8_t*>(part.iov_base) + skip, part.iov_len - skip)) {
            return false;
        }
        skip = 0;
    }
    return true;
}

bool RecvMessage(int fd, FrameHeader& header, std::vector<uint8_t>& payload)
{
    if (!RecvAll(fd, &header, sizeof header)) {
        return false;
    }
    // Checked before the resize, so a bad length cannot make the buffer grow beyond kMaxPayload.
    if (header.magic != kMagic || header.length > kMaxPayload) {
        return false;
    }
    payload.resize(header.length);
    return header.length == 0 || RecvAll(fd, payload.data(), header.length);
}

void CopyText(char* field, size_t fieldSize, const char* text)
{
    if (fieldSize == 0) {
        return;
    }
    // Clears the whole field so no old memory goes out with the record. Copying one byte less
    // keeps a final zero: a 32-byte field holds 31 characters, and longer text is cut.
    std::memset(field, 0, fieldSize);
    if (text != nullptr) {
        std::strncpy(field, text, fieldSize - 1);
    }
}

}  // namespace korvanet::wire
