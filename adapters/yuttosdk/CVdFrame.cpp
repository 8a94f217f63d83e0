/*
 * Builds one video frame at a time as a chain of pool blocks, with a header in front of the
 * payload. The caller sets the type and picture values, calls Begin, pushes bytes and ends with
 * flush, which puts the final length into the header; Reset then gives the blocks back. Begin
 * leaves the type and old blocks alone, so Reset has to come between two frames.
 */
#include "adapters/yuttosdk/CVdFrame.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "adapters/yuttosdk/CPacketManagerImp.h"
#include "adapters/yuttosdk/YuttoDiagnostics.h"
#include "platform/framing/frame_header.h"

CVdFrame::CVdFrame(CPacketManagerImp& pool) : m_pool(pool) {}

CVdFrame::~CVdFrame()
{
    Reset();
}

void CVdFrame::Begin(int budget)
{
    m_budget = budget;
    m_written = 0;
    m_newFrame = true;
    m_truncated = false;
}

CPacketImp* CVdFrame::TakeBlock(int bytes)
{
    CPacketImp* block = m_pool.AllocPacket(bytes);
    // A block without room counts as a dry pool; pushData would otherwise take block after block
    // without placing a byte.
    if (block != nullptr && block->Size() <= 0) {
        block->Release();
        block = nullptr;
    }
    if (block == nullptr)
        m_truncated = true;
    return block;
}

bool CVdFrame::pushData(const void* data, int length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (length > 0 && !m_truncated) {
        if (m_newFrame) {
            m_newFrame = false;
            const bool key = type == kTypeKey;
            m_headerSize = static_cast<int>(key ? framing::kKeyHeaderSize : framing::kShortHeaderSize);
            // The header comes on top of the budget. A budget of 600000 needs two blocks: the
            // first is capped at 524288, the second is sized by what is left of the budget.
            m_current = TakeBlock(std::min(m_budget + m_headerSize, kMaxBlockBytes));
            if (m_current == nullptr)
                break;
            uint8_t header[framing::kMaxHeaderSize];
            if (key) {
                const std::time_t now = std::time(nullptr);
                std::tm local{};
                localtime_r(&now, &local);
                // A frame rate of 25 gives (25 & 31) | 64 = 89. The budget only holds the length's
                // place until flush.
                framing::WriteKeyHeader(header, framing::kVideoCodecH264,
                                        static_cast<uint8_t>((frameRate & 31) | 64),
                                        static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                        framing::PackFrameTime(framing::FrameTimeOf(local)),
                                        static_cast<uint32_t>(m_budget));
            } else {
                framing::WritePredictedHeader(header, static_cast<uint32_t>(m_budget));
            }
            m_current->Append(header, m_headerSize);
        } else if (m_current == nullptr) {
            // Nothing more may be written once the budget is used up, also not an empty block.
            if (m_written >= m_budget) {
                yutto::DebugLine("CVdFrame::pushData(): line(%d) m_FrameLen=%d m_use_len=%d\r\n",
                                 1375, m_budget, m_written);
                return false;
            }
            m_current = TakeBlock(std::min(m_budget - m_written, kMaxBlockBytes));
            if (m_current == nullptr)
                break;
        }
        const int copied = m_current->Append(bytes, length);
        m_written += copied;
        bytes += copied;
        length -= copied;
        if (m_current->FreeSpace() <= 0) {
            m_blocks.push_back(m_current);
            m_current = nullptr;
        }
    }
    // Also reached when the pool ran dry, so the caller has to ask Truncated() as well.
    return true;
}

void CVdFrame::flush()
{
    if (m_current != nullptr) {
        m_blocks.push_back(m_current);
        m_current = nullptr;
    }
    // The front block carries the header, so flush has to run before the caller takes blocks off
    // the list.
    if (!m_blocks.empty() && m_blocks.front()->Buffer() != nullptr) {
        framing::SetPayloadLength(m_blocks.front()->Buffer(), static_cast<uint32_t>(m_written));
    }
}

void CVdFrame::Reset()
{
    if (m_current != nullptr) {
        m_current->Release();
        m_current = nullptr;
    }
    for (CPacketImp* block : m_blocks)
        block->Release();
    m_blocks.clear();
    type = kTypeNone;
    m_budget = 0;
    m_written = 0;
    m_newFrame = true;
    m_truncated = false;
}
