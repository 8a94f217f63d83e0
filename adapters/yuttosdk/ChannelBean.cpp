/*
 * Sorts the vendor's data by type into the stream holder, which was given this bean as its
 * listener and hands finished blocks back through OnFrame to the engine's callback.
 */
#include "adapters/yuttosdk/ChannelBean.h"

ChannelBean::ChannelBean(int32_t realHandle) : m_holder(this), m_realHandle(realHandle) {}

ChannelBean::ChannelBean(int32_t realHandle, CPacketManagerImp& pool) : m_holder(this, pool), m_realHandle(realHandle) {}

void ChannelBean::SetCallback(RealDataCallback fn, void* user)
{
    m_callback = fn;
    m_user = user;
}

void ChannelBean::InputData(int dataType, const uint8_t* buffer, int length)
{
    if (dataType == kDataTypeSession)
        m_holder.Restart();
    else if (dataType == kDataTypeRtp)
        m_holder.InputPacket(dataType, buffer, length);
}

void ChannelBean::OnFrame(int dataType, uint8_t* buffer, int length)
{
    // Until SetCallback has run, finished blocks are dropped here.
    if (m_callback != nullptr)
        m_callback(m_realHandle, dataType, reinterpret_cast<char*>(buffer), length, m_user);
}
