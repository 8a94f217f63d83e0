// Line codec and account proof of the Tevoric wire protocol (see ../PROTOCOL.md), shared by the
// Tevoric stand-in library and devsim's DDNS responder.
//
// Every function is pure or works on a socket it is handed; all may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevoric {

// Longest line either side sends or accepts, terminator included. A peer that sends more
// without a line break is cut off rather than buffered without end.
inline constexpr std::size_t kMaxLine = 1024;
inline constexpr std::string_view kGreeting = "TEVORIC1";

// Percent-encodes everything but RFC 3986 unreserved characters.
std::string Encode(std::string_view text);
// Reverses Encode; nullopt for a malformed escape.
std::optional<std::string> Decode(std::string_view field);

// Splits a line (without its terminator) at single spaces.
std::vector<std::string_view> SplitFields(std::string_view line);

// 32 hexadecimal digits of fresh randomness.
std::string MakeNonce();
// HMAC-SHA256 of the nonce keyed with the password, as 64 lower-case hexadecimal digits.
std::string AccountProof(std::string_view password, std::string_view nonce);
// Compares two proofs in time independent of where they differ.
bool SameProof(std::string_view a, std::string_view b);

// True for dotted IPv4 text inside 127.0.0.0/8.
bool IsLoopbackAddress(const char* address);

// Reads one line from a socket into `line` (terminator removed), using `buffer` for bytes
// read past it. False on end of stream, a read error, or a line longer than kMaxLine.
class CLineReader {
public:
    explicit CLineReader(int fd) : m_fd(fd) {}
    bool ReadLine(std::string& line);

private:
    int m_fd;
    std::string m_buffer;
};

// Writes the whole line and its terminator; false on any failure (the peer went away).
bool WriteLine(int fd, std::string_view line);

}  // namespace tevoric
