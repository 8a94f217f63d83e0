/*
 * Checks the packet pool's buddy allocation through block offsets and per-level free lists, and
 * the packets' reference counts and buffers. Each test builds its own pool, so expected offsets
 * start from the same fresh layout of 4095 units of 1 KiB. Level n holds blocks of 2^n KiB, and a
 * block's index times its size gives its offset from the base. Requests take or split blocks, and
 * releases merge free halves back, which the tests follow with IsFree and FreeBlockCount. Where
 * the result is a diagnostic, a scoped log capture surrounds the calls that should produce it.
 */
#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <cstring>
#include <mutex>
#include <vector>

#include "adapters/yuttosdk/CPacketImp.h"
#include "adapters/yuttosdk/CPacketManagerImp.h"

namespace {

constexpr int KiB = 1024;

// Catches the adapter's diagnostics (debug lines switched on) for as long as it lives.
class CapturedDiagnostics {
public:
    CapturedDiagnostics()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("orvane.yuttosdk.debug=true"));
        // The target list is set before the handler goes in, so the first message already has
        // somewhere to go. The pointer is shared by all instances, so keep one capture alive at a
        // time.
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(&Catch);
    }
    ~CapturedDiagnostics()
    {
        // The earlier handler returns before the pointer is cleared, because m_lines is about to
        // be destroyed with this object.
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }
    bool Contains(const char* text) const
    {
        // Qt may call the handler from any thread that logs, so reading takes the same lock as
        // appending.
        std::lock_guard lock(s_mutex);
        return !m_lines.filter(QLatin1String(text)).isEmpty();
    }

private:
    // Static because Qt takes a plain function pointer; it reaches the live object through
    // s_lines. Messages are not passed on to the previous handler, so they do not show up in the
    // test output during a capture.
    static void Catch(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        std::lock_guard lock(s_mutex);
        if (s_lines)
            s_lines->append(message);
    }
    static inline std::mutex s_mutex;
    static inline QStringList* s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

// Offset of a packet's block from the pool's base, in KiB.
int OffsetKiB(const CPacketManagerImp& pool, CPacketImp* p)
{
    // The division drops any remainder, so a block that did not start on a KiB boundary would not
    // show up here.
    return static_cast<int>((p->Buffer() - pool.Base()) / KiB);
}

TEST(PacketPool, FreshPoolHasTwelveLevelsAndOneFreeBlockPerBitOfTheUnitCount)
{
    CPacketManagerImp pool;
    // 4095 is twelve one bits, 2048 + 1024 + ... + 1, which gives one block per level. On level 9
    // the last whole block has index (4095 >> 9) - 1 = 6, at offset 6 * 512 = 3072 KiB.
    EXPECT_EQ(pool.UnitCount(), 4095);
    EXPECT_EQ(pool.LevelCount(), 12);
    for (int level = 0; level < 12; ++level) {
        EXPECT_EQ(pool.FreeBlockCount(level), 1) << "level " << level;
        EXPECT_TRUE(pool.IsFree(level, (4095 >> level) - 1)) << "level " << level;
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pool.Base()) % KiB, 0u);
}

struct AddressCase {
    int request;
    int expectedSizeKiB;   // 0: null expected
    int expectedOffsetKiB;
};

class FreshPoolAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(FreshPoolAddress, GivesTheDocumentedBlock)
{
    const AddressCase c = GetParam();
    CPacketManagerImp pool;
    CPacketImp* p = pool.AllocPacket(c.request);
    if (c.expectedSizeKiB == 0) {
        EXPECT_EQ(p, nullptr);
        return;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Size(), c.expectedSizeKiB * KiB);
    EXPECT_EQ(OffsetKiB(pool, p), c.expectedOffsetKiB);
    // The caller starts with the one reference, and Release returns the count left, so 0 means the
    // packet went back.
    EXPECT_EQ(p->RefCount(), 1);
    EXPECT_EQ(p->Length(), 0);
    EXPECT_EQ(p->Release(), 0);
}

// Requests round up to a power of two in KiB: 3000 bytes need 3 KiB and get 4. In a fresh pool the
// free block of S KiB starts at 4096 - 2 * S, so 4 KiB is at 4088 and 512 KiB at 3072.
INSTANTIATE_TEST_SUITE_P(
    Table, FreshPoolAddress,
    ::testing::Values(AddressCase{1024, 1, 4094},           // the lone 1 KiB block at the top
                      AddressCase{1, 1, 4094},
                      AddressCase{524288, 512, 3072},        // found on its level, no split
                      AddressCase{2097152, 2048, 0},         // the 2 MiB block at the base
                      AddressCase{1025, 2, 4092},            // rounded up to 2 KiB
                      AddressCase{3000, 4, 4088},
                      AddressCase{2097153, 0, 0},            // above 2 MiB
                      AddressCase{1048577, 2048, 0}));       // 1 MiB + 1 takes the 2 MiB block

