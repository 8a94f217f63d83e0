/*
 * Accepts loopback TCP connections on one thread and runs the handler for each on a thread of its
 * own. The connection list, guarded by m_mutex, owns every descriptor and thread until
 * ReapFinished joins the thread and closes the descriptor. The accept loop reaps finished
 * connections as it goes, and Stop ends that loop first, then shuts down and reaps whatever is
 * left. Stop must not run on a handler's thread, because it joins those threads.
 */
#include "tools/devsim/net/CTcpServer.h"

#include "tools/devsim/net/LoopbackHost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace devsim {

CTcpServer::CTcpServer(Handler handler) : m_handler(std::move(handler)) {}

CTcpServer::~CTcpServer()
{
    Stop();
}

bool CTcpServer::Start(uint16_t port, std::string& error)
{
    return Start(kDefaultHost, port, error);
}

bool CTcpServer::Start(const std::string& host, uint16_t port, std::string& error)
{
    sockaddr_in address{};
    if (!ParseLoopbackHost(host, address.sin_addr)) {
        error = "not a loopback address: " + host;
        return false;
    }
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Lets the server bind its port again while old connections of an earlier run linger in
    // TIME_WAIT.
    int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listenFd, 64) != 0) {
        error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    // With port 0 the kernel chose the port, so the real number is read back for Port().
    socklen_t length = sizeof address;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_running = true;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void CTcpServer::Stop()
{
    // The exchange turns a second Stop, or one without a successful Start, into a no-op. Clearing
    // the flag before the shutdown below means the woken accept loop sees it and leaves.
    if (!m_running.exchange(false)) {
        return;
    }
    ::shutdown(m_listenFd, SHUT_RDWR);
    if (m_acceptThread.joinable()) {
        m_acceptThread.join();
    }
    ::close(m_listenFd);
    m_listenFd = -1;
    // The accept thread is joined by now, so no connection can be added behind this call; the
    // shutdown ends blocked reads, which lets the join in ReapFinished finish.
    DropAll();
    ReapFinished(true);
}

void CTcpServer::DropAll()
{
    std::lock_guard lock(m_mutex);
    for (auto& connection : m_connections) {
        if (!connection->finished) {
            ::shutdown(connection->fd, SHUT_RDWR);
        }
    }
}

int CTcpServer::OpenConnections() const
{
    std::lock_guard lock(m_mutex);
    int open = 0;
    for (const auto& connection : m_connections) {
        open += connection->finished ? 0 : 1;
    }
    return open;
}

void CTcpServer::AcceptLoop()
{
    while (m_running) {
        pollfd waiter{m_listenFd, POLLIN, 0};
        // The 200 ms limit lets an idle server still reap finished connections.
        int ready = ::poll(&waiter, 1, 200);
        if (!m_running) {
            break;
        }
        if (ready <= 0) {
            ReapFinished(false);
            continue;
        }
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Called before the lock is taken, since it locks the same non-recursive mutex.
        ReapFinished(false);
        auto connection = std::make_unique<Connection>();
        // The pointer stays valid when the unique_ptr moves between lists, because the Connection
        // itself does not move.
        Connection* raw = connection.get();
        raw->fd = fd;
        // Held until the connection is listed, so a handler that calls OpenConnections or DropAll
        // finds itself in the list.
        std::lock_guard lock(m_mutex);
        raw->thread = std::thread([this, raw] {
            m_handler(raw->fd);
            // The peer learns at once that the connection ended; the fd itself stays open until
            // the thread is joined so that DropAll never hits a reused fd number.
            ::shutdown(raw->fd, SHUT_RDWR);
            raw->finished = true;
        });
        m_connections.push_back(std::move(connection));
    }
}

void CTcpServer::ReapFinished(bool all)
{
    // Entries are moved out under the lock but joined after it: a handler waiting for m_mutex
    // could never end if the joining thread held it.
    std::list<std::unique_ptr<Connection>> done;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (all || (*it)->finished) {
                done.push_back(std::move(*it));
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& connection : done) {
        if (connection->thread.joinable()) {
            connection->thread.join();
        }
        ::close(connection->fd);
    }
}

}  // namespace devsim
