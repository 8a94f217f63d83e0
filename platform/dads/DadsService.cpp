// The discovery service behind DAD_StartService / DAD_StopService.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

#include "platform/dads/Dads.h"
#include "platform/dads/DadsAnswer.h"

// C linkage and default visibility keep the functions findable by their plain names even when the
// library is built with hidden visibility.
#define DADS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kProbeIntervalMs = 500;

// One worker thread polls a UDP socket and the read end of a pipe; Start creates all three and
// Stop tears them down. Both expect the caller to serialise them. The descriptors and the handler
// are written only while no worker runs, so the worker reads them without a lock.
class DadsService {
public:
    // Destroying a std::thread that is still joinable would terminate the process.
    ~DadsService() { Stop(); }

    bool Start(DadDiscoveryHandler handler)
    {
        // The old worker must be gone before its fields are overwritten. If a step below fails,
        // the service therefore stays stopped.
        Stop();
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free local port, to which the answers return. The pipe is
        // made only after the bind succeeds, so on failure the socket is all there is to close.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
            ::close(fd);
            return false;
        }
        m_fd = fd;
        m_handler = handler;
        // Comes last because the worker uses m_fd, m_wake and m_handler at once.
        m_thread = std::thread([this] { Run(); });
        return true;
    }

    bool Stop()
    {
        if (!m_thread.joinable())
            return false;
        const char byte = 1;
        // The byte ends the worker's poll at once instead of after up to 500 ms. The descriptors
        // are closed only after the join, since the worker may use them until then.
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
        m_thread.join();
        ::close(m_fd);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
        m_fd = m_wake[0] = m_wake[1] = -1;
        return true;
    }

    // Atomic because it may be set while the worker reads it.
    std::atomic<uint16_t> probePort{0};

private:
    // Asked before each probe, so a new port takes effect without a restart. An environment value
    // outside 1-65535, such as "70000" or "abc" (read as 0), falls through to the default.
    uint16_t Port() const
    {
        if (const uint16_t p = probePort.load(); p != 0)
            return p;
        if (const char* env = std::getenv("DADS_PROBE_PORT")) {
            const long v = std::strtol(env, nullptr, 10);
            if (v > 0 && v < 65536)
                return static_cast<uint16_t>(v);
        }
        return kDadsDefaultProbePort;
    }

    void Probe()
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(Port());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never anywhere else
        ::sendto(m_fd, kDadsProbe, std::strlen(kDadsProbe), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }

    void Run()
    {
        // Lives as long as one run, so a restart reports every answering device again.
        std::set<std::tuple<std::string, std::string, int>> seen;
        Probe();
        auto nextProbe = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProbeIntervalMs);
        for (;;) {
            // Waits only for what remains of the interval: an answer 200 ms after a probe leaves
            // about 300 ms. A negative value must not reach poll, which would then wait without
            // limit.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextProbe - std::chrono::steady_clock::now()).count();
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            const int ready = ::poll(fds, 2, left > 0 ? static_cast<int>(left) : 0);
            // Checked before the socket, so a stop request wins over a waiting answer.
            if (ready > 0 && (fds[1].revents & POLLIN))
                return;
            if (ready > 0 && (fds[0].revents & POLLIN)) {
                char buffer[2048];
                sockaddr_in from{};
                socklen_t len = sizeof(from);
                const ssize_t n = ::recvfrom(m_fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &len);
                if (n > 0 && (ntohl(from.sin_addr.s_addr) >> 24) == 127) {
                    DadsAnswer answer;
                    // emplace's second is true only on first insertion, which keeps the answers to
                    // later probes from calling the handler again.
                    if (ParseDadsAnswer(std::string(buffer, static_cast<size_t>(n)), answer) &&
                        seen.emplace(answer.mac, answer.ip, answer.port).second && m_handler != nullptr) {
                        m_handler(answer.name.c_str(), answer.model.c_str(), answer.mac.c_str(), answer.ip.c_str(), "", "",
                                  answer.port, 0, answer.serial.c_str(), answer.firmware.c_str(), answer.channels, 2, "", 0,
                                  "", nullptr);
                    }
                }
            }
            // Counts from now rather than from the missed time, so a handler that takes 1.2 s
            // delays the next probe but causes no burst.
            if (std::chrono::steady_clock::now() >= nextProbe) {
                Probe();
                nextProbe = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProbeIntervalMs);
            }
        }
    }

    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    DadDiscoveryHandler m_handler = nullptr;
    std::thread m_thread;
};

std::mutex g_mutex;  // serialises start and stop

DadsService& Service()
{
    static DadsService service;
    return service;
}

}  // namespace

DADS_EXPORT int32_t DAD_StartService(DadDiscoveryHandler handler)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return Service().Start(handler) ? 1 : 0;
}

DADS_EXPORT int32_t DAD_StopService()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return Service().Stop() ? 1 : 0;
}

DADS_EXPORT int32_t DAD_SetProbePort(uint16_t port)
{
    // Takes no lock: DAD_StopService holds g_mutex while it joins the worker, so a handler waiting
    // for that mutex here would never return.
    Service().probePort = port;
    return 1;
}
