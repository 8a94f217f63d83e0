// A pool packet: describes one block of the pool's buffer. Packet objects are owned by the pool
// (CPacketManagerImp) and reused; users hold them through references counted by AddRef/Release.
#pragma once

#include <cstdint>
#include <mutex>

#include "adapters/yuttosdk/CPacket.h"

class CPacketManagerImp;

class CPacketImp final : public CPacket {
public:
    static constexpr int kHeaderAreaSize = 104;

    CPacketImp() = default;
    CPacketImp(const CPacketImp&) = delete;
    CPacketImp& operator=(const CPacketImp&) = delete;
    ~CPacketImp() override = default;

    int Append(const void* data, int n) override;
    uint8_t* Buffer() override { return m_buffer; }
    void SetLength(int n) override;
    int Length() override;
    int Size() override { return m_size; }
    int FreeSpace() override;
    uint8_t* HeaderArea() override { return m_header; }
    void ClearHeader() override;
    int Release() override;
    int AddRef() override;
    int RefCount() override;

private:
    friend class CPacketManagerImp;

    uint8_t* m_buffer = nullptr;  // into the pool's buffer, or null
    int m_size = 0;               // bytes: 2^k KiB, or 0
    int m_length = 0;             // bytes used
    int m_refCount = 0;
    std::mutex m_lock;
    uint8_t m_header[kHeaderAreaSize] = {};
    CPacketImp* m_nextFree = nullptr;     // link of the pool's idle-packet list
    CPacketManagerImp* m_owner = nullptr;  // the pool the packet goes back to
};
