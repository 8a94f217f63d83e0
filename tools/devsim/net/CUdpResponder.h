// A loopback UDP responder: every datagram that arrives on 127.0.0.1:port is handed to the
// answer function and each non-empty answer is sent back to the sender, which must itself be a
// loopback address (anything else is ignored).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace devsim {

class CUdpResponder {
public:
    using Answer = std::function<std::vector<std::vector<uint8_t>>(const std::vector<uint8_t>&)>;

    explicit CUdpResponder(Answer answer);
    ~CUdpResponder();
    CUdpResponder(const CUdpResponder&) = delete;
    CUdpResponder& operator=(const CUdpResponder&) = delete;

    bool Start(uint16_t port, std::string& error);
    void Stop();
    uint16_t Port() const { return m_port; }

private:
    void Loop();

    Answer m_answer;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

}  // namespace devsim
