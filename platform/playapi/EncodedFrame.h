// One complete frame cut out of a framed stream, with its header facts and payload.
#pragma once

#include "platform/framing/frame_header.h"
#include "platform/playapi/PlayClock.h"

#include <cstdint>
#include <memory>

extern "C" {
#include <libavcodec/packet.h>
}

namespace playapi {

struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

struct EncodedFrame {
    framing::FrameHeaderInfo header;
    uint8_t headerBytes[framing::kMaxHeaderSize] = {};
    // The payload in a refcounted packet with libavcodec's padding, so the decoder takes it
    // without another copy. Null for an empty payload.
    PacketPtr packet;
    // When the port took the frame in (stream ports): how long it has waited to be decoded.
    PlayClock::TimePoint arrival{};

    bool IsVideo() const { return header.kind != framing::kAudioFrame; }
    bool IsKey() const { return header.kind == framing::kKeyFrame; }
    const uint8_t* Payload() const { return packet ? packet->data : nullptr; }
    size_t PayloadSize() const { return packet ? static_cast<size_t>(packet->size) : 0; }
    // Bytes the frame took in the stream (header and payload).
    size_t StreamSize() const { return header.headerSize + PayloadSize(); }
};

// A packet holding a copy of size bytes (null for size 0 or when memory runs out).
PacketPtr MakePacket(const uint8_t* data, size_t size);

}  // namespace playapi
