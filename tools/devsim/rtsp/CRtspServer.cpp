/*
 * Listens on a loopback address and gives each accepted client a CRtspConnection with its own
 * thread. The accept thread adds connections to a list and removes finished ones, while other
 * threads may drop or count them; m_mutex guards that list. Stop wakes the accept thread through a
 * pipe, waits for it and then ends the remaining connections. The connections refer to this
 * object's configuration, so they must be gone before it is destroyed.
 */
#include "tools/devsim/rtsp/CRtspServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/devsim/net/LoopbackHost.h"
#include "tools/devsim/rtsp/CRtspConnection.h"

namespace devsim {

CRtspServer::CRtspServer(RtspServerConfig config) : m_config(std::move(config)) {}

CRtspServer::~CRtspServer()
{
    Stop();
}

bool CRtspServer::Start(uint16_t port, std::string& error)
{
    return Start(kDefaultHost, port, error);
}

bool CRtspServer::Start(const std::string& host, uint16_t port, std::string& error)
{
    // A server that is already running keeps its address and port; the arguments are then ignored.
    if (m_running)
        return true;
    sockaddr_in addr{};
    if (!ParseLoopbackHost(host, addr.sin_addr)) {
        error = "not a loopback address: " + host;
        return false;
    }
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(m_listenFd, 16) != 0) {
        error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    // Port 0 lets the system choose, so the real port is read back from the socket.
    socklen_t len = sizeof(addr);
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    if (::pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    // Set before the thread starts, since AcceptLoop would otherwise see false and return at once.
    m_running = true;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void CRtspServer::Stop()
{
    // The exchange lets a single caller do the shutdown, and makes Stop harmless on a server that
    // never started.
    if (!m_running.exchange(false))
        return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakePipe[1], &byte, 1);
    // The accept thread must be gone first: it could otherwise add a connection after the final
    // Reap, or poll descriptors that are being closed.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    Reap(true);
    ::close(m_listenFd);
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
    m_listenFd = m_wakePipe[0] = m_wakePipe[1] = -1;
}

void CRtspServer::AcceptLoop()
{
    while (m_running) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        // The one-second limit lets finished connections be reaped even when no new client
        // arrives.
        const int ready = ::poll(fds, 2, 1000);
        Reap(false);
        // A byte in the pipe means Stop has cleared m_running, so going back to the loop condition
        // ends the thread.
        if (ready <= 0 || (fds[1].revents & POLLIN))
            continue;
        sockaddr_in peer{};
        socklen_t len = sizeof(peer);
        const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        // Only loopback peers are served.
        if ((ntohl(peer.sin_addr.s_addr) >> 24) != 127) {
            ::close(fd);
            continue;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        ++m_counters->connections;
        // Listed before it serves anything: a drop must reach every connection a client may
        // already play on, and on a loaded machine this thread may run again only after the
        // client's PLAY was answered and its pictures shown.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connections.push_back(std::make_unique<CRtspConnection>(fd, m_config, m_counters));
        m_connections.back()->Start();
    }
}

// Joins finished connections (all of them when stopping).
void CRtspServer::Reap(bool all)
{
    // Connections are moved out under the lock but joined after it is released. A connection's
    // thread may be inside a callback that needs m_mutex, for example through OpenConnections, and
    // joining with the lock held would then deadlock.
    std::list<std::unique_ptr<CRtspConnection>> done;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (all || (*it)->Finished()) {
                if (all)
                    (*it)->Close();
                done.push_back(std::move(*it));
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& connection : done)
        connection->Join();
}

void CRtspServer::DropConnections()
{
    // Closes without waiting or removing: entries stay listed until the accept thread reaps them,
    // and OpenConnections counts them until their threads have finished.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& connection : m_connections)
        connection->Close();
}

int CRtspServer::OpenConnections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int open = 0;
    for (const auto& connection : m_connections)
        open += connection->Finished() ? 0 : 1;
    return open;
}

RtspServerStats CRtspServer::Stats() const
{
    // The counters are read one after another, so while clients are active the fields may belong
    // to slightly different moments.
    RtspServerStats s;
    s.connections = m_counters->connections;
    s.authFailures = m_counters->authFailures;
    s.plays = m_counters->plays;
    s.keepAlives = m_counters->keepAlives;
    s.teardowns = m_counters->teardowns;
    s.ptzRequests = m_counters->ptzRequests;
    s.framesSent = m_counters->framesSent;
    s.packetsSent = m_counters->packetsSent;
    return s;
}

}  // namespace devsim