TEST(PacketPool, SecondSmallRequestSplitsTheTwoKiBBlock)
{
    CPacketManagerImp pool;
    CPacketImp* a = pool.AllocPacket(1024);
    // The first request emptied level 0, so this one splits the 2 KiB block at 4092 (level 1,
    // index 2046). The lower half is handed out and 4093 stays free.
    CPacketImp* b = pool.AllocPacket(1024);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(OffsetKiB(pool, a), 4094);
    EXPECT_EQ(OffsetKiB(pool, b), 4092);
    EXPECT_TRUE(pool.IsFree(0, 4093));
    EXPECT_FALSE(pool.IsFree(1, 2046));

    // Freeing only one half leaves it on its own level; the second half merges them.
    CPacketImp* c = pool.AllocPacket(1024);
    ASSERT_EQ(OffsetKiB(pool, c), 4093);
    b->Release();
    // The other half, 4093, is still held by c, so no merge can happen yet.
    EXPECT_TRUE(pool.IsFree(0, 4092));
    EXPECT_FALSE(pool.IsFree(1, 2046));
    c->Release();
    EXPECT_FALSE(pool.IsFree(0, 4092));
    EXPECT_FALSE(pool.IsFree(0, 4093));
    EXPECT_TRUE(pool.IsFree(1, 2046));
    a->Release();
    EXPECT_TRUE(pool.IsFree(0, 4094));
}

TEST(PacketPool, FreeingBothHalvesMergesBackUpTheLevels)
{
    CPacketManagerImp pool;
    // These two take the free blocks of levels 11 and 10 whole, so the splitting and merging below
    // happens with the large levels empty.
    CPacketImp* big = pool.AllocPacket(2 * 1024 * 1024);
    CPacketImp* half = pool.AllocPacket(1024 * 1024);  // splits the 1 MiB block? no: it is free
    ASSERT_NE(big, nullptr);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(OffsetKiB(pool, half), 2048);

    // Split a 4 KiB block at 4088 into 1 KiB pieces and give them back in a mixed order.
    CPacketImp* four = pool.AllocPacket(4 * KiB);
    ASSERT_EQ(OffsetKiB(pool, four), 4088);
    four->Release();
    EXPECT_TRUE(pool.IsFree(2, 1022));
    std::vector<CPacketImp*> ones;
    for (int i = 0; i < 4; ++i)
        ones.push_back(pool.AllocPacket(1));
    // 4094 first, then the 2 KiB at 4092 splits, then the 4 KiB at 4088 splits.
    EXPECT_EQ(OffsetKiB(pool, ones[0]), 4094);
    EXPECT_EQ(OffsetKiB(pool, ones[1]), 4092);
    EXPECT_EQ(OffsetKiB(pool, ones[2]), 4093);
    EXPECT_EQ(OffsetKiB(pool, ones[3]), 4088);
    // The split left 4089 and the 2 KiB at 4090 free. This release joins 4088 with 4089 and then
    // with 4090, giving the 4 KiB block back in two steps.
    ones[3]->Release();
    ones[1]->Release();
    ones[2]->Release();  // 4092 + 4093 merge to 2 KiB at 4092 (level 1 index 2046)
    EXPECT_TRUE(pool.IsFree(1, 2046));
    EXPECT_FALSE(pool.IsFree(0, 4092));
    ones[0]->Release();  // 4094 stays alone: its buddy 4095 is beyond the pool
    EXPECT_TRUE(pool.IsFree(0, 4094));
    EXPECT_TRUE(pool.IsFree(2, 1022));  // 4088..4091 merged back to 4 KiB
    half->Release();
    big->Release();
    // Back to the fresh layout.
    for (int level = 0; level < pool.LevelCount(); ++level)
        EXPECT_EQ(pool.FreeBlockCount(level), 1) << "level " << level;
}

