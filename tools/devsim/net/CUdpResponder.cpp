#include "tools/devsim/net/CUdpResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace devsim {

namespace {

// A probe larger than this is not a probe of any family we serve.
constexpr size_t kMaxProbe = 2048;

}  // namespace

CUdpResponder::CUdpResponder(Answer answer) : m_answer(std::move(answer)) {}

CUdpResponder::~CUdpResponder()
{
    Stop();
}

bool CUdpResponder::Start(uint16_t port, std::string& error)
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = "cannot bind UDP 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    // Port 0 lets the kernel pick a free port, which is read back here.
    socklen_t length = sizeof address;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_running = true;
    m_thread = std::thread([this] { Loop(); });
    return true;
}

void CUdpResponder::Stop()
{
    if (!m_running.exchange(false)) {
        return;
    }
    // Nothing wakes the thread, so this can take until the 100 ms poll runs out, or longer if an
    // answer is being made. The socket is closed only afterwards, so Loop never polls a closed or
    // reused descriptor.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    ::close(m_fd);
    m_fd = -1;
}

void CUdpResponder::Loop()
{
    // Longer datagrams are cut to this size by recvfrom.
    std::vector<uint8_t> buffer(kMaxProbe);
    while (m_running) {
        pollfd waiter{m_fd, POLLIN, 0};
        if (::poll(&waiter, 1, 100) <= 0) {
            continue;
        }
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        ssize_t got = ::recvfrom(m_fd, buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&sender), &length);
        if (got <= 0 || (ntohl(sender.sin_addr.s_addr) >> 24) != 127) {
            continue;
        }
        std::vector<uint8_t> probe(buffer.begin(), buffer.begin() + got);
        // The callback runs on this thread and may return several datagrams, sent in order, or
        // none to stay silent.
        for (const auto& answer : m_answer(probe)) {
            if (!answer.empty()) {
                ::sendto(m_fd, answer.data(), answer.size(), 0,
                         reinterpret_cast<const sockaddr*>(&sender), length);
            }
        }
    }
}

}  // namespace devsim
