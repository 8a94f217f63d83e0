/*
 * Turns protocol values into single text lines and back, and moves those lines over a socket.
 * Encode escapes spaces and line breaks, so its output stays one field for SplitFields and one
 * line for CLineReader, and Decode restores it. AccountProof ties a password to a nonce, and
 * SameProof compares two such proofs. The functions share no state apart from the digit table;
 * CLineReader alone keeps bytes between calls.
 */
#include "platform/tevoric/wire/TevoricWire.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

#include <nettle/hmac.h>

namespace tevoric {

namespace {

constexpr char kHex[] = "0123456789abcdef";

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string Encode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out.push_back(ch);
        } else {
            // A space (0x20) has halves 2 and 0 and becomes %20. The unsigned copy matters for
            // bytes from 0x80 up, whose char value may be negative and would give a negative index
            // into kHex.
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::optional<std::string> Decode(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            out.push_back(field[i]);
            continue;
        }
        // Both digits must lie inside the field: "%4" has size 2 and is refused, while "%41"
        // passes and gives 4 * 16 + 1 = 65, the letter A.
        if (i + 2 >= field.size())
            return std::nullopt;
        const int hi = HexValue(field[i + 1]);
        const int lo = HexValue(field[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    // The bound includes line.size() so that a trailing space still yields a last empty field: "a
    // " gives "a" and "", and an empty line gives one empty field. The views point into the
    // caller's text and must not outlive it.
    while (start <= line.size()) {
        const std::size_t space = line.find(' ', start);
        const std::size_t end = space == std::string_view::npos ? line.size() : space;
        fields.push_back(line.substr(start, end - start));
        if (space == std::string_view::npos)
            break;
        start = space + 1;
    }
    return fields;
}

std::string MakeNonce()
{
    std::random_device device;
    std::string nonce;
    for (int i = 0; i < 4; ++i) {
        uint32_t word = device();
        for (int n = 0; n < 8; ++n) {
            // Each 32-bit word gives eight digits, lowest four bits first; four words make 32.
            nonce.push_back(kHex[word & 15]);
            word >>= 4;
        }
    }
    return nonce;
}

std::string AccountProof(std::string_view password, std::string_view nonce)
{
    hmac_sha256_ctx ctx;
    hmac_sha256_set_key(&ctx, password.size(), reinterpret_cast<const uint8_t*>(password.data()));
    hmac_sha256_update(&ctx, nonce.size(), reinterpret_cast<const uint8_t*>(nonce.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    hmac_sha256_digest(&ctx, sizeof digest, digest);
    std::string hex;
    for (uint8_t b : digest) {
        hex.push_back(kHex[b >> 4]);
        hex.push_back(kHex[b & 15]);
    }
    return hex;
}

bool SameProof(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // Differences are gathered without an early exit, so the time does not show where the first
    // mismatch lies. Unequal lengths are turned away before this.
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool IsLoopbackAddress(const char* address)
{
    if (!address)
        return false;
    in_addr parsed{};
    if (inet_pton(AF_INET, address, &parsed) != 1)
        return false;
    return (ntohl(parsed.s_addr) >> 24) == 127;
}

bool CLineReader::ReadLine(std::string& line)
{
    for (;;) {
        const std::size_t nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            // A line of 1023 bytes plus its break just fits. A longer one stays in the buffer, so
            // later calls fail too.
            if (nl + 1 > kMaxLine)
                return false;
            line.assign(m_buffer, 0, nl);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Bytes after the break belong to the next line and are kept for the next call.
            m_buffer.erase(0, nl + 1);
            return true;
        }
        if (m_buffer.size() >= kMaxLine)
            return false;
        char chunk[512];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // An unfinished last line at end of stream is not delivered.
        if (n <= 0)
            return false;
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

bool WriteLine(int fd, std::string_view line)
{
    if (line.size() + 1 > kMaxLine)
        return false;
    std::string out(line);
    out.push_back('\n');
    std::size_t sent = 0;
    while (sent < out.size()) {
        // A send may take just part of the data, hence the loop; MSG_NOSIGNAL turns a closed peer
        // into an error return instead of SIGPIPE.
        const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace tevoric
