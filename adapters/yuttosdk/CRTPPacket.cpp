/*
 * Reads the fields of an RTP header straight from the packet's bytes. Parse must succeed before
 * the payload is used, while the field getters only need the 12 fixed bytes to be present and do
 * not check. Clone takes over the parsed lengths and points m_data at its own buffer, so it
 * outlives the source.
 */
#include "adapters/yuttosdk/CRTPPacket.h"

#include <cstring>

CRTPPacket::CRTPPacket(const uint8_t* data, int totalLength)
    : m_data(data), m_totalLength(totalLength)
{
}

bool CRTPPacket::Parse()
{
    // Cleared first, so a failed parse leaves an empty payload.
    m_payloadLength = 0;
    m_headerLength = 0;
    if (m_data == nullptr || m_totalLength < kFixedHeaderSize)
        return false;
    int header = kFixedHeaderSize + 4 * (m_data[0] & 0x0F);
    if (header > m_totalLength)
        return false;
    if (m_data[0] & 0x10) {
        if (header + 4 > m_totalLength)
            return false;
        const int words = m_data[header + 2] << 8 | m_data[header + 3];
        // The extension length counts 32-bit words behind its own 4 bytes: 2 CSRCs and 3 words
        // give 12 + 8 + 4 + 12 = 36.
        header += 4 + 4 * words;
        if (header > m_totalLength)
            return false;
    }
    m_headerLength = header;
    m_payloadLength = m_totalLength - header;
    return true;
}

std::unique_ptr<CRTPPacket> CRTPPacket::Clone() const
{
    std::unique_ptr<CRTPPacket> copy(new CRTPPacket());
    copy->m_copy = std::make_unique<uint8_t[]>(static_cast<size_t>(m_totalLength));
    std::memcpy(copy->m_copy.get(), m_data, static_cast<size_t>(m_totalLength));
    copy->m_data = copy->m_copy.get();
    copy->m_totalLength = m_totalLength;
    copy->m_borrowed = false;
    copy->m_headerLength = m_headerLength;
    copy->m_payloadLength = m_payloadLength;
    copy->m_rtpOffset = m_rtpOffset;
    return copy;
}

void CRTPPacket::SetMarker()
{
    if (m_copy)
        m_copy[1] |= 0x80;
}

uint32_t CRTPPacket::Timestamp() const
{
    // Widened before the shift: a byte of 0x80 or more moved up 24 bits does not fit an int.
    return static_cast<uint32_t>(m_data[4]) << 24 | static_cast<uint32_t>(m_data[5]) << 16 |
           static_cast<uint32_t>(m_data[6]) << 8 | m_data[7];
}

uint32_t CRTPPacket::Ssrc() const
{
    return static_cast<uint32_t>(m_data[8]) << 24 | static_cast<uint32_t>(m_data[9]) << 16 |
           static_cast<uint32_t>(m_data[10]) << 8 | m_data[11];
}
