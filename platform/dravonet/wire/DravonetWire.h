// Message send and receive for the Dravonet protocol over a connected socket, plus the
// conversions between TimeFields and time values. The socket helpers themselves (loopback-only
// connect, whole sends and reads) are the Korvanet ones, which are protocol-neutral.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

#include "platform/dravonet/wire/DravonetProtocol.h"

namespace dravonet::wire {

// Sends one message: header, then first and second payload parts back to back.
bool SendMessage(int fd, uint16_t type, uint16_t status, uint32_t sequence, const void* payload,
                 uint32_t length, const void* payload2 = nullptr, uint32_t length2 = 0);

// Receives one message. False on end of stream, a broken header or an oversized payload.
bool RecvMessage(int fd, MessageHeader& header, std::vector<uint8_t>& payload);

// Local calendar time of a time value, and back (daylight-saving flag 0 on the way back).
TimeFields ToTimeFields(std::time_t when);
std::time_t FromTimeFields(const TimeFields& fields);

}  // namespace dravonet::wire
