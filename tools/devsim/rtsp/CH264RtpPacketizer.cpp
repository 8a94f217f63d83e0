/*
 * Turns one Annex B access unit into RTP packets appended to the caller's list. Packetize walks
 * the NAL units in order and picks one of three forms for each by size, type and the key flag.
 * Each form gets its packet from NewPacket, which writes the header and advances the sequence
 * number, so numbering carries on from one access unit to the next.
 */
#include "tools/devsim/rtsp/CH264RtpPacketizer.h"

#include <algorithm>
#include <span>

#include "media/AnnexB.h"

namespace devsim {
namespace {

constexpr int kNalSei = 6;
constexpr int kNalSps = 7;
constexpr int kNalPps = 8;
constexpr uint8_t kStapA = 24;
constexpr uint8_t kFuA = 28;
constexpr size_t kRtpHeaderSize = 12;

}  // namespace

CH264RtpPacketizer::CH264RtpPacketizer(uint32_t ssrc, uint16_t firstSequence, size_t maxPayload)
    : m_ssrc(ssrc), m_sequence(firstSequence), m_maxPayload(std::max<size_t>(maxPayload, 16))
{
}

std::vector<uint8_t>& CH264RtpPacketizer::NewPacket(std::vector<std::vector<uint8_t>>& out, uint32_t timestamp)
{
    // The returned reference points into `out`, so it holds just until the next packet is added.
    // The sequence number wraps from 65535 to 0, as RTP expects.
    std::vector<uint8_t>& p = out.emplace_back();
    p.reserve(kRtpHeaderSize + m_maxPayload);
    p.push_back(0x80);
    p.push_back(kPayloadType);
    p.push_back(static_cast<uint8_t>(m_sequence >> 8));
    p.push_back(static_cast<uint8_t>(m_sequence));
    ++m_sequence;
    for (int shift = 24; shift >= 0; shift -= 8)
        p.push_back(static_cast<uint8_t>(timestamp >> shift));
    for (int shift = 24; shift >= 0; shift -= 8)
        p.push_back(static_cast<uint8_t>(m_ssrc >> shift));
    return p;
}

void CH264RtpPacketizer::Packetize(const uint8_t* accessUnit, size_t size, uint32_t timestamp, bool key,
                                   std::vector<std::vector<uint8_t>>& out)
{
    const size_t first = out.size();
    const std::vector<NalUnit> units = SplitAnnexB(VideoCodec::H264, std::span<const uint8_t>(accessUnit, size));
    size_t i = 0;
    while (i < units.size()) {
        const NalUnit& unit = units[i];
        const uint8_t* nal = accessUnit + unit.offset;
        const bool sideInfo = unit.type == kNalSps || unit.type == kNalPps || unit.type == kNalSei;

        if (unit.size > m_maxPayload) {
            // FU-A: indicator keeps F and NRI, the header carries the type and start/end bits.
            const uint8_t indicator = static_cast<uint8_t>((nal[0] & 0xE0) | kFuA);
            size_t pos = 1;
            // Two payload bytes go to indicator and header. With a limit of 1400, a 3000-byte unit
            // leaves 2999 bytes after its first byte and is cut into 1398, 1398 and 203. The
            // constructor's minimum of 16 keeps the chunk above zero.
            const size_t chunk = m_maxPayload - 2;
            while (pos < unit.size) {
                const size_t n = std::min(chunk, unit.size - pos);
                uint8_t header = static_cast<uint8_t>(nal[0] & 0x1F);
                if (pos == 1)
                    header |= 0x80;
                if (pos + n == unit.size)
                    header |= 0x40;
                std::vector<uint8_t>& p = NewPacket(out, timestamp);
                p.push_back(indicator);
                p.push_back(header);
                p.insert(p.end(), nal + pos, nal + pos + n);
                pos += n;
            }
            ++i;
            continue;
        }

        // The 3 bytes are the STAP-A header and one length field. A unit that passes here fits the
        // loop below, which therefore takes at least one unit and moves `i` on.
        if (sideInfo || key || unit.size + 3 > m_maxPayload) {
            std::vector<uint8_t>& p = NewPacket(out, timestamp);
            p.insert(p.end(), nal, nal + unit.size);
            ++i;
            continue;
        }

        // STAP-A: a run of small slices that fits one packet (one or more).
        std::vector<uint8_t>& p = NewPacket(out, timestamp);
        p.push_back(kStapA);
        uint8_t nri = 0;
        size_t used = 1;
        while (i < units.size()) {
            const NalUnit& next = units[i];
            const bool nextSide = next.type == kNalSps || next.type == kNalPps || next.type == kNalSei;
            if (nextSide || next.size > m_maxPayload || used + 2 + next.size > m_maxPayload)
                break;
            const uint8_t* n = accessUnit + next.offset;
            nri = std::max<uint8_t>(nri, n[0] & 0x60);
            p.push_back(static_cast<uint8_t>(next.size >> 8));
            p.push_back(static_cast<uint8_t>(next.size));
            p.insert(p.end(), n, n + next.size);
            used += 2 + next.size;
            ++i;
        }
        // The header byte was a placeholder until the run was known; it takes the highest NRI
        // among the units inside.
        p[kRtpHeaderSize] = static_cast<uint8_t>(kStapA | nri);
    }
    // An access unit without NAL units adds nothing, and the marker must not land on a packet of
    // an earlier one.
    if (out.size() > first)
        out.back()[1] |= 0x80;
}

}  // namespace devsim
