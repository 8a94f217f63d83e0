#include "adapters/yuttosdk/CPacketImp.h"

#include <algorithm>
#include <cstring>

#include "adapters/yuttosdk/CPacketManagerImp.h"
#include "adapters/yuttosdk/YuttoDiagnostics.h"

int CPacketImp::Append(const void* data, int n)
{
    if (n <= 0 || data == nullptr)
        return 0;
    std::lock_guard<std::mutex> guard(m_lock);
    const int count = std::min(n, m_size - m_length);
    if (count <= 0)
        return 0;
    std::memcpy(m_buffer + m_length, data, static_cast<size_t>(count));
    m_length += count;
    return count;
}

void CPacketImp::SetLength(int n)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_length = n;
}

int CPacketImp::Length()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_length;
}

int CPacketImp::FreeSpace()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_size - m_length;
}

void CPacketImp::ClearHeader()
{
    std::memset(m_header, 0, sizeof(m_header));
}

int CPacketImp::Release()
{
    int count = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_refCount == 0) {
            // A double release: say so and free nothing, the block may already serve someone else.
            yutto::WarningLine("packet released once too often: length %d, size %d", m_length, m_size);
            --m_refCount;
            return m_refCount;
        }
        count = --m_refCount;
    }
    // The pool takes its own lock; ours is left first so the two are never nested.
    if (count == 0 && m_owner != nullptr)
        m_owner->FreePacket(this);
    return count;
}

int CPacketImp::AddRef()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return ++m_refCount;
}

int CPacketImp::RefCount()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_refCount;
}
