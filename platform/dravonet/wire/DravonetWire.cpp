/*
 * Sends and receives whole protocol messages on a connected socket and converts between calendar
 * fields and time values. SendMessage writes a header and up to two payload parts; RecvMessage
 * reads and checks such a header before it reads the announced payload. The functions keep no
 * state between calls.
 */
#include "platform/dravonet/wire/DravonetWire.h"

#include <cstring>

#include "platform/korvanet/wire/KorvanetSocket.h"

namespace dravonet::wire {

bool SendMessage(int fd, uint16_t type, uint16_t status, uint32_t sequence, const void* payload,
                 uint32_t length, const void* payload2, uint32_t length2)
{
    // One buffer, one send: a message is never interleaved with another thread's.
    std::vector<uint8_t> out(sizeof(MessageHeader) + length + length2);
    MessageHeader header{kMagic, type, status, sequence, length + length2};
    std::memcpy(out.data(), &header, sizeof header);
    if (length > 0) {
        std::memcpy(out.data() + sizeof header, payload, length);
    }
    if (length2 > 0) {
        std::memcpy(out.data() + sizeof header + length, payload2, length2);
    }
    return korvanet::wire::SendAll(fd, out.data(), out.size());
}

bool RecvMessage(int fd, MessageHeader& header, std::vector<uint8_t>& payload)
{
    if (!korvanet::wire::RecvAll(fd, &header, sizeof header)) {
        return false;
    }
    // Checked before the resize, so a corrupt length cannot make the buffer grow past 1 MiB. The
    // unread bytes stay in the socket, so the connection cannot be read further after this.
    if (header.magic != kMagic || header.length > kMaxPayload) {
        return false;
    }
    payload.resize(header.length);
    return header.length == 0 || korvanet::wire::RecvAll(fd, payload.data(), header.length);
}

TimeFields ToTimeFields(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    // tm counts years from 1900 and months from 0: tm_year 113 and tm_mon 0 become 2013 and 1.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::time_t FromTimeFields(const TimeFields& fields)
{
    std::tm local{};
    local.tm_year = fields.year - 1900;
    local.tm_mon = fields.month - 1;
    local.tm_mday = fields.day;
    local.tm_hour = fields.hour;
    local.tm_min = fields.minute;
    local.tm_sec = fields.second;
    local.tm_isdst = 0;
    return std::mktime(&local);
}

}  // namespace dravonet::wire
