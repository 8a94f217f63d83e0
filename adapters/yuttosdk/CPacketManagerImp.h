// The process-wide packet pool: one 4 MiB buffer handed out in blocks of 2^k KiB by a buddy
// system, and a stock of reusable packet objects describing the blocks.
//
// Threads: AllocPacket and FreePacket may be called from any thread (several live streams share
// the pool); block and object lists change only under the pool's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "adapters/yuttosdk/CPacketImp.h"
#include "adapters/yuttosdk/CPacketManager.h"

class CPacketManagerImp final : public CPacketManager {
public:
    static constexpr int kUnitBytes = 1024;
    static constexpr int kPoolUnits = 4096;
    static constexpr int kMaxLevels = 32;
    static constexpr int kPacketBatch = 1024;

    // The pool every stream shares, created on first use and kept until the process ends.
    static CPacketManagerImp& Instance();

    // A fresh pool of its own (tests and tools; the adapter uses Instance()).
    CPacketManagerImp();
    CPacketManagerImp(const CPacketManagerImp&) = delete;
    CPacketManagerImp& operator=(const CPacketManagerImp&) = delete;
    ~CPacketManagerImp() override;

    // A packet with reference count 1, length 0 and a block of at least `size` bytes (none for
    // size 0); null when no block of that size is free or the request is above 2 MiB.
    CPacketImp* AllocPacket(int size);
    // Gives the block back (merging buddies) and the object back to the idle list; called by
    // CPacketImp::Release when the count falls to 0.
    void FreePacket(CPacketImp* packet);

    // Where block addresses count from, so callers can tell a block's place in the pool.
    const uint8_t* Base() const { return m_base; }
    int LevelCount() const { return m_levelCount; }
    int UnitCount() const { return m_unitCount; }
    // True when block j of level i is on its level's free list.
    bool IsFree(int level, int index) const;
    int FreeBlockCount(int level) const;

private:
    struct Node {
        int prev = -1;
        int next = -1;  // -1: the block is not on the free list
        int index = 0;
    };
    struct Level {
        std::vector<Node> nodes;
        int head = -1;  // first free block, -1 when the list is empty
    };

    void PushFree(int level, int index);
    void Unlink(int level, int index);
    void AddPacketBatch(int count);

    std::unique_ptr<uint8_t[]> m_raw;
    uint8_t* m_base = nullptr;
    mutable std::mutex m_lock;
    Level m_levels[kMaxLevels];
    int m_levelCount = 0;
    int m_unitCount = 0;
    CPacketImp* m_freePackets = nullptr;
    std::vector<std::unique_ptr<CPacketImp[]>> m_batches;  // packet objects, reused, never freed singly
};
