#pragma once
// A device search as a test sends it: one probe to a UDP discovery port on 127.0.0.1, and the
// answers that come back, read without taking the port (a test that bound a discovery port
// itself would keep a devsim from serving it).

#include "tools/devsim/korvanet/CKorvanetFrontEnd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace discoveryprobe {

// Sends `probe` to 127.0.0.1:`port` and collects the answers until `expected` have come or none
// came for `quietMs`.
inline std::vector<std::vector<uint8_t>> Probe(uint16_t port, const std::string& probe, size_t expected, int quietMs)
{
    std::vector<std::vector<uint8_t>> answers;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return answers;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::sendto(fd, probe.data(), probe.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
        static_cast<ssize_t>(probe.size())) {
        pollfd ready{fd, POLLIN, 0};
        std::vector<uint8_t> buffer(4096);
        while (answers.size() < expected && ::poll(&ready, 1, quietMs) > 0) {
            const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (got <= 0)
                break;
            answers.emplace_back(buffer.begin(), buffer.begin() + got);
        }
    }
    ::close(fd);
    return answers;
}

struct Endpoint {
    std::string address;
    int port = 0;
};

// Where a Korvanet discovery entry says its device is; empty for anything else.
inline Endpoint KorvanetEndpoint(const std::vector<uint8_t>& answer)
{
    Endpoint e;
    if (answer.size() != static_cast<size_t>(devsim::CKorvanetFrontEnd::kDiscoveryEntrySize))
        return e;
    in_addr address{};
    std::memcpy(&address.s_addr, answer.data() + 64, sizeof address.s_addr);
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &address, text, sizeof text) != nullptr)
        e.address = text;
    int32_t port = 0;
    std::memcpy(&port, answer.data() + 80, sizeof port);
    e.port = port;
    return e;
}

}  // namespace discoveryprobe
