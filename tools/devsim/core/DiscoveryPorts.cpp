#include "tools/devsim/core/DiscoveryPorts.h"

#include <algorithm>

#include "platform/dads/Dads.h"
#include "platform/dravonet/wire/DravonetProtocol.h"

namespace devsim {

namespace {

// The Korvanet client library's default (KORVANET_DISCOVERY_PORT overrides it there).
constexpr uint16_t kKorvanetDiscoveryPort = 37020;

}  // namespace

std::vector<uint16_t> DefaultDiscoveryPorts()
{
    std::vector<uint16_t> ports = {kKorvanetDiscoveryPort, dravonet::wire::kDefaultDiscoveryPort,
                                   kDadsDefaultProbePort};
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

}  // namespace devsim