TEST(PacketPool, ExhaustedPoolReturnsNullAndRecovers)
{
    CPacketManagerImp pool;
    std::vector<CPacketImp*> held;
    for (;;) {
        CPacketImp* p = pool.AllocPacket(512 * KiB);
        if (p == nullptr)
            break;
        held.push_back(p);
    }
    // One 512 KiB block is free from the start, the 1 MiB block splits into two and the 2 MiB
    // block into four: 1 + 2 + 4 = 7. The remaining 511 KiB lie in smaller blocks, which cannot
    // serve this size.
    EXPECT_EQ(held.size(), 7u);  // 4095 KiB hold seven 512 KiB blocks
    EXPECT_EQ(pool.AllocPacket(512 * KiB), nullptr);
    for (CPacketImp* p : held)
        p->Release();
    EXPECT_NE(pool.AllocPacket(512 * KiB), nullptr);
}

TEST(PacketPool, ZeroSizeGivesAPacketWithoutBlock)
{
    CPacketManagerImp pool;
    CPacketImp* p = pool.AllocPacket(0);
    // A request for 0 bytes succeeds, unlike one that is too large: the caller gets a packet
    // object with a null buffer, and no level loses a block.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Buffer(), nullptr);
    EXPECT_EQ(p->Size(), 0);
    EXPECT_EQ(p->Release(), 0);
    for (int level = 0; level < pool.LevelCount(); ++level)
        EXPECT_EQ(pool.FreeBlockCount(level), 1);
}

TEST(PacketPool, AppendCopiesOnlyWhatFits)
{
    CPacketManagerImp pool;
    CPacketImp* p = pool.AllocPacket(2 * KiB);
    ASSERT_NE(p, nullptr);
    std::vector<uint8_t> data(3000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    // Append returns the number of bytes it copied, here 2048 of 3000, so a caller must compare it
    // with what it passed. On a full packet it returns 0.
    EXPECT_EQ(p->Append(data.data(), 3000), 2048);
    EXPECT_EQ(p->Length(), 2048);
    EXPECT_EQ(p->FreeSpace(), 0);
    EXPECT_EQ(std::memcmp(p->Buffer(), data.data(), 2048), 0);
    EXPECT_EQ(p->Append(data.data(), 10), 0);
    p->Release();
}

TEST(PacketPool, DoubleReleaseWarnsAndFreesNothing)
{
    CPacketManagerImp pool;
    CPacketImp* a = pool.AllocPacket(1024);
    EXPECT_EQ(a->Release(), 0);
    CPacketImp* b = pool.AllocPacket(1024);  // reuses the object and the block
    ASSERT_EQ(a, b);
    ASSERT_EQ(OffsetKiB(pool, b), 4094);
    b->AddRef();
    EXPECT_EQ(b->Release(), 1);
    EXPECT_EQ(b->Release(), 0);
    {
        CapturedDiagnostics diagnostics;
        // The count is already 0, so this call must report -1. The checks below show that the
        // block was not put on the free list a second time.
        EXPECT_EQ(b->Release(), -1);
        EXPECT_TRUE(diagnostics.Contains("released once too often"));
    }
    EXPECT_TRUE(pool.IsFree(0, 4094));
    EXPECT_EQ(pool.FreeBlockCount(0), 1);
}

TEST(PacketPool, MorePacketObjectsThanTheFirstBatchAreMade)
{
    CPacketManagerImp pool;
    std::vector<CPacketImp*> held;
    {
        CapturedDiagnostics diagnostics;
        // All 400 packets are held at once so that none can be reused, which forces the pool to
        // make more objects. Zero-size requests keep the blocks out of it. If the first batch ever
        // reaches 400, this count has to rise.
        for (int i = 0; i < 400; ++i) {
            CPacketImp* p = pool.AllocPacket(0);
            ASSERT_NE(p, nullptr);
            held.push_back(p);
        }
        EXPECT_TRUE(diagnostics.Contains("packet pool grew"));
    }
    for (CPacketImp* p : held)
        p->Release();
}

TEST(PacketPool, HeaderAreaClears)
{
    CPacketManagerImp pool;
    CPacketImp* p = pool.AllocPacket(10);
    // A non-zero fill first, so the zeros checked below can come only from ClearHeader.
    std::memset(p->HeaderArea(), 0xAB, CPacketImp::kHeaderAreaSize);
    p->ClearHeader();
    for (int i = 0; i < CPacketImp::kHeaderAreaSize; ++i)
        ASSERT_EQ(p->HeaderArea()[i], 0);
    // SetLength changes the filled length directly, without any data being appended.
    p->SetLength(5);
    EXPECT_EQ(p->Length(), 5);
    p->Release();
}

}  // namespace
