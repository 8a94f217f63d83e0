// The RTSP server of one simulated IP camera on a loopback address: OPTIONS, DESCRIBE, SETUP (RTP/AVP/TCP
// interleaved), PLAY, GET_PARAMETER (keep-alive), SET_PARAMETER (PTZ) and TEARDOWN, with Digest
// or Basic authentication, streaming its loops paced at their frame rate.
//
// Threads: an accept thread, and one thread per connection that answers requests and streams.
// Every public method may be called from any thread; Stop joins every thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/devsim/rtsp/RtspServerConfig.h"

namespace devsim {

class CRtspConnection;

struct RtspServerStats {
    uint64_t connections = 0;
    uint64_t authFailures = 0;
    uint64_t plays = 0;
    uint64_t keepAlives = 0;
    uint64_t teardowns = 0;
    uint64_t ptzRequests = 0;
    uint64_t framesSent = 0;
    uint64_t packetsSent = 0;
};

class CRtspServer {
public:
    explicit CRtspServer(RtspServerConfig config);
    ~CRtspServer();
    CRtspServer(const CRtspServer&) = delete;
    CRtspServer& operator=(const CRtspServer&) = delete;

    // Listens on 127.0.0.1:port (0 = a free port).
    bool Start(uint16_t port, std::string& error);
    // Listens on host:port; a host outside 127.0.0.0/8 is refused.
    bool Start(const std::string& host, uint16_t port, std::string& error);
    void Stop();
    uint16_t Port() const { return m_port; }
    // Closes every open connection (the camera "drops"); new connections are still accepted.
    void DropConnections();
    RtspServerStats Stats() const;
    int OpenConnections() const;

    // Counters the connections add to.
    struct Counters {
        std::atomic<uint64_t> connections{0}, authFailures{0}, plays{0}, keepAlives{0}, teardowns{0},
            ptzRequests{0}, framesSent{0}, packetsSent{0};
    };

private:
    void AcceptLoop();
    void Reap(bool all);

    const RtspServerConfig m_config;
    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    uint16_t m_port = 0;
    std::atomic<bool> m_running{false};
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;  // guards m_connections
    std::list<std::unique_ptr<CRtspConnection>> m_connections;
    std::shared_ptr<Counters> m_counters = std::make_shared<Counters>();
};

}  // namespace devsim
