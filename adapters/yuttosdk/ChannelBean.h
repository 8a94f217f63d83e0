// One live stream of the adapter: takes the vendor's RTP packets, has them rebuilt into frames
// and hands each finished frame's blocks to the engine's RealDataCallback.
//
// InputData runs on the vendor's data thread with the adapter's live mutex held, which also
// guards SetCallback; the bean is deleted only under that mutex.
#pragma once

#include <cstdint>

#include "adapters/contract/QarnCallbacks.h"
#include "adapters/yuttosdk/CRtpStreamHolder.h"
#include "adapters/yuttosdk/RTPTransListener.h"

class ChannelBean final : public RTPTransListener {
public:
    static constexpr int kDataTypeSession = 1;
    static constexpr int kDataTypeRtp = 4;

    explicit ChannelBean(int32_t realHandle);
    ChannelBean(int32_t realHandle, CPacketManagerImp& pool);

    void SetCallback(RealDataCallback fn, void* user);
    // RTP packets (data type 4) are rebuilt; the block that begins a session of the stream
    // (data type 1, also after every reconnect) starts the reassembly over; others are dropped.
    void InputData(int dataType, const uint8_t* buffer, int length);
    void OnFrame(int dataType, uint8_t* buffer, int length) override;

    int32_t RealHandle() const { return m_realHandle; }
    // The login the stream was opened on: its loss is that login's loss.
    void SetLoginHandle(int32_t loginHandle) { m_loginHandle = loginHandle; }
    int32_t LoginHandle() const { return m_loginHandle; }

private:
    RealDataCallback m_callback = nullptr;
    void* m_user = nullptr;
    CRtpStreamHolder m_holder;
    int32_t m_realHandle;
    int32_t m_loginHandle = 0;
};
