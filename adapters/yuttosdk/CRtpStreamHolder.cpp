#include "adapters/yuttosdk/CRtpStreamHolder.h"

#include "adapters/yuttosdk/CPacketManagerImp.h"
#include "adapters/yuttosdk/CRTPPacket.h"
#include "adapters/yuttosdk/RTPTransListener.h"

CRtpStreamHolder::CRtpStreamHolder(RTPTransListener* listener)
    : CRtpStreamHolder(listener, CPacketManagerImp::Instance())
{
}

CRtpStreamHolder::CRtpStreamHolder(RTPTransListener* listener, CPacketManagerImp& pool)
    : m_listener(listener), m_frame(pool)
{
}

void CRtpStreamHolder::InputPacket(int dataType, const uint8_t* data, int length)
{
    if (length <= 0 || data == nullptr)
        return;
    CRTPPacket packet(data, length);
    if (!packet.Parse())
        return;  // shorter than its own header, CSRC list or extension
    if (m_decoder.inputData(&packet, length, m_waitingForKeyFrame) != 0)
        return;
    for (;;) {
        const int result = m_decoder.GetVideoVdFrame(m_frame, m_waitingForKeyFrame);
        if (result == CRtpStreamDec::kFrameDone) {
            Deliver(dataType);
            continue;
        }
        if (result == CRtpStreamDec::kFrameDropped)
            continue;
        if (result > CRtpStreamDec::kFillFailedBase) {
            // The frame could not be rebuilt and is gone; what follows refers to it.
            m_frame.Reset();
            m_waitingForKeyFrame = true;
            continue;
        }
        break;
    }
}

void CRtpStreamHolder::Restart()
{
    m_decoder.Restart();
    m_frame.Reset();
    m_waitingForKeyFrame = true;
}

void CRtpStreamHolder::Deliver(int dataType)
{
    if (m_frame.Truncated()) {
        // The pool ran dry: an incomplete picture would only corrupt the decoder, and what
        // follows refers to it, so the stream waits for the next key frame.
        m_frame.Reset();
        m_waitingForKeyFrame = true;
        return;
    }
    if (m_waitingForKeyFrame) {
        if (m_frame.type != CVdFrame::kTypeKey) {
            m_frame.Reset();
            return;
        }
        m_waitingForKeyFrame = false;
    }
    if (m_frame.type != CVdFrame::kTypePredicted && m_frame.type != CVdFrame::kTypeKey) {
        m_frame.Reset();
        return;
    }
    auto& blocks = m_frame.Blocks();
    for (CPacketImp* block : blocks) {
        if (block->Buffer() != nullptr && m_listener != nullptr)
            m_listener->OnFrame(dataType, block->Buffer(), block->Length());
        block->Release();
    }
    blocks.clear();
    m_frame.Reset();
}
