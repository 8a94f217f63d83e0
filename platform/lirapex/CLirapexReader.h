// Cuts the packet run of a Dravonet stream into frames (BLOCKS.md in platform/dravonet).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/lirapex/lirapex.h"

namespace lirapex {

class CLirapexReader {
public:
    // Bytes kept while waiting for a frame's end; a stream that never completes a frame within
    // it is not ours and is refused.
    static constexpr size_t kMaxBuffered = 8u * 1024u * 1024u;

    bool Input(const uint8_t* data, size_t size);
    const READER_FRAME_INFO* NextFrame();

private:
    std::vector<uint8_t> m_buffer;
    size_t m_start = 0;  // first unread byte of m_buffer
    std::vector<uint8_t> m_payload;
    READER_FRAME_INFO m_info{};
    int32_t m_frames = 0;
};

}  // namespace lirapex
