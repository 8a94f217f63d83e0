// One client connection of the simulated camera's RTSP server, served on its own thread:
// requests are answered in order and, once PLAY was answered, the stream's pictures are sent
// as interleaved RTP packets at the loop's frame rate between them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/murksdk/RtspAuth.h"
#include "platform/murksdk/RtspMessage.h"
#include "platform/murksdk/TcpSocket.h"
#include "tools/devsim/rtsp/CH264RtpPacketizer.h"
#include "tools/devsim/rtsp/CRtspServer.h"
#include "tools/devsim/rtsp/RtspServerConfig.h"

namespace devsim {

class CRtspConnection {
public:
    CRtspConnection(int fd, const RtspServerConfig& config, std::shared_ptr<CRtspServer::Counters> counters);
    ~CRtspConnection();
    CRtspConnection(const CRtspConnection&) = delete;
    CRtspConnection& operator=(const CRtspConnection&) = delete;

    void Start();
    // Closes the connection; the thread ends soon after. Join() waits for it.
    void Close();
    void Join();
    bool Finished() const { return m_finished.load(); }

private:
    struct StreamTarget {
        int channel = -1;  // 0-based
        bool sub = false;
        bool valid = false;
    };

    enum class ReadResult { kRead, kNothing, kEnd };

    void Run();
    ReadResult ReadRequests();
    bool Handle(murk::RtspMessage& request);
    bool Reply(const murk::RtspMessage& request, int status, const std::string& reason,
               std::vector<std::pair<std::string, std::string>> headers = {}, const std::string& body = {});
    bool Authorized(const murk::RtspMessage& request);
    StreamTarget TargetOf(const std::string& uri) const;
    // The shape of a stream; its loop too when the configuration has no shape of its own.
    bool ShapeOf(const StreamTarget& target, RtspStreamShape& shape, std::shared_ptr<const RtspVideoLoop>& loop) const;
    std::string Describe(const StreamTarget& target, const RtspStreamShape& shape, const RtspVideoLoop* loop) const;
    bool SendDueFrames();
    void StopPlaying();

    const RtspServerConfig& m_config;
    std::shared_ptr<CRtspServer::Counters> m_counters;
    murk::TcpSocket m_socket;
    murk::RtspStreamParser m_parser;
    std::string m_nonce;
    std::thread m_thread;
    std::atomic<bool> m_finished{false};

    // Session state, on the connection's thread only.
    std::string m_sessionId;
    StreamTarget m_target;
    std::shared_ptr<const RtspVideoLoop> m_loop;
    std::unique_ptr<CH264RtpPacketizer> m_packetizer;
    bool m_playing = false;
    std::chrono::steady_clock::time_point m_playStart;
    int64_t m_nextFrame = 0;
    uint32_t m_timestampBase = 0;
    std::chrono::steady_clock::time_point m_lastRequest;
};

}  // namespace devsim
