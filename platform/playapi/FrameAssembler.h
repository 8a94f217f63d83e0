// Cuts a framed byte stream, arriving in pieces of any size, into complete frames.
//
// Bytes that do not start a frame header are skipped up to the next one (counted in
// SkippedBytes), so a corrupt or truncated piece costs only the frames it touches. A header whose
// payload length exceeds the limit is taken for garbage as well. Not thread-safe: the owning
// port serialises calls.
#pragma once

#include "platform/playapi/EncodedFrame.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace playapi {

class FrameAssembler {
public:
    // Larger than any frame a device sends (the largest seen are a few MiB for 4K key frames).
    static constexpr size_t kMaxPayload = 16 * 1024 * 1024;

    // A header claiming more than maxPayload bytes is garbage: the owner passes a limit that its
    // bounded buffer can hold, so a bogus length never wedges the stream.
    explicit FrameAssembler(size_t maxPayload = kMaxPayload) : m_maxPayload(maxPayload) {}

    using FrameSink = std::function<void(EncodedFrame&&)>;

    // Parses data; every frame completed by it goes to sink, in stream order.
    void Append(const uint8_t* data, size_t size, const FrameSink& sink);
    // Forgets the partial frame.
    void Reset();

    // Bytes held for a frame not yet complete.
    size_t PendingBytes() const { return m_pending.size(); }
    uint64_t SkippedBytes() const { return m_skipped; }

private:
    // Parses from buf; returns how many bytes were consumed (the rest is an incomplete frame).
    size_t Parse(const uint8_t* buf, size_t size, const FrameSink& sink);

    std::vector<uint8_t> m_pending;
    size_t m_maxPayload;
    uint64_t m_skipped = 0;
};

}  // namespace playapi
