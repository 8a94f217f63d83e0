// Qarnsdk's device configuration against devsim's Korvanet records: byte fixtures laid into the
// device's records, the contract records checked at their offsets, and sets checked to change only
// what they carry.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "CAdapterLibrary.h"
#include "platform/korvanet/wire/KorvanetConfig.h"
#include "tools/devsim/core/CDeviceSimulator.h"
#include "tools/devsim/core/CPlaceholderMediaSource.h"

#ifdef QARNSDK_LIBRARY

namespace {

using Bytes = std::vector<uint8_t>;
namespace kw = korvanet::wire;

// Checks the adapter's device-configuration calls from both ends, by byte offset. Store places a
// fixture block in a simulated device, Get reads it through the adapter, Set sends a contract
// record back, and Record copies the device's block out for comparison. The fixture loads the
// library, starts two devices that differ in firmware, initialises the SDK and logs in to "new",
// so a test body can begin at once. Offsets in the expectations are written out as header plus
// index times entry size, on the contract side and on the Korvanet side separately.
int32_t IntAt(const Bytes& b, size_t offset)
{
    int32_t v;
    std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
}

void SetInt(Bytes& b, size_t offset, int32_t v)
{
    // memcpy allows offsets that are not aligned for an int32_t. The bytes go in host order and
    // there is no bounds check, so offset + 4 must not exceed the vector's size.
    std::memcpy(b.data() + offset, &v, sizeof v);
}

// Distinct-looking bytes, so a field read from the wrong offset shows.
void Pattern(Bytes& b, int seed)
{
    for (size_t i = 0; i < b.size(); ++i) {
        // 7 is odd, so the values repeat only after 256 bytes: seed 3 gives 3, 10, 17 and so on.
        // Two offsets a multiple of 256 apart hold the same byte, and a mix-up between them would
        // not show.
        b[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(seed)) & 0xff);
    }
}

// Holds the loaded adapter, the simulator and one login to "new". A fatal assertion in SetUp makes
// gtest skip the test body, so tests can rely on m_login being non-zero.
class QarnsdkConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_lib.Load(QARNSDK_LIBRARY, error)) << error;
        m_simulator = std::make_unique<devsim::CDeviceSimulator>(
            std::make_shared<devsim::CPlaceholderMediaSource>());
        devsim::DeviceSpec spec;
        spec.name = "new";
        ASSERT_TRUE(m_simulator->AddDevice(spec, error)) << error;
        spec.name = "old";
        // The spec is reused, so the firmware has to be set after "new" was added; "new" keeps the
        // simulator's default. The two versions make the adapter pick different stream layouts.
        spec.firmware = "V2.61.R03 build 250101";
        ASSERT_TRUE(m_simulator->AddDevice(spec, error)) << error;
        ASSERT_TRUE(m_lib.Qarn_InitSDK(0));
        m_login = Login("new");
        ASSERT_NE(m_login, 0);
    }
    void TearDown() override
    {
        // The SDK is shut down while the simulated devices still exist; resetting the simulator
        // first would pull them away from a live login.
        m_lib.Qarn_UnInitSDK();
        m_simulator.reset();
    }

    // Gives a separate login per call, also for the same device, and 0 on failure. Callers check
    // the result where it matters.
    int32_t Login(const char* name)
    {
        LOGIN_RESULT_INFO info{};
        return m_lib.Qarn_LoginDevice("127.0.0.1", m_simulator->Port(name), "admin", "admin", &info, 0);
    }

    Bytes Record(const char* device, int command)
    {
        Bytes copy;
        // The size requested is that of the whole block (channel -1), not of one channel's part.
        // The copy is made inside the callback, and the result stays empty if the callback is not
        // run.
        m_simulator->Device(device)->WithConfigBlock(
            command, static_cast<size_t>(kw::ConfigRequestSize(command, -1)),
            [&](std::vector<uint8_t>& block) { copy = block; });
        return copy;
    }

    void Store(const char* device, int command, const Bytes& bytes)
    {
        // Replaces the whole block, so the fixture's length becomes the block's length.
        m_simulator->Device(device)->WithConfigBlock(
            command, bytes.size(), [&](std::vector<uint8_t>& block) { block = bytes; });
    }

    // A login of 0 stands for the fixture's own login, so a call that really needs login 0 must go
    // to m_lib directly. The result buffer is returned on failure too; pass ok to tell the cases
    // apart.
    Bytes Get(int32_t cmd, int32_t channel, size_t size, int32_t extra = 0, bool* ok = nullptr,
              int32_t login = 0)
    {
        // The 0xEE fill marks bytes the adapter did not write, which several tests check for.
        Bytes out(size, 0xEE);
        const bool done = m_lib.Qarn_GetDevConfig(login != 0 ? login : m_login, cmd, channel, out.data(), 0,
                                                  extra, false);
        if (ok != nullptr) {
            *ok = done;
        }
        return out;
    }

    bool Set(int32_t cmd, int32_t channel, const Bytes& in, int32_t extra = 0, int32_t login = 0)
    {
        // The last argument is false for contract commands; the raw path, where cmd is a Korvanet
        // command, is called directly in its own test.
        return m_lib.Qarn_SetDevConfig(login != 0 ? login : m_login, cmd, channel, in.data(), extra, false);
    }

    CAdapterLibrary m_lib;
    std::unique_ptr<devsim::CDeviceSimulator> m_simulator;
    int32_t m_login = 0;
};

