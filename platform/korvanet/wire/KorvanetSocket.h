// Blocking socket helpers for the Korvanet protocol, shared by the client library and devsim.
// Every helper is loopback-only on the connecting side and never raises SIGPIPE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/korvanet/wire/KorvanetProtocol.h"

namespace korvanet::wire {

// Owns one file descriptor; closes it when destroyed.
class CSocketFd {
public:
    CSocketFd() = default;
    explicit CSocketFd(int fd) : m_fd(fd) {}
    ~CSocketFd() { Close(); }
    CSocketFd(const CSocketFd&) = delete;
    CSocketFd& operator=(const CSocketFd&) = delete;
    CSocketFd(CSocketFd&& other) noexcept : m_fd(other.Release()) {}
    CSocketFd& operator=(CSocketFd&& other) noexcept;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    int Release();
    void Close();
    // Wakes every thread blocked on the socket (their reads return 0) without closing the fd,
    // so a reader thread can be joined before the fd goes away.
    void Shutdown() const;

private:
    int m_fd = -1;
};

// True when text is a dotted IPv4 address inside 127.0.0.0/8.
bool IsLoopbackAddress(const char* text);

// Connects to a loopback address within timeoutMs. Invalid CSocketFd on failure; error says why.
CSocketFd ConnectLoopback(const char* address, uint16_t port, int timeoutMs, std::string* error);

bool SendAll(int fd, const void* data, size_t length);
bool RecvAll(int fd, void* data, size_t length);

// Sends one message: header, then first and second payload parts back to back.
bool SendMessage(int fd, uint16_t type, uint16_t status, uint32_t sequence, const void* payload,
                 uint32_t length, const void* payload2 = nullptr, uint32_t length2 = 0);

// Receives one message. False on end of stream, a broken header or an oversized payload.
bool RecvMessage(int fd, FrameHeader& header, std::vector<uint8_t>& payload);

// Copies text into a fixed field, always NUL-terminated, cut at the field's size.
void CopyText(char* field, size_t fieldSize, const char* text);

}  // namespace korvanet::wire
