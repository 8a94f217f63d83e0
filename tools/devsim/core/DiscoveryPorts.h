// The UDP ports the families' SDKs send their LAN search to when nothing tells them otherwise.
#pragma once

#include <cstdint>
#include <vector>

namespace devsim {

// Each port once, ascending: families that share a port share one responder.
std::vector<uint16_t> DefaultDiscoveryPorts();

}  // namespace devsim
