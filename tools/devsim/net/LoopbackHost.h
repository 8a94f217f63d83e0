// The addresses devsim serves on. Linux routes the whole of 127.0.0.0/8 to the loopback
// interface, so each simulated device can have an address of its own, as devices have on a real
// network, without any traffic leaving the machine.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>

namespace devsim {

inline const char* const kDefaultHost = "127.0.0.1";

// True for a dotted quad inside 127.0.0.0/8 (not its network or broadcast address); `address`
// receives it in network byte order. Leading zeros are refused, so one address has one text.
inline bool ParseLoopbackHost(const std::string& text, in_addr& address)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) {
        return false;
    }
    const uint32_t value = ntohl(parsed.s_addr);
    if ((value >> 24) != 127 || (value & 0x00FFFFFFu) == 0 || (value & 0x00FFFFFFu) == 0x00FFFFFFu) {
        return false;
    }
    address = parsed;
    return true;
}

}  // namespace devsim
