/*
 * Turns one TCP connection into an RTSP conversation. Outgoing requests pass through Prepare for
 * their numbering, session and authorization, and what the camera sends passes through Pump, which
 * feeds the parser and hands out messages and frames. Request is built on Pump: it loops until the
 * response with its own CSeq comes, so video frames and answers to earlier Send calls may arrive
 * in between. Connect has to come first; it clears the parser and session but keeps the CSeq
 * counter and the last authentication challenge.
 */
#include "platform/murksdk/CMurkRtspClient.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace murk {

CMurkRtspClient::CMurkRtspClient(MurkEndpoint endpoint) : m_endpoint(std::move(endpoint)) {}

bool CMurkRtspClient::Connect(int timeoutMs, int tries, std::string* error)
{
    // Bytes left from an earlier connection would be parsed as the start of the new stream, and
    // the old session id would go out with new requests.
    m_parser = RtspStreamParser();
    m_session.clear();
    for (int attempt = 0; attempt < (tries < 1 ? 1 : tries); ++attempt) {
        if (m_socket.Connect(m_endpoint.address, m_endpoint.port, timeoutMs, error))
            return true;
    }
    return false;
}

std::string CMurkRtspClient::BaseUrl() const
{
    return "rtsp://" + m_endpoint.address + ":" + std::to_string(m_endpoint.port);
}

void CMurkRtspClient::Prepare(RtspMessage& request)
{
    request.isResponse = false;
    request.SetHeader("CSeq", std::to_string(++m_cseq));
    request.SetHeader("User-Agent", "MurkSDK");
    if (!m_session.empty() && request.Header("Session").empty())
        request.SetHeader("Session", m_session);
    // The header is computed from the method and URI, so both must be final before Prepare runs.
    if (m_auth.HasChallenge())
        request.SetHeader("Authorization", m_auth.Header(request.method, request.uri, m_endpoint.user, m_endpoint.password));
}

bool CMurkRtspClient::Send(RtspMessage request)
{
    Prepare(request);
    return m_socket.SendAll(request.Serialize());
}

bool CMurkRtspClient::Request(RtspMessage request, RtspMessage& response, int timeoutMs, std::string* error,
                              const FrameHandler& onFrame)
{
    m_authRefused = false;
    // Round 0 may draw a 401 with a challenge and round 1 answers it. Each round sets its own
    // deadline, so a timeoutMs of 3000 can mean about 6 seconds of waiting.
    for (int round = 0; round < 2; ++round) {
        Prepare(request);
        const std::string cseq = request.Header("CSeq");
        if (!m_socket.SendAll(request.Serialize())) {
            if (error)
                *error = "connection lost while sending " + request.method;
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        bool answered = false;
        while (!answered) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) {
                if (error)
                    *error = "no answer to " + request.method;
                return false;
            }
            bool matched = false;
            const bool alive = Pump(static_cast<int>(left), onFrame, [&](RtspMessage& message) {
                // Responses with another CSeq, such as one to a keep-alive sent earlier, are
                // dropped here.
                if (!matched && message.isResponse && message.Header("CSeq") == cseq) {
                    response = std::move(message);
                    matched = true;
                }
            });
            answered = matched;
            // A camera may answer and close at once: a matched response counts even though the
            // connection is gone.
            if (!alive && !matched) {
                if (error)
                    *error = "connection closed during " + request.method;
                return false;
            }
        }
        if (response.status != 401)
            return true;
        const auto challenge = ChooseChallenge(response);
        // A 401 to the answered challenge means the account was refused.
        if (!challenge || round == 1) {
            m_authRefused = true;
            return true;
        }
        m_auth.SetChallenge(*challenge);
        // The old header answers the previous challenge; Prepare adds one for the new challenge in
        // the next round.
        request.headers.erase(std::remove_if(request.headers.begin(), request.headers.end(),
                                             [](const auto& h) { return EqualsNoCase(h.first, "Authorization"); }),
                              request.headers.end());
    }
    m_authRefused = true;
    return true;
}

bool CMurkRtspClient::Pump(int timeoutMs, const FrameHandler& onFrame,
                           const std::function<void(RtspMessage&)>& onResponse)
{
    RtspMessage message;
    InterleavedFrame frame;
    auto drain = [&]() -> int {  // 1 items handled, 0 need more, -1 error
        int handled = 0;
        for (;;) {
            switch (m_parser.Next(message, frame)) {
            case RtspStreamParser::Result::kNeedMore:
                return handled;
            case RtspStreamParser::Result::kMessage:
                if (onResponse)
                    onResponse(message);
                handled = 1;
                break;
            case RtspStreamParser::Result::kFrame:
                if (onFrame)
                    onFrame(frame);
                handled = 1;
                break;
            case RtspStreamParser::Result::kError:
                return -1;
            }
        }
    };
    // Complete items already in the parser are handed out first, and then the call returns without
    // touching the socket.
    const int before = drain();
    if (before < 0)
        return false;
    if (before > 0)
        return true;
    if (!m_socket.WaitReadable(timeoutMs))
        return m_socket.IsOpen();
    uint8_t buffer[64 * 1024];
    const long n = m_socket.Receive(buffer, sizeof(buffer));
    if (n == -2)
        return true;
    if (n <= 0)
        return false;
    m_parser.Append(buffer, static_cast<size_t>(n));
    // Items ahead of unparsable bytes have already reached the handlers when this reports failure.
    return drain() >= 0;
}

}  // namespace murk
