// Cuts H.264 access units (Annex B) into RTP packets per RFC 6184, packetization mode 1:
//
//  - parameter sets and SEI travel as single NAL unit packets, so receivers can keep them;
//  - a NAL unit larger than the payload limit is split into FU-A fragments;
//  - small slices of a predicted picture are aggregated into STAP-A packets (one packet for a
//    run of them that fits), small slices of a key picture go as single NAL unit packets.
//
// So a stream of ordinary pictures runs every reassembly path of a receiver. The marker bit is
// set on the last packet of each access unit. Belongs to one thread at a time (the stream's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace devsim {

class CH264RtpPacketizer {
public:
    static constexpr size_t kDefaultMaxPayload = 1400;
    static constexpr uint8_t kPayloadType = 96;

    CH264RtpPacketizer(uint32_t ssrc, uint16_t firstSequence, size_t maxPayload = kDefaultMaxPayload);

    // Appends the packets of one access unit to `out` (each a whole RTP packet, header first).
    // `key` marks a key picture (its small slices are not aggregated).
    void Packetize(const uint8_t* accessUnit, size_t size, uint32_t timestamp, bool key,
                   std::vector<std::vector<uint8_t>>& out);

    uint16_t NextSequence() const { return m_sequence; }
    uint32_t Ssrc() const { return m_ssrc; }
    size_t MaxPayload() const { return m_maxPayload; }

private:
    std::vector<uint8_t>& NewPacket(std::vector<std::vector<uint8_t>>& out, uint32_t timestamp);

    uint32_t m_ssrc;
    uint16_t m_sequence;
    size_t m_maxPayload;
};

}  // namespace devsim
