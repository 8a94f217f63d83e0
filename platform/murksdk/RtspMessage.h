// RTSP 1.0 messages (RFC 2326) and the interleaved binary frames that share their connection.
//
// RtspStreamParser cuts a connection's bytes into requests, responses and '$' frames. Every
// size is bounded: a peer cannot make it buffer more than one header block, one body and one
// frame. Used by the MurkSDK client and by the device simulator's RTSP server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace murk {

struct RtspMessage {
    bool isResponse = false;
    // Request line.
    std::string method;
    std::string uri;
    // Status line.
    int status = 0;
    std::string reason;

    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // First header of that name (case-insensitive), empty when absent.
    std::string Header(const std::string& name) const;
    // Every header of that name, in order.
    std::vector<std::string> Headers(const std::string& name) const;
    void SetHeader(const std::string& name, const std::string& value);

    // Wire form; Content-Length is added for a body.
    std::string Serialize() const;
};

struct InterleavedFrame {
    uint8_t channel = 0;
    std::vector<uint8_t> data;
};

class RtspStreamParser {
public:
    static constexpr size_t kMaxHeaderBytes = 16 * 1024;
    static constexpr size_t kMaxBodyBytes = 64 * 1024;

    enum class Result { kNeedMore, kMessage, kFrame, kError };

    void Append(const uint8_t* data, size_t size);
    // Takes the next complete item off the buffer. kError: the peer sent something that is not
    // RTSP (or is larger than the bounds); the connection should be closed. error says why.
    Result Next(RtspMessage& message, InterleavedFrame& frame, std::string* error = nullptr);
    size_t Buffered() const { return m_buffer.size() - m_pos; }

private:
    std::string m_buffer;
    size_t m_pos = 0;
};

// Case-insensitive ASCII comparison for header names and schemes.
bool EqualsNoCase(const std::string& a, const std::string& b);
std::string Trim(const std::string& text);

// Reads "name=value;name2=value2" pairs (Transport, Session), and "name=\"v\", name2=v2"
// pairs of an authentication header (quotes removed).
std::vector<std::pair<std::string, std::string>> SplitParameters(const std::string& text, char separator);

}  // namespace murk