// Stream settings: contract entry offset <- Korvanet part offset (ints; the last two from bytes).
struct StreamField {
    // Offset inside a 176-byte contract entry, whereas kor counts inside a 44-byte Korvanet part.
    int con;
    int kor;
    // True where Korvanet keeps one byte and the contract widens it to a 32-bit int.
    bool fromByte;
};
// Contract offset 4 has no source in this table, and the get test expects it untouched. Example:
// {20, 16} means the int at entry + 20 comes from part + 16.
constexpr StreamField kStreamFields[] = {{0, 0, false},  {8, 4, false},  {12, 8, false},
                                         {16, 12, false}, {20, 16, false}, {24, 20, false},
                                         {28, 24, false}, {32, 40, true}, {36, 41, true}};

Bytes StreamFixture()
{
    // 2816 is 32 channels of 88 bytes, each a main part at 0 and a sub part at 44.
    Bytes k(2816);
    Pattern(k, 3);
    for (int n = 0; n < 32; ++n) {
        // The flag bytes go back as 0/1, so the fixture holds them that way.
        for (int part : {0, 44}) {
            // Odd channels get 1 and even ones 0, so both flag values occur; the second flag is 1
            // throughout.
            k[static_cast<size_t>(n * 88 + part + 40)] = static_cast<uint8_t>(n & 1);
            k[static_cast<size_t>(n * 88 + part + 41)] = 1;
        }
    }
    return k;
}

