// What the fuzzers do with one input: feed it to a stream port as a device would.
#pragma once

#include <cstddef>
#include <cstdint>

namespace playapi_fuzz {

// Opens a stream port, feeds data in pieces whose sizes come from the data itself, lets the
// decode thread take everything, and closes the port. Must never crash, hang or leak.
void FeedStreamPort(const uint8_t* data, size_t size);

}  // namespace playapi_fuzz
