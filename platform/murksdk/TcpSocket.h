// A connected TCP socket (RAII over a POSIX descriptor) with bounded waits.
//
// One thread uses a socket at a time, except ShutdownBoth, which any thread may call to wake a
// reader blocked in Wait or Receive (a stop or a dropped-connection test).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace murk {

class TcpSocket {
public:
    TcpSocket() = default;
    explicit TcpSocket(int fd) : m_fd(fd) {}
    TcpSocket(TcpSocket&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;
    ~TcpSocket() { Close(); }

    // Connects to an IPv4 address text within timeoutMs. False with a reason in *error.
    bool Connect(const std::string& address, uint16_t port, int timeoutMs, std::string* error);
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    void Close();
    void ShutdownBoth();
    // Ends reading only: a reader blocked in WaitReadable wakes and sees the end, while a last
    // request (TEARDOWN) can still be sent.
    void ShutdownRead();

    // Sends every byte (waits up to timeoutMs for room); false when the peer is gone.
    bool SendAll(const void* data, size_t size, int timeoutMs = 5000);
    bool SendAll(const std::string& text, int timeoutMs = 5000) { return SendAll(text.data(), text.size(), timeoutMs); }
    // Waits until readable (true) or timeoutMs passed (false); a negative timeout waits forever.
    bool WaitReadable(int timeoutMs);
    // Reads what is there: > 0 bytes, 0 the peer closed, -1 error, -2 nothing there yet.
    long Receive(void* buffer, size_t size);

private:
    int m_fd = -1;
};

}  // namespace murk
