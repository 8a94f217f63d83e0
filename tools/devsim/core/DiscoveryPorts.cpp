/*
 * Collects the protocol families' default search ports into one list.
 */
#include "tools/devsim/core/DiscoveryPorts.h"

#include <algorithm>

#include "platform/dads/Dads.h"
#include "platform/dravonet/wire/DravonetProtocol.h"
#include "platform/korvanet/wire/KorvanetProtocol.h"

namespace devsim {

std::vector<uint16_t> DefaultDiscoveryPorts()
{
    std::vector<uint16_t> ports = {korvanet::wire::kDefaultDiscoveryPort,
                                   dravonet::wire::kDefaultDiscoveryPort, kDadsDefaultProbePort};
    std::sort(ports.begin(), ports.end());
    // unique drops only neighbouring duplicates, so the sort must come first; ports 5, 3, 5 would
    // become 3, 5.
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

}  // namespace devsim
