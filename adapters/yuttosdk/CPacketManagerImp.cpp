/*
 * Serves blocks of one aligned buffer by buddy allocation. AllocPacket takes an idle packet
 * object, searches upwards for the first level with a free block that is large enough and splits
 * it down to the wanted size; FreePacket joins a block with its free buddies and makes the object
 * idle again. Each level links its free blocks into a ring by node index. PushFree, Unlink and
 * AddPacketBatch take no lock themselves: they run under m_lock or in the constructor.
 */
#include "adapters/yuttosdk/CPacketManagerImp.h"

#include "adapters/yuttosdk/YuttoDiagnostics.h"

#include <new>

CPacketManagerImp& CPacketManagerImp::Instance()
{
    static CPacketManagerImp pool;
    return pool;
}

CPacketManagerImp::CPacketManagerImp()
{
    m_unitCount = kPoolUnits;
    m_raw = std::make_unique<uint8_t[]>(static_cast<size_t>(kPoolUnits) * kUnitBytes);
    // Blocks start on 1 KiB boundaries; aligning the base always costs one unit.
    const auto raw = reinterpret_cast<uintptr_t>(m_raw.get());
    m_base = m_raw.get() + ((raw + kUnitBytes) / kUnitBytes * kUnitBytes - raw);
    m_unitCount = kPoolUnits - 1;

    // One node per block of 2^i units, rounded up to an even count so that a buddy's index j ^ 1
    // stays in range. 4095 units give 4096 nodes at level 0, 2048 at level 1 and 2 at level 11,
    // the last one.
    int nodes = (m_unitCount + 1) / 2 * 2;
    for (int i = 0; i < kMaxLevels && (1 << i) <= m_unitCount; ++i) {
        m_levels[i].nodes.resize(static_cast<size_t>(nodes));
        for (int j = 0; j < nodes; ++j)
            m_levels[i].nodes[static_cast<size_t>(j)].index = j;
        m_levelCount = i + 1;
        nodes = (nodes / 2 + 1) / 2 * 2;
    }
    // The unit count's binary digits give the initial free blocks, largest first at the base.
    for (int i = 0; i < m_levelCount; ++i) {
        // All twelve low bits of 4095 are set: level 11 gets block 0 (units 0 to 2047), level 10
        // block 2, and so on to block 4094 at level 0.
        if (m_unitCount & (1 << i))
            PushFree(i, (m_unitCount >> i) - 1);
    }
    AddPacketBatch(m_unitCount / 16);
}

CPacketManagerImp::~CPacketManagerImp() = default;

// Links from the last element to the first, so the list hands out element 0 first. When memory is
// short m_batches keeps its size, which is how AllocPacket notices the failure.
void CPacketManagerImp::AddPacketBatch(int count)
{
    auto batch = std::unique_ptr<CPacketImp[]>(new (std::nothrow) CPacketImp[static_cast<size_t>(count)]);
    if (!batch)
        return;
    for (int i = count - 1; i >= 0; --i) {
        batch[i].m_owner = this;
        batch[i].m_nextFree = m_freePackets;
        m_freePackets = &batch[i];
    }
    m_batches.push_back(std::move(batch));
}

// Makes the block the head of its level's ring, so the block freed last is reused first. A lone
// block points to itself; a listed block therefore has next >= 0, which IsFree and the merge in
// FreePacket rely on.
void CPacketManagerImp::PushFree(int level, int index)
{
    Level& lv = m_levels[level];
    Node& node = lv.nodes[static_cast<size_t>(index)];
    if (lv.head < 0) {
        node.prev = node.next = index;
    } else {
        Node& head = lv.nodes[static_cast<size_t>(lv.head)];
        Node& tail = lv.nodes[static_cast<size_t>(head.prev)];
        node.next = lv.head;
        node.prev = head.prev;
        tail.next = index;
        head.prev = index;
    }
    lv.head = index;
}

