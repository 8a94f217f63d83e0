// The frame being rebuilt: a frame header followed by the H.264 byte stream, written into blocks
// of the packet pool. One per live stream, reused after every delivered or skipped frame; used
// only on the stream's data thread.
#pragma once

#include <cstdint>
#include <vector>

#include "adapters/yuttosdk/CPacketImp.h"

class CPacketManagerImp;

class CVdFrame {
public:
    static constexpr int kTypeNone = 255;
    static constexpr int kTypePredicted = 0;
    static constexpr int kTypeKey = 1;
    static constexpr int kMaxBlockBytes = 524288;

    explicit CVdFrame(CPacketManagerImp& pool);
    CVdFrame(const CVdFrame&) = delete;
    CVdFrame& operator=(const CVdFrame&) = delete;
    ~CVdFrame();

    // Starts a frame of `budget` payload bytes at most.
    void Begin(int budget);
    // Appends bytes; false when the frame's budget is exceeded. When the pool has no block the
    // rest is dropped and the frame is marked truncated.
    bool pushData(const void* data, int length);
    // Closes the frame: the block being filled joins the list and the header gets its length.
    void flush();
    // Releases every block to the pool; type none, budget and written bytes 0.
    void Reset();

    // Finished blocks in order; the caller takes them off one by one.
    std::vector<CPacketImp*>& Blocks() { return m_blocks; }

    int type = kTypeNone;
    int width = -1;
    int height = -1;
    int frameRate = 25;

    int Budget() const { return m_budget; }
    int Written() const { return m_written; }
    // True when the pool ran dry while this frame was written: the frame is incomplete.
    bool Truncated() const { return m_truncated; }

private:
    CPacketImp* TakeBlock(int bytes);

    CPacketManagerImp& m_pool;
    std::vector<CPacketImp*> m_blocks;
    CPacketImp* m_current = nullptr;
    bool m_newFrame = true;
    int m_budget = 0;
    int m_written = 0;
    int m_headerSize = 0;
    bool m_truncated = false;
};
