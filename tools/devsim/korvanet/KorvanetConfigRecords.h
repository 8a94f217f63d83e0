// What a Korvanet device's configuration records hold before a client writes them: its network
// (record 20) and, per channel, its main and sub stream as it really sends them (records 19 and
// 68); see platform/korvanet/PROTOCOL.md. The device keeps what clients write over them.
#pragma once

#include <cstdint>

namespace devsim {

class CSimDevice;

// Fills the records of a device served on port, before any client is served.
void FillKorvanetConfigRecords(CSimDevice& device, uint16_t port);

}  // namespace devsim
