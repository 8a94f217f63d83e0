// One block of the packet pool as its users see it: a buffer of 2^k KiB with a used length and
// a reference count. The block goes back to the pool when the count falls to 0.
//
// Threads: every operation may be called from any thread; count, length and appends are guarded
// by the packet's own lock. The buffer stays valid until the count falls to 0.
#pragma once

#include <cstdint>

class CPacket {
public:
    virtual ~CPacket() = default;

    // Copies min(n, Size() - Length()) bytes behind the used bytes; returns the count copied.
    virtual int Append(const void* data, int n) = 0;
    virtual uint8_t* Buffer() = 0;
    virtual void SetLength(int n) = 0;
    virtual int Length() = 0;
    virtual int Size() = 0;
    virtual int FreeSpace() = 0;
    // A small area of the packet's own for a caller's per-block header.
    virtual uint8_t* HeaderArea() = 0;
    virtual void ClearHeader() = 0;
    // Count - 1; at 0 the block and the packet object go back to the pool. Returns the new count.
    virtual int Release() = 0;
    virtual int AddRef() = 0;
    virtual int RefCount() = 0;
};
