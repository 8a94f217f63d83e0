// What a loopback TCP listener's process has not read of what reached its connections: what was
// sent to a device while it hangs (stopped with SIGSTOP).
#pragma once

#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace testwait {

// The bytes queued unread on the connections accepted at host:port; -1 when unknown.
inline long UnreadAt(const std::string& host, uint16_t port)
{
    in_addr address{};
    if (::inet_pton(AF_INET, host.c_str(), &address) != 1)
        return -1;
    // /proc/net/tcp: "sl local_address rem_address st tx_queue:rx_queue ...", the address as the
    // hex of its 32 bits as stored, the port in hex.
    char local[16];
    std::snprintf(local, sizeof local, "%08X:%04X", address.s_addr, port);
    std::ifstream table("/proc/net/tcp");
    if (!table)
        return -1;
    long unread = 0;
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, from, to, state, queues;
        if (!(fields >> slot >> from >> to >> state >> queues) || from != local)
            continue;
        const size_t colon = queues.find(':');
        if (colon != std::string::npos)
            unread += std::stol(queues.substr(colon + 1), nullptr, 16);
    }
    return unread;
}

}  // namespace testwait