void CPacketManagerImp::Unlink(int level, int index)
{
    Level& lv = m_levels[level];
    Node& node = lv.nodes[static_cast<size_t>(index)];
    if (node.next == index) {
        lv.head = -1;
    } else {
        lv.nodes[static_cast<size_t>(node.prev)].next = node.next;
        lv.nodes[static_cast<size_t>(node.next)].prev = node.prev;
        if (lv.head == index)
            lv.head = node.next;
    }
    node.prev = node.next = -1;
}

bool CPacketManagerImp::IsFree(int level, int index) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (level < 0 || level >= m_levelCount || index < 0 ||
        index >= static_cast<int>(m_levels[level].nodes.size()))
        return false;
    return m_levels[level].nodes[static_cast<size_t>(index)].next >= 0;
}

int CPacketManagerImp::FreeBlockCount(int level) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (level < 0 || level >= m_levelCount || m_levels[level].head < 0)
        return 0;
    const Level& lv = m_levels[level];
    int count = 0;
    int j = lv.head;
    do {
        ++count;
        j = lv.nodes[static_cast<size_t>(j)].next;
    } while (j != lv.head);
    return count;
}

CPacketImp* CPacketManagerImp::AllocPacket(int size)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_freePackets == nullptr) {
        const size_t before = m_batches.size();
        AddPacketBatch(kPacketBatch);
        if (m_batches.size() == before)
            return nullptr;
        yutto::DebugLine("packet pool grew by %d bytes", static_cast<int>(kPacketBatch * sizeof(CPacketImp)));
    }
    CPacketImp* packet = m_freePackets;
    m_freePackets = packet->m_nextFree;
    packet->m_nextFree = nullptr;
    packet->m_refCount = 1;
    packet->m_length = 0;
    packet->m_size = 0;
    packet->m_buffer = nullptr;
    if (size <= 0)
        return packet;

    // Rounded up in 64 bits, so a size near the int limit cannot overflow: 3000 bytes are 3 units,
    // k becomes 2 and the block is 4 KiB.
    const int units = static_cast<int>((static_cast<int64_t>(size) + kUnitBytes - 1) / kUnitBytes);
    int k = 0;
    while ((int64_t{1} << k) < units)
        ++k;
    int level = k;
    while (level < m_levelCount && m_levels[level].head < 0)
        ++level;
    if (level >= m_levelCount) {
        packet->m_nextFree = m_freePackets;
        m_freePackets = packet;
        return nullptr;
    }
    int j = m_levels[level].head;
    Unlink(level, j);
    // Split down to the wanted size; the right halves go back on the free lists.
    for (int l = level - 1; l >= k; --l) {
        // The second 4 KiB request to a fresh pool finds level 2 empty and takes block 510 of
        // level 3: j becomes 1020, and 1021 goes on the level 2 list.
        j *= 2;
        PushFree(l, j + 1);
    }
    packet->m_buffer = m_base + static_cast<size_t>(j) * (size_t{1} << k) * kUnitBytes;
    packet->m_size = (1 << k) * kUnitBytes;
    return packet;
}

void CPacketManagerImp::FreePacket(CPacketImp* packet)
{
    if (packet == nullptr)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    if (packet->m_buffer != nullptr && packet->m_size > 0) {
        int k = 0;
        while ((1 << k) * kUnitBytes < packet->m_size)
            ++k;
        int j = static_cast<int>((packet->m_buffer - m_base) / kUnitBytes) >> k;
        while (k < m_levelCount - 1) {
            // Block 1020 of level 2 with 1021 free becomes block 510 of level 3. There it stops:
            // its buddy 511 would include unit 4095, which the pool does not have.
            const int buddy = j ^ 1;
            if (buddy >= static_cast<int>(m_levels[k].nodes.size()) ||
                m_levels[k].nodes[static_cast<size_t>(buddy)].next < 0)
                break;
            Unlink(k, buddy);
            j /= 2;
            ++k;
        }
        PushFree(k, j);
    }
    packet->m_buffer = nullptr;
    packet->m_size = 0;
    packet->m_length = 0;
    packet->m_nextFree = m_freePackets;
    m_freePackets = packet;
}
