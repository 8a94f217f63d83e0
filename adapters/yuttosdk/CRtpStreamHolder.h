// One live stream's reassembly: RTP packets in, finished frames (frame header plus Annex B
// H.264) out to the listener block by block. Used only on the stream's data thread.
#pragma once

#include <cstdint>

#include "adapters/yuttosdk/CRtpStreamDec.h"
#include "adapters/yuttosdk/CVdFrame.h"

class CPacketManagerImp;
class RTPTransListener;

class CRtpStreamHolder {
public:
    // Frames are rebuilt in blocks of `pool` (the process-wide pool unless a test gives its own).
    explicit CRtpStreamHolder(RTPTransListener* listener);
    CRtpStreamHolder(RTPTransListener* listener, CPacketManagerImp& pool);
    CRtpStreamHolder(const CRtpStreamHolder&) = delete;
    CRtpStreamHolder& operator=(const CRtpStreamHolder&) = delete;

    // One vendor block holding one RTP packet; finished frames reach the listener before it
    // returns.
    void InputPacket(int dataType, const uint8_t* data, int length);
    // The camera's session was opened again: what is buffered belongs to the old one, and the
    // new one is shown from its first key frame.
    void Restart();

    bool WaitingForKeyFrame() const { return m_waitingForKeyFrame; }
    const CRtpStreamDec& Decoder() const { return m_decoder; }

private:
    void Deliver(int dataType);

    RTPTransListener* m_listener;
    CRtpStreamDec m_decoder;
    bool m_waitingForKeyFrame = false;
    CVdFrame m_frame;
};