TEST_F(QarnsdkConfigTest, StreamSettingsGetConvertsEveryChannelPart)
{
    const Bytes k = StreamFixture();
    Store("new", 68, k);
    bool ok = false;
    // 11268 is 4 + 2 * 32 * 176: a leading channel int, the 32 main entries from 4, then the 32
    // sub entries from 5636.
    const Bytes c = Get(DEV_CONFIG_STREAM, -1, 11268, 0, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(IntAt(c, 0), -1);
    // The first, an inner and the last channel are enough to expose a wrong stride or base.
    for (int n : {0, 3, 31}) {
        for (const auto& [base, part] : {std::pair{4, 0}, std::pair{5636, 44}}) {
            const size_t entry = static_cast<size_t>(base + n * 176);
            const size_t kPart = static_cast<size_t>(n * 88 + part);
            for (const StreamField& f : kStreamFields) {
                const int32_t expected = f.fromByte ? k[kPart + static_cast<size_t>(f.kor)]
                                                    : IntAt(k, kPart + static_cast<size_t>(f.kor));
                EXPECT_EQ(IntAt(c, entry + static_cast<size_t>(f.con)), expected) << n << "/" << f.con;
            }
            // Bytes the contract does not carry stay as the caller had them.
            EXPECT_EQ(IntAt(c, entry + 4), static_cast<int32_t>(0xEEEEEEEE));
            // Offset 40 is the first byte after the last mapped int at 36.
            EXPECT_EQ(c[entry + 40], 0xEE);
        }
    }
}

TEST_F(QarnsdkConfigTest, StreamSettingsSetOfOneChannelChangesOnlyItsFields)
{
    const Bytes k = StreamFixture();
    Store("new", 68, k);
    // Starting from the adapter's own read means the fields left alone go back with the values the
    // device already holds.
    Bytes c = Get(DEV_CONFIG_STREAM, -1, 11268);
    // Contract offset 20 maps to part offset 16, so this must land at device byte 3 * 88 + 16 =
    // 280. The next line edits the sub entry's second flag, device byte 3 * 88 + 44 + 41 = 349.
    SetInt(c, 4 + 3 * 176 + 20, 12345);
    SetInt(c, 5636 + 3 * 176 + 36, 0);
    SetInt(c, 4 + 4 * 176 + 20, 999);  // another channel: not part of a channel-3 set
    ASSERT_TRUE(Set(DEV_CONFIG_STREAM, 3, c));
    Bytes expected = k;
    SetInt(expected, 3 * 88 + 16, 12345);
    expected[3 * 88 + 44 + 41] = 0;
    // Comparing the whole block also catches stray writes to other channels and to bytes the
    // contract does not carry.
    EXPECT_EQ(Record("new", 68), expected);
}

TEST_F(QarnsdkConfigTest, StreamLayoutIsChosenPerDeviceFirmware)
{
    // The old layout takes 12672 / 32 = 396 bytes per channel and lives under command 19, the new
    // one under command 68. Different values in the two records show which one was read.
    Bytes oldRecord(12672, 0);
    SetInt(oldRecord, 0, 111);
    SetInt(oldRecord, 132 + 16, 112);  // channel 0, sub part of the old layout
    Store("old", 19, oldRecord);
    Bytes newRecord(2816, 0);
    SetInt(newRecord, 0, 222);
    Store("new", 68, newRecord);
    const int32_t oldLogin = Login("old");
    ASSERT_NE(oldLogin, 0);

    bool ok = false;
    EXPECT_EQ(IntAt(Get(DEV_CONFIG_STREAM, 0, 11268, 0, &ok), 4), 222);
    EXPECT_TRUE(ok);
    const Bytes fromOld = Get(DEV_CONFIG_STREAM, 0, 11268, 0, &ok, oldLogin);
    EXPECT_TRUE(ok);
    EXPECT_EQ(IntAt(fromOld, 4), 111);
    EXPECT_EQ(IntAt(fromOld, 5636 + 20), 112);
    // Reading "new" again after "old" shows that one login's layout choice does not leak into
    // another's.
    EXPECT_EQ(IntAt(Get(DEV_CONFIG_STREAM, 0, 11268), 4), 222);

    // A set on a login that never read the page uses the new layout.
    const int32_t fresh = Login("old");
    Bytes c(11268, 0);
    SetInt(c, 4, 333);
    ASSERT_TRUE(Set(DEV_CONFIG_STREAM, 0, c, 0, fresh));
    // The value arrives in the old device's command 68 block, while its command 19 block keeps the
    // 111 stored above.
    EXPECT_EQ(IntAt(Record("old", 68), 0), 333);
    EXPECT_EQ(IntAt(Record("old", 19), 0), 111);
}

TEST_F(QarnsdkConfigTest, ChannelsOutsideTheRecordsAreRefused)
{
    // Decoder output has a lower limit than the others: channel 8 is already refused, although its
    // contract record has room for 32 blocks (4 + 32 * 6712 = 214788).
    struct Case {
        int32_t cmd;
        int32_t channel;
        size_t size;
    } cases[] = {
        {DEV_CONFIG_STREAM, 32, 11268},       {DEV_CONFIG_STREAM, -2, 11268},
        {DEV_CONFIG_CHANNEL_TEXT, 32, 8968},  {DEV_CONFIG_SCHEDULE, 40, 42888},
        {DEV_CONFIG_DETECTION, 32, 283408},   {DEV_CONFIG_DECODER_OUTPUT, 8, 214788},
    };
    for (const Case& c : cases) {
        // Starts as true so that a false can only come from the call.
        bool ok = true;
        Bytes record = Get(c.cmd, c.channel, c.size, 0, &ok);
        EXPECT_FALSE(ok) << c.cmd << "/" << c.channel;
        EXPECT_FALSE(Set(c.cmd, c.channel, record)) << c.cmd << "/" << c.channel;
    }
    Bytes overlay(2312, 0);
    // An overlay set has no all-channels form, so -1 is refused here, unlike in a stream set.
    EXPECT_FALSE(Set(DEV_CONFIG_OVERLAY, -1, overlay));
    EXPECT_FALSE(Set(DEV_CONFIG_OVERLAY, 32, overlay));
}

TEST_F(QarnsdkConfigTest, DecoderOutputFillsOnlyTheAskedBlockWithAtMostEightEntries)
{
    Bytes k(73472);
    Pattern(k, 11);
    const size_t block = 3 * 2296;
    // The device claims 12 entries, but a 2296-byte block holds 24 + 8 * 284, so just eight exist.
    // The adapter has to cap the count or it would read into the next block.
    SetInt(k, block + 20, 12);
    for (int j = 0; j < 8; ++j) {
        SetInt(k, block + 24 + static_cast<size_t>(j) * 284 + 276, j % 4);  // device kinds 0-3
    }
    Store("new", 84, k);
    bool ok = true;
    Get(DEV_CONFIG_DECODER_OUTPUT, 8, 214788, 0, &ok);
    EXPECT_FALSE(ok);
    const Bytes c = Get(DEV_CONFIG_DECODER_OUTPUT, 3, 214788, 0, &ok);
    ASSERT_TRUE(ok);
    // The leading int stays as the caller had it, unlike in a stream get, where it carries the
    // channel.
    EXPECT_EQ(IntAt(c, 0), static_cast<int32_t>(0xEEEEEEEE));
    const size_t cb = 4 + 3 * 6712;
    EXPECT_EQ(IntAt(c, cb + 0), IntAt(k, block + 0));
    EXPECT_EQ(IntAt(c, cb + 8), IntAt(k, block + 4));
    EXPECT_EQ(IntAt(c, cb + 12), IntAt(k, block + 8));    // stay time
    EXPECT_EQ(IntAt(c, cb + 16), IntAt(k, block + 12));
    EXPECT_EQ(IntAt(c, cb + 24), IntAt(k, block + 16));   // decode policy
    EXPECT_EQ(IntAt(c, cb + 52), 8);
    // Contract values for device kinds 0 to 3 in that order: kind 0 becomes 2, kind 1 stays 1,
    // kind 2 becomes 4 and kind 3 becomes 0.
    const int32_t kinds[] = {2, 1, 4, 0};
    for (int j = 0; j < 8; ++j) {
        const size_t ce = cb + 56 + static_cast<size_t>(j) * 208;
        const size_t ke = block + 24 + static_cast<size_t>(j) * 284;
        // The entry's first byte is widened to an int, so the contract int's upper three bytes
        // must be zero.
        EXPECT_EQ(IntAt(c, ce), k[ke]);
        EXPECT_EQ(0, std::memcmp(c.data() + ce + 36, k.data() + ke + 129, 64));
        EXPECT_EQ(0, std::memcmp(c.data() + ce + 104, k.data() + ke + 1, 32));
        EXPECT_EQ(IntAt(c, ce + 100), IntAt(k, ke + 200));
        EXPECT_EQ(IntAt(c, ce + 168), kinds[j % 4]);
        EXPECT_EQ(IntAt(c, ce + 176), IntAt(k, ke + 280));
        EXPECT_EQ(IntAt(c, ce + 180), IntAt(k, ke + 244));  // preset
        EXPECT_EQ(IntAt(c, ce + 184), IntAt(k, ke + 248));  // preset on
        EXPECT_EQ(IntAt(c, ce + 188), IntAt(k, ke + 252));  // protocol
    }
    EXPECT_EQ(c[cb + 56 + 8 * 208], 0xEE);  // no ninth entry
    EXPECT_EQ(c[4 + 2 * 6712], 0xEE);       // block 2 untouched
}

TEST_F(QarnsdkConfigTest, DetectionGetByExtraFillsOnlyItsKind)
{
    Bytes k(49792, 0);
    const size_t part = 2 * 1556;
    k[part] = 7;
    // Any non-zero value will do for the device; 5 is used to show that the contract flag comes
    // out as exactly 1.
    SetInt(k, part + kw::kDetectWeek, 5);           // period 0 enabled
    SetInt(k, part + kw::kDetectWeek + 4, 3600);
    // 0x5 has bits 0 and 2 set, which the contract spreads over one byte per channel: 1, 0, 1, 0.
    SetInt(k, part + kw::kDetectTail + kw::kTailRecordMask, 0x5);
    SetInt(k, part + kw::kDetectTail + kw::kTailTour, 42);
    Store("new", 26, k);
    bool ok = false;
    const Bytes c = Get(DEV_CONFIG_DETECTION, -1, 283408, 1, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(IntAt(c, 0), -1);
    EXPECT_EQ(IntAt(c, 8), 2);
    // The record is a 16-byte header and three arrays of 32 entries of 2952 bytes. Extra 1 fills
    // the third array, which begins at 16 + 2 * 32 * 2952 = 188944; this is its entry 2.
    const size_t b = 188944 + 2 * 2952;
    EXPECT_EQ(IntAt(c, b), 2);
    EXPECT_EQ(c[b + 4], 7);
    EXPECT_EQ(c[b + 1616], 1);
    EXPECT_EQ(IntAt(c, b + 1616 + 4), 3600);
    const uint8_t mask[4] = {1, 0, 1, 0};
    EXPECT_EQ(0, std::memcmp(c.data() + b + 2795, mask, 4));
    EXPECT_EQ(IntAt(c, b + 2940), 42);
    for (size_t i = 16; i < 188944; ++i) {
        // ASSERT stops at the first wrong byte instead of reporting up to 188928 of them.
        ASSERT_EQ(c[i], 0) << i;  // the other kinds' arrays are zero
    }

    Get(DEV_CONFIG_DETECTION, -1, 283408, 3, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(QarnsdkConfigTest, ScheduleSetPacksChannelArraysAndKeepsTheRest)
{
    Bytes k(49920);
    Pattern(k, 5);
    for (size_t n = 0; n < 32; ++n) {
        for (int i = 0; i < kw::kWeekPeriods; ++i) {
            // The periods' first ints are held at 0 or 1 because arbitrary pattern values would
            // not survive a conversion to a flag and back, and the whole block is compared at the
            // end.
            SetInt(k, n * 1560 + kw::kLinkWeek + static_cast<size_t>(i) * 28, i & 1);
        }
    }
    Store("new", 27, k);
    Bytes c = Get(DEV_CONFIG_SCHEDULE, 5, 42888);
    const size_t b = 8 + 5 * 1340;
    EXPECT_EQ(IntAt(c, b), 5);
    // The contract has one byte per channel where the device has one bit: index 3 set to 1 must
    // set bit 3, and index 4 set to 2 must clear bit 4.
    c[b + 1187 + 3] = 1;
    c[b + 1187 + 4] = 2;  // only 1 sets a bit
    ASSERT_TRUE(Set(DEV_CONFIG_SCHEDULE, 5, c));
    Bytes expected = k;
    const size_t mask = 5 * 1560 + kw::kLinkTail + kw::kTailRecordMask;
    const uint32_t before = static_cast<uint32_t>(IntAt(k, mask));
    // The other 30 bits keep the pattern's values, since their bytes went through the get and set
    // unedited.
    SetInt(expected, mask, static_cast<int32_t>((before | (1U << 3)) & ~(1U << 4)));
    EXPECT_EQ(Record("new", 27), expected);
}

TEST_F(QarnsdkConfigTest, ChannelTextGetAndSet)
{
    Bytes k(1920);
    Pattern(k, 9);
    // Five bytes take the terminator along; the rest of the 32-byte name field keeps the pattern,
    // so reading must stop at the terminator.
    std::memcpy(k.data() + 60 * 6, "Gate\0", 5);
    Store("new", 21, k);
    bool ok = false;
    Bytes c = Get(DEV_CONFIG_CHANNEL_TEXT, -1, 8968, 0, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(IntAt(c, 0), -1);
    EXPECT_EQ(IntAt(c, 4), 32);
    const size_t e = 8 + 6 * 280;
    EXPECT_STREQ(reinterpret_cast<const char*>(c.data() + e + 4), "Gate");
    EXPECT_EQ(IntAt(c, e + 276), IntAt(k, 6 * 60 + 32));
    EXPECT_EQ(IntAt(c, e + 272), IntAt(k, 6 * 60 + 56));
    std::memset(c.data() + e + 4, 'x', 40);  // longer than the field: cut and terminated
    SetInt(c, e + 260, 77);
    ASSERT_TRUE(Set(DEV_CONFIG_CHANNEL_TEXT, 6, c));
    const Bytes after = Record("new", 21);
    // The 40 characters are cut to 31 so that the terminator still fits in the 32-byte field; the
    // neighbouring int at 32 is not overrun.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.data() + 6 * 60)), std::string(31, 'x'));
    EXPECT_EQ(IntAt(after, 6 * 60 + 44), 77);
    EXPECT_EQ(0, std::memcmp(after.data(), k.data(), 6 * 60));
    EXPECT_EQ(0, std::memcmp(after.data() + 7 * 60, k.data() + 7 * 60, 1920 - 7 * 60));
}

// Adds the three device blocks a network get combines: addresses and ports in 20, a system flag in
// 9 and four 36-byte items in 37.
class QarnsdkNetworkTest : public QarnsdkConfigTest {
protected:
    void SetUp() override
    {
        QarnsdkConfigTest::SetUp();
        Bytes net(144, 0);
        // Addresses are kept in network byte order: 0xC0A8010A is stored as C0 A8 01 0A, or
        // 192.168.1.10.
        SetInt(net, 64, static_cast<int32_t>(htonl(0xC0A8010A)));
        SetInt(net, 68, static_cast<int32_t>(htonl(0xFFFFFF00)));
        SetInt(net, 72, static_cast<int32_t>(htonl(0xC0A80101)));
        SetInt(net, 80, 37777);
        SetInt(net, 88, 1500);
        // Copied without a terminator; the zeroed block supplies it.
        std::memcpy(net.data() + 109, "dvr-host", 8);
        Store("new", 20, net);
        Bytes sys(252, 0);
        SetInt(sys, kw::kSysMultiAddress, 1);
        Store("new", 9, sys);
        Bytes items(144, 0);
        SetInt(items, 0, 1);
        // Item 2 starts at 2 * 36 = 72. The value 5 shows that a non-zero int becomes flag 1,
        // giving 1, 0, 1, 0 in the get.
        SetInt(items, 72, 5);
        Store("new", 37, items);
    }
};

TEST_F(QarnsdkNetworkTest, GetGivesDottedTextsAndFlags)
{
    bool ok = false;
    const Bytes c = Get(DEV_CONFIG_NETWORK, 0, 108, 0, &ok);
    ASSERT_TRUE(ok);
    EXPECT_STREQ(reinterpret_cast<const char*>(c.data()), "192.168.1.10");
    EXPECT_STREQ(reinterpret_cast<const char*>(c.data() + 20), "255.255.255.0");
    EXPECT_STREQ(reinterpret_cast<const char*>(c.data() + 40), "192.168.1.1");
    EXPECT_STREQ(reinterpret_cast<const char*>(c.data() + 60), "dvr-host");
    EXPECT_EQ(IntAt(c, 92), 37777);
    EXPECT_EQ(IntAt(c, 96), 1500);
    EXPECT_EQ(IntAt(c, 100), 1);
    const uint8_t flags[4] = {1, 0, 1, 0};
    EXPECT_EQ(0, std::memcmp(c.data() + 104, flags, 4));
}

TEST_F(QarnsdkNetworkTest, SetSucceedsOnlyWhenEveryWriteDoes)
{
    Bytes c = Get(DEV_CONFIG_NETWORK, 0, 108);
    std::memset(c.data(), 0, 20);
    std::strcpy(reinterpret_cast<char*>(c.data()), "10.0.0.7");
    // The flag bytes start at 104, so this is item 1, whose int sits at 36 in block 37.
    c[105] = 1;
    ASSERT_TRUE(Set(DEV_CONFIG_NETWORK, 0, c));
    EXPECT_EQ(static_cast<uint32_t>(IntAt(Record("new", 20), 64)), htonl(0x0A000007));
    EXPECT_EQ(IntAt(Record("new", 37), 36), 1);

    m_simulator->Device("new")->SetConfigWriteRefused(37, true);
    EXPECT_FALSE(Set(DEV_CONFIG_NETWORK, 0, c));
    m_simulator->Device("new")->SetConfigWriteRefused(37, false);
    // One block is refused at a time, first 37 and now 20, so that each failure alone must make
    // the set fail.
    m_simulator->Device("new")->SetConfigWriteRefused(20, true);
    EXPECT_FALSE(Set(DEV_CONFIG_NETWORK, 0, c));
}

TEST_F(QarnsdkNetworkTest, MalformedAddressesAreRefusedBeforeAnyWrite)
{
    const Bytes before = Record("new", 20);
    // Covers too few and too many parts, a value above 255, letters, a four-digit part and a
    // missing part.
    for (const char* text : {"10.0.7", "10.0.0.256", "10.0.0.7.1", "a.b.c.d", "1000.0.0.1", "10..0.1", ""}) {
        Bytes c = Get(DEV_CONFIG_NETWORK, 0, 108);
        std::memset(c.data(), 0, 20);
        std::strcpy(reinterpret_cast<char*>(c.data()), text);
        EXPECT_FALSE(Set(DEV_CONFIG_NETWORK, 0, c)) << text;
    }
    EXPECT_EQ(Record("new", 20), before);
}

TEST_F(QarnsdkConfigTest, AllChannelStreamSetFailsWhenWritesAreRefused)
{
    Bytes c = Get(DEV_CONFIG_STREAM, -1, 11268);
    // The same record is accepted first, so the failures below are due to the refused writes and
    // not to its contents.
    EXPECT_TRUE(Set(DEV_CONFIG_STREAM, -1, c));
    m_simulator->Device("new")->SetConfigWriteRefused(68, true);
    EXPECT_FALSE(Set(DEV_CONFIG_STREAM, -1, c));
    EXPECT_FALSE(Set(DEV_CONFIG_STREAM, 2, c));
}

TEST_F(QarnsdkConfigTest, ClockSetWritesTheMonthAsTheCalendarCountsIt)
{
    bool ok = true;
    Get(DEV_CONFIG_CLOCK, 0, 16, 0, &ok);
    EXPECT_FALSE(ok);
    // Put the device a year off, then set it from the computer's clock.
    auto device = m_simulator->Device("new");
    device->SetClock(std::time(nullptr) - 365 * 24 * 3600);
    ASSERT_TRUE(m_lib.Qarn_SetDevConfig(m_login, DEV_CONFIG_CLOCK, 0, nullptr, 0, false));
    // The 120 seconds leave room for a slow run, yet a month written one too low or too high would
    // be off by at least 28 days.
    EXPECT_LT(std::llabs(static_cast<long long>(device->Now() - std::time(nullptr))), 120);

    // A month of 0 or 13 is refused by the device and leaves its clock alone.
    for (int32_t month : {0, 13}) {
        Bytes clock(192, 0);
        const int32_t fields[8] = {2026, month, 1, 0, 12, 0, 0, 0};
        std::memcpy(clock.data(), fields, sizeof fields);
        EXPECT_FALSE(m_lib.Qarn_SetDevConfig(m_login, 18, -1, clock.data(), 0, true)) << month;
    }
    EXPECT_LT(std::llabs(static_cast<long long>(device->Now() - std::time(nullptr))), 120);
}

TEST_F(QarnsdkConfigTest, CapabilitySummaryAndVersionTexts)
{
    bool ok = true;
    // The channel argument selects the kind of summary: 0 gives the 10-byte one, 2 the 140-byte
    // one, and 1 is refused.
    Get(DEV_CONFIG_CAPABILITY, 1, 140, 0, &ok);
    EXPECT_FALSE(ok);
    Bytes basic = Get(DEV_CONFIG_CAPABILITY, 0, 10, 0, &ok);
    ASSERT_TRUE(ok);
    const uint8_t expected[10] = {1, 1, 1, 1, 1, 0, 0, 1, 1, 0};
    EXPECT_EQ(0, std::memcmp(basic.data(), expected, 10));
    Bytes enc(3028, 0);
    SetInt(enc, 136, 8192);
    // Entry 19 of an int table: 596 + 76 in the device's block, expected at 8 + 76 in the summary.
    SetInt(enc, 596 + 19 * 4, 19);
    Store("new", 10, enc);
    const Bytes summary = Get(DEV_CONFIG_CAPABILITY, 2, 140, 0, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(summary[0], 17);
    EXPECT_EQ(summary[1], 1);
    EXPECT_EQ(IntAt(summary, 4), 8192);
    EXPECT_EQ(IntAt(summary, 8 + 19 * 4), 19);
    EXPECT_EQ(summary[137], 1);

    const Bytes version = Get(DEV_CONFIG_VERSION, 0, 512, 0, &ok);
    ASSERT_TRUE(ok);
    EXPECT_STREQ(reinterpret_cast<const char*>(version.data()), "SIM-DVR");
    EXPECT_STREQ(reinterpret_cast<const char*>(version.data() + 256), "V2.62.R07 build 260101");
    // Capability summary on a login that does not exist: still true, byte 0 says nothing was read.
    basic = Get(DEV_CONFIG_CAPABILITY, 0, 10, 0, &ok, 987654);
    EXPECT_TRUE(ok);
    EXPECT_EQ(basic[0], 0);
}

TEST_F(QarnsdkConfigTest, RawPathPassesTheCommandAndTheRecordSize)
{
    Bytes k(1920);
    Pattern(k, 1);
    Store("new", 21, k);
    Bytes part(60, 0);
    // With the last argument true, 21 is a Korvanet command and the buffer takes one channel's 60
    // bytes, here from 4 * 60 = 240. The same number without it is refused as a contract command.
    ASSERT_TRUE(m_lib.Qarn_GetDevConfig(m_login, 21, 4, part.data(), 0, 0, true));
    EXPECT_EQ(0, std::memcmp(part.data(), k.data() + 4 * 60, 60));
    EXPECT_FALSE(m_lib.Qarn_GetDevConfig(m_login, 21, 32, part.data(), 0, 0, true));
    EXPECT_FALSE(m_lib.Qarn_GetDevConfig(m_login, 99, 0, part.data(), 0, 0, true));
    part.assign(60, 0x42);
    ASSERT_TRUE(m_lib.Qarn_SetDevConfig(m_login, 21, 4, part.data(), 0, true));
    const Bytes after = Record("new", 21);
    EXPECT_EQ(0, std::memcmp(after.data() + 4 * 60, part.data(), 60));
    EXPECT_EQ(0, std::memcmp(after.data() + 5 * 60, k.data() + 5 * 60, 60));
}

TEST_F(QarnsdkConfigTest, OverlayGetAndSetOfOneChannel)
{
    Bytes overlay(11136);
    Pattern(overlay, 13);
    Store("new", 30, overlay);
    bool ok = false;
    Bytes c = Get(DEV_CONFIG_OVERLAY, 2, 2312, 0, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(IntAt(c, 0), 32);
    EXPECT_EQ(IntAt(c, 4), 2);
    // Entries are 72 bytes after an 8-byte header, so channel 2 starts at 152.
    const size_t e = 8 + 2 * 72;
    // The name comes from block 31, which still has the simulator's default; the overlay block
    // itself was filled with the pattern.
    EXPECT_STREQ(reinterpret_cast<const char*>(c.data() + e + 4), "CH03");
    EXPECT_EQ(0, std::memcmp(c.data() + e + 36, overlay.data() + 2 * 348 + 232, 16));
    EXPECT_EQ(0, std::memcmp(c.data() + e + 52, overlay.data() + 2 * 348 + 260, 16));
    EXPECT_EQ(c[e + 68], 1);
    EXPECT_EQ(c[8 + 3 * 72], 0xEE);  // only the asked entry
    std::strcpy(reinterpret_cast<char*>(c.data() + e + 4), "Yard");
    SetInt(c, e + 36, 640);
    ASSERT_TRUE(Set(DEV_CONFIG_OVERLAY, 2, c));
    const Bytes names = Record("new", 31);
    EXPECT_STREQ(reinterpret_cast<const char*>(names.data() + 2 * 64), "Yard");
    const Bytes after = Record("new", 30);
    EXPECT_EQ(IntAt(after, 2 * 348 + 232), 640);
    // A changed name has to reach two places: the 64-byte name slot in block 31 and offset 280 of
    // the channel's 348-byte overlay part.
    EXPECT_STREQ(reinterpret_cast<const char*>(after.data() + 2 * 348 + 280), "Yard");
    EXPECT_EQ(0, std::memcmp(after.data(), overlay.data(), 2 * 348));
}

TEST_F(QarnsdkConfigTest, TalkFormatAnswersWithoutALogin)
{
    TALK_FORMAT_LIST list{};
    list.formats[0].reserved = 77;
    // Called on m_lib directly because the Get helper would replace login 0 with the fixture's
    // login.
    ASSERT_TRUE(m_lib.Qarn_GetDevConfig(0, DEV_CONFIG_TALK_FORMAT, 0, &list, 0, 0, false));
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.formats[0].format, 2);
    EXPECT_EQ(list.formats[0].bitsPerSample, 16);
    EXPECT_EQ(list.formats[0].sampleRate, 8000);
    EXPECT_EQ(list.formats[0].reserved, 77);
    // Commands the adapter does not carry.
    Bytes any(16, 0);
    // (6, the decoder screen division, is carried: the TV wall reads and writes it.)
    for (int32_t cmd : {3, 4, 8, 20, 29}) {
        EXPECT_FALSE(m_lib.Qarn_GetDevConfig(m_login, cmd, 0, any.data(), 0, 0, false)) << cmd;
    }
    // The refused sets are not the refused gets: 1, 2, 21 and 28 are tried here, and 29 is in both
    // lists.
    for (int32_t cmd : {1, 2, 21, 28, 29}) {
        EXPECT_FALSE(Set(cmd, 0, any)) << cmd;
    }
}

}  // namespace

#endif  // QARNSDK_LIBRARY
