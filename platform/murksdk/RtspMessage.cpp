/*
 * Reads and writes RTSP text messages and cuts a byte stream into messages and binary frames.
 * Received bytes go into Append, and Next is then called until it returns kNeedMore, since one
 * read may hold several items or only part of one. Next copies an item out and moves m_pos past
 * it; a later Append drops the used bytes. This state lasts between calls, so each connection
 * needs its own parser. SplitParameters divides a single header value further.
 */
#include "platform/murksdk/RtspMessage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace murk {

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, hence the casts for bytes above 127.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Trim(const std::string& text)
{
    size_t b = 0;
    size_t e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    return text.substr(b, e - b);
}

std::string RtspMessage::Header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (EqualsNoCase(key, name))
            return value;
    }
    return {};
}

std::vector<std::string> RtspMessage::Headers(const std::string& name) const
{
    std::vector<std::string> out;
    for (const auto& [key, value] : headers) {
        if (EqualsNoCase(key, name))
            out.push_back(value);
    }
    return out;
}

// Replaces the first match where it stands and appends when there is none. A name that must occur
// several times, such as WWW-Authenticate, has to be added to headers directly.
void RtspMessage::SetHeader(const std::string& name, const std::string& value)
{
    for (auto& [key, v] : headers) {
        if (EqualsNoCase(key, name)) {
            v = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

std::string RtspMessage::Serialize() const
{
    std::string out;
    if (isResponse)
        out = "RTSP/1.0 " + std::to_string(status) + " " + reason + "\r\n";
    else
        out = method + " " + uri + " RTSP/1.0\r\n";
    for (const auto& [key, value] : headers) {
        // The length is written from the body below, so a stored Content-Length, perhaps left from
        // a parsed message, cannot contradict it or appear twice.
        if (EqualsNoCase(key, "Content-Length"))
            continue;
        out += key + ": " + value + "\r\n";
    }
    if (!body.empty())
        out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

void RtspStreamParser::Append(const uint8_t* data, size_t size)
{
    // Bytes before m_pos are already used. Clearing is cheap once everything is used; otherwise
    // the front is erased only after 64 KB have gathered, because each erase moves the remaining
    // bytes.
    if (m_pos > 0 && m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    } else if (m_pos > 64 * 1024) {
        m_buffer.erase(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(reinterpret_cast<const char*>(data), size);
}

// An incomplete item leaves m_pos at its start, so the next call parses it again from there with
// more bytes. An error leaves m_pos there too, and calling again gets no further. message and
// frame are written only when their own result is returned.
RtspStreamParser::Result RtspStreamParser::Next(RtspMessage& message, InterleavedFrame& frame,
                                                std::string* error)
{
    auto fail = [error](const char* why) {
        if (error)
            *error = why;
        return Result::kError;
    };
    // Blank lines between messages are allowed.
    while (m_pos < m_buffer.size() && (m_buffer[m_pos] == '\r' || m_buffer[m_pos] == '\n'))
        ++m_pos;
    if (m_pos >= m_buffer.size())
        return Result::kNeedMore;

    if (m_buffer[m_pos] == '$') {
        if (m_buffer.size() - m_pos < 4)
            return Result::kNeedMore;
        const auto* p = reinterpret_cast<const uint8_t*>(m_buffer.data() + m_pos);
        // The two length bytes are big-endian and do not count the four-byte prefix: 0x05 0xDC is
        // 5 * 256 + 220 = 1500, so the frame takes 1504 bytes of the buffer.
        const size_t length = static_cast<size_t>(p[2]) << 8 | p[3];
        if (m_buffer.size() - m_pos < 4 + length)
            return Result::kNeedMore;
        frame.channel = p[1];
        frame.data.assign(p + 4, p + 4 + length);
        m_pos += 4 + length;
        return Result::kFrame;
    }

    const size_t end = m_buffer.find("\r\n\r\n", m_pos);
    if (end == std::string::npos) {
        // Without this limit, a peer that never sends the blank line would make the buffer grow
        // with every read.
        if (m_buffer.size() - m_pos > kMaxHeaderBytes)
            return fail("header block too large");
        return Result::kNeedMore;
    }
    // The end mark may arrive together with an oversized block, so the limit is tested here as
    // well.
    if (end - m_pos > kMaxHeaderBytes)
        return fail("header block too large");

    RtspMessage parsed;
    const std::string head = m_buffer.substr(m_pos, end - m_pos);
    size_t lineStart = 0;
    bool first = true;
    // head stops before the final line break, so its last line is ended by head.size(); lineStart
    // then lands past the end and the loop stops.
    while (lineStart <= head.size()) {
        size_t lineEnd = head.find("\r\n", lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = head.size();
        const std::string line = head.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (first) {
            first = false;
            // Only a response begins with the protocol name. "RTSP/1.0 404 Not Found" has its
            // spaces at 8 and 12, which gives the code 404 and the reason "Not Found"; the reason
            // may be missing.
            if (line.rfind("RTSP/", 0) == 0) {
                parsed.isResponse = true;
                const size_t sp1 = line.find(' ');
                if (sp1 == std::string::npos)
                    return fail("bad status line");
                const size_t sp2 = line.find(' ', sp1 + 1);
                const std::string code = line.substr(sp1 + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp1 - 1);
                if (code.size() != 3 || !std::all_of(code.begin(), code.end(), ::isdigit))
                    return fail("bad status code");
                parsed.status = std::atoi(code.c_str());
                parsed.reason = sp2 == std::string::npos ? std::string() : line.substr(sp2 + 1);
            } else {
                const size_t sp1 = line.find(' ');
                const size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
                // The text after the second space must be exactly the version, so a uri containing
                // a space is refused.
                if (sp1 == std::string::npos || sp2 == std::string::npos ||
                    line.compare(sp2 + 1, std::string::npos, "RTSP/1.0") != 0)
                    return fail("bad request line");
                parsed.method = line.substr(0, sp1);
                parsed.uri = line.substr(sp1 + 1, sp2 - sp1 - 1);
            }
            continue;
        }
        if (line.empty())
            continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            return fail("bad header line");
        parsed.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }

    size_t bodyLength = 0;
    const std::string lengthText = parsed.Header("Content-Length");
    if (!lengthText.empty()) {
        // At most nine digits, so the value fits a 32-bit long before it is compared with
        // kMaxBodyBytes. An absent or empty header means no body.
        if (!std::all_of(lengthText.begin(), lengthText.end(), ::isdigit) || lengthText.size() > 9)
            return fail("bad Content-Length");
        bodyLength = static_cast<size_t>(std::atol(lengthText.c_str()));
        if (bodyLength > kMaxBodyBytes)
            return fail("body too large");
    }
    const size_t bodyStart = end + 4;
    // The headers are dropped here and parsed again once more bytes have come; m_pos moves only
    // when the whole body is present.
    if (m_buffer.size() - bodyStart < bodyLength)
        return Result::kNeedMore;
    parsed.body = m_buffer.substr(bodyStart, bodyLength);
    m_pos = bodyStart + bodyLength;
    message = std::move(parsed);
    return Result::kMessage;
}

// A name without '=' is kept with an empty value: "RTP/AVP/TCP;unicast;interleaved=0-1" gives
// three pairs, the first two without a value. Order and duplicates are kept, and a pair with an
// empty name is dropped.
std::vector<std::pair<std::string, std::string>> SplitParameters(const std::string& text, char separator)
{
    std::vector<std::pair<std::string, std::string>> out;
    size_t i = 0;
    while (i < text.size()) {
        // name
        while (i < text.size() && (text[i] == separator || std::isspace(static_cast<unsigned char>(text[i]))))
            ++i;
        size_t nameStart = i;
        while (i < text.size() && text[i] != '=' && text[i] != separator)
            ++i;
        std::string name = Trim(text.substr(nameStart, i - nameStart));
        std::string value;
        if (i < text.size() && text[i] == '=') {
            ++i;
            if (i < text.size() && text[i] == '"') {
                // Separators inside quotes belong to the value: realm="a,b" stays one pair when
                // split at commas. If the closing quote is missing, the value runs to the end of
                // the text.
                const size_t close = text.find('"', i + 1);
                const size_t stop = close == std::string::npos ? text.size() : close;
                value = text.substr(i + 1, stop - i - 1);
                i = close == std::string::npos ? text.size() : close + 1;
                // Anything between the closing quote and the next separator is ignored.
                while (i < text.size() && text[i] != separator)
                    ++i;
            } else {
                const size_t valueStart = i;
                while (i < text.size() && text[i] != separator)
                    ++i;
                value = Trim(text.substr(valueStart, i - valueStart));
            }
        }
        if (!name.empty())
            out.emplace_back(name, value);
    }
    return out;
}

}  // namespace murk
