#include "platform/playapi/FrameAssembler.h"

#include <algorithm>
#include <cstring>

namespace playapi {

PacketPtr MakePacket(const uint8_t* data, size_t size)
{
    if (size == 0 || size > static_cast<size_t>(INT32_MAX)) {
        return nullptr;
    }
    PacketPtr packet(av_packet_alloc());
    if (!packet || av_new_packet(packet.get(), static_cast<int>(size)) < 0) {
        return nullptr;
    }
    std::memcpy(packet->data, data, size);
    return packet;
}

void FrameAssembler::Append(const uint8_t* data, size_t size, const FrameSink& sink)
{
    if (size == 0) {
        return;
    }
    if (m_pending.empty()) {
        // Common case: whole frames in the caller's buffer are cut straight out of it.
        const size_t used = Parse(data, size, sink);
        m_pending.assign(data + used, data + size);
        return;
    }
    m_pending.insert(m_pending.end(), data, data + size);
    const size_t used = Parse(m_pending.data(), m_pending.size(), sink);
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(used));
}

void FrameAssembler::Reset()
{
    m_pending.clear();
    m_pending.shrink_to_fit();
}

size_t FrameAssembler::Parse(const uint8_t* buf, size_t size, const FrameSink& sink)
{
    size_t pos = 0;
    while (pos < size) {
        framing::FrameHeaderInfo info;
        const framing::HeaderParse result = framing::ParseFrameHeader(buf + pos, size - pos, info);
        if (result == framing::HeaderParse::kNeedMore) {
            return pos;
        }
        if (result == framing::HeaderParse::kInvalid || info.payloadLength > m_maxPayload) {
            // Resynchronise on the next 00 00 01 after this position (or on a beginning of one
            // at the very end, which the next piece may complete).
            size_t next = pos + 1;
            for (; next < size; ++next) {
                const size_t avail = size - next;
                if (buf[next] == 0 && (avail < 2 || buf[next + 1] == 0) &&
                    (avail < 3 || buf[next + 2] == 1)) {
                    break;
                }
            }
            m_skipped += next - pos;
            pos = next;
            continue;
        }
        const size_t total = info.headerSize + info.payloadLength;
        if (size - pos < total) {
            return pos;
        }
        EncodedFrame frame;
        frame.header = info;
        std::memcpy(frame.headerBytes, buf + pos, info.headerSize);
        frame.packet = MakePacket(buf + pos + info.headerSize, info.payloadLength);
        if (info.payloadLength == 0 || frame.packet) {
            sink(std::move(frame));
        }
        pos += total;
    }
    return pos;
}

}  // namespace playapi
