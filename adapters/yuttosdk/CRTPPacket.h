// One RTP packet (RFC 3550): either borrowing the bytes of the caller's buffer or owning a copy.
#pragma once

#include <cstdint>
#include <memory>

#include "adapters/yuttosdk/AddRefAble.h"

class CRTPPacket final : public AddRefAble {
public:
    static constexpr int kFixedHeaderSize = 12;

    // Borrows `data` (the caller keeps it alive while the packet is used).
    CRTPPacket(const uint8_t* data, int totalLength);

    // Reads the header; false when the header, CSRC list or extension reach past the data.
    bool Parse();
    // A packet owning a copy of the bytes, with its header already parsed.
    std::unique_ptr<CRTPPacket> Clone() const;

    const uint8_t* Data() const { return m_data; }
    const uint8_t* Payload() const { return m_data + m_rtpOffset + m_headerLength; }
    int PayloadLength() const { return m_payloadLength; }
    int TotalLength() const { return m_totalLength; }
    bool Borrowed() const { return m_borrowed; }

    bool Marker() const { return (m_data[1] & 0x80) != 0; }
    // Only an owned copy may change; the reassembler stores an inferred marker in its copy.
    void SetMarker();
    int PayloadType() const { return m_data[1] & 0x7F; }
    uint16_t Sequence() const { return static_cast<uint16_t>(m_data[2] << 8 | m_data[3]); }
    uint32_t Timestamp() const;
    uint32_t Ssrc() const;

private:
    CRTPPacket() = default;

    int m_payloadLength = 0;
    const uint8_t* m_data = nullptr;
    int m_totalLength = 0;
    bool m_borrowed = true;
    int m_headerLength = 0;  // fixed header, CSRCs and extension
    int m_rtpOffset = 0;
    std::unique_ptr<uint8_t[]> m_copy;
};
