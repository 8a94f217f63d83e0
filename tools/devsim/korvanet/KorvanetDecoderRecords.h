// A simulated decoder's outputs and screen as Korvanet's records 84 (decoder output, one part of
// 2296 bytes per output) and 85 (screen division, 16 bytes); see platform/korvanet/PROTOCOL.md.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/devsim/core/CSimDecoder.h"

namespace devsim {

// Fills one 2296-byte part of record 84 from the output.
void PutDecoderPart(const SimDecoderOutput& output, uint8_t* part);
// The output as one 2296-byte part of record 84 says; texts are read only up to their fields' ends.
SimDecoderOutput ReadDecoderPart(const uint8_t* part);

void PutScreenRecord(const SimScreenDivision& screen, uint8_t* record);
SimScreenDivision ReadScreenRecord(const uint8_t* record);

}  // namespace devsim
