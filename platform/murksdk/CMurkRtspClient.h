// One RTSP conversation with a camera over one TCP connection: requests with CSeq and
// authentication (a 401 is answered once with Digest, or Basic when that is all the camera
// offers), and the interleaved frames that arrive between responses.
//
// Belongs to one thread at a time (the caller of Login/PTZ, or a live stream's thread), except
// Interrupt, which any thread may call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/murksdk/RtspAuth.h"
#include "platform/murksdk/RtspMessage.h"
#include "platform/murksdk/TcpSocket.h"

namespace murk {

struct MurkEndpoint {
    std::string address;
    uint16_t port = 554;
    std::string user;
    std::string password;
};

class CMurkRtspClient {
public:
    using FrameHandler = std::function<void(InterleavedFrame&)>;

    explicit CMurkRtspClient(MurkEndpoint endpoint);

    // Connects within timeoutMs per attempt, up to `tries` attempts.
    bool Connect(int timeoutMs, int tries, std::string* error);
    void Close() { m_socket.Close(); }
    // Wakes a thread blocked on the connection; its next read fails.
    void Interrupt() { m_socket.ShutdownRead(); }

    // rtsp://address:port
    std::string BaseUrl() const;

    // Sends `request` (CSeq, User-Agent, Session and Authorization added) and waits for its
    // response; frames arriving meanwhile go to onFrame when given. False when the connection
    // failed or no response came in timeoutMs; a 401 after answering the challenge is a response
    // (status 401) and AuthRefused() tells it.
    bool Request(RtspMessage request, RtspMessage& response, int timeoutMs, std::string* error,
                 const FrameHandler& onFrame = {});
    // Sends a request without waiting (keep-alive while streaming); its response comes through Pump.
    bool Send(RtspMessage request);
    // Reads what arrives within timeoutMs: frames to onFrame, responses to onResponse. False
    // when the connection was closed or broke or the camera sent something that is not RTSP;
    // nothing arriving is not a failure here: whoever pumps judges how long silence may last.
    bool Pump(int timeoutMs, const FrameHandler& onFrame, const std::function<void(RtspMessage&)>& onResponse);

    bool AuthRefused() const { return m_authRefused; }
    void SetSession(const std::string& session) { m_session = session; }
    const std::string& Session() const { return m_session; }

private:
    void Prepare(RtspMessage& request);

    MurkEndpoint m_endpoint;
    TcpSocket m_socket;
    RtspStreamParser m_parser;
    AuthAnswer m_auth;
    int m_cseq = 0;
    bool m_authRefused = false;
    std::string m_session;
};

}  // namespace murk
