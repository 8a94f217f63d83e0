/*
 * Gathers raw blocks in one buffer and cuts packets from it, searching for the next magic when the
 * bytes at the read position are not a plausible header. NextFrame only advances m_start; a later
 * Input drops the consumed bytes. One block may complete several frames, so NextFrame is called
 * until it returns null, and each frame overwrites the one before.
 */
#include "platform/lirapex/CLirapexReader.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/dravonet/wire/DravonetProtocol.h"

namespace lirapex {

using dravonet::wire::PacketHeader;

bool CLirapexReader::Input(const uint8_t* data, size_t size)
{
    // Waiting until half the buffer is consumed limits the copying: with 1000 bytes held, nothing
    // moves before m_start reaches 500.
    if (m_start > 0 && m_start >= m_buffer.size() / 2) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
    if (m_buffer.size() - m_start + size > kMaxBuffered) {
        return false;
    }
    m_buffer.insert(m_buffer.end(), data, data + size);
    return true;
}

const READER_FRAME_INFO* CLirapexReader::NextFrame()
{
    while (true) {
        const size_t available = m_buffer.size() - m_start;
        if (available < sizeof(PacketHeader)) {
            return nullptr;
        }
        PacketHeader header;
        // Copied out because a packet can begin at any offset, where reading the struct in place
        // could be misaligned.
        std::memcpy(&header, m_buffer.data() + m_start, sizeof header);
        const bool known = header.kind == dravonet::wire::kPacketVideo || header.kind == dravonet::wire::kPacketAudio;
        if (header.magic != dravonet::wire::kPacketMagic || !known ||
            header.length > dravonet::wire::kMaxPacketPayload) {
            // Not at a packet start (a stream joined midway, or damage): find the next one.
            const uint8_t magic[4] = {'D', 'R', 'V', 'F'};
            // Starting one byte on guarantees progress when the magic matched but the kind or
            // length did not.
            const uint8_t* begin = m_buffer.data() + m_start + 1;
            const uint8_t* end = m_buffer.data() + m_buffer.size();
            const uint8_t* found = std::search(begin, end, magic, magic + 4);
            m_start = static_cast<size_t>(found - m_buffer.data());
            if (found == end) {
                // Keep the last three bytes: they may start a magic that the next block ends.
                m_start = m_buffer.size() >= 3 ? m_buffer.size() - 3 : 0;
                return nullptr;
            }
            continue;
        }
        // m_start stays on this header, so it is parsed again once more input has arrived.
        if (available < sizeof header + header.length) {
            return nullptr;
        }
        const uint8_t* payload = m_buffer.data() + m_start + sizeof header;
        // The frame gets its own copy because Input may shift or reallocate m_buffer.
        m_payload.assign(payload, payload + header.length);
        m_start += sizeof header + header.length;

        m_info = READER_FRAME_INFO{};
        m_info.frameNumber = m_frames++;
        m_info.payload = m_payload.data();
        m_info.length = static_cast<int32_t>(header.length);
        m_info.kind = header.kind;
        m_info.frameType = header.frameType;
        m_info.audioCodec = header.audioCodec;
        const std::time_t when = header.time;
        std::tm local{};
        localtime_r(&when, &local);
        // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
        m_info.year = local.tm_year + 1900;
        m_info.month = local.tm_mon + 1;
        m_info.day = local.tm_mday;
        m_info.hour = local.tm_hour;
        m_info.minute = local.tm_min;
        m_info.second = local.tm_sec;
        m_info.frameRate = header.fps;
        m_info.width = header.width;
        m_info.height = header.height;
        m_info.audioBits = header.audioBits;
        return &m_info;
    }
}

}  // namespace lirapex
