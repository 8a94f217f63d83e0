// A loopback TCP server: one accept thread, one thread per connection.
//
// It binds one loopback address (127.0.0.1 unless told another of 127.0.0.0/8). Each accepted connection runs the handler on its own thread until the
// handler returns; DropAll shuts every open connection down (the handlers' reads return 0), and
// Stop also closes the listener and joins every thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace devsim {

class CTcpServer {
public:
    // Runs on the connection's thread; the fd is closed after it returns.
    using Handler = std::function<void(int fd)>;

    explicit CTcpServer(Handler handler);
    ~CTcpServer();
    CTcpServer(const CTcpServer&) = delete;
    CTcpServer& operator=(const CTcpServer&) = delete;

    // Binds 127.0.0.1:port (0 = a free port) and starts accepting.
    bool Start(uint16_t port, std::string& error);
    // Binds host:port; a host outside 127.0.0.0/8 is refused.
    bool Start(const std::string& host, uint16_t port, std::string& error);
    void Stop();
    uint16_t Port() const { return m_port; }

    // Shuts down every open connection; the listener keeps accepting new ones.
    void DropAll();
    int OpenConnections() const;

private:
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    void AcceptLoop();
    void ReapFinished(bool all);

    Handler m_handler;
    int m_listenFd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_running{false};
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    std::list<std::unique_ptr<Connection>> m_connections;
};

}  // namespace devsim
