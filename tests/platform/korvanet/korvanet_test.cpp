// The Korvanet stand-in against an in-process devsim: what Qarnsdk relies on beyond the
// contract suite.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/korvanet/korvanet.h"
#include "tools/devsim/core/CDeviceSimulator.h"
#include "tools/devsim/core/CPlaceholderMediaSource.h"

namespace {

// Each test gets a fresh simulator with one eight-channel recorder and a login to it that has
// already succeeded.
class KorvanetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        devsim::DeviceSpec spec;
        spec.name = "nvr";
        spec.kind = devsim::DeviceKind::Nvr;
        spec.channels = 8;
        std::string error;
        // A failed ASSERT in SetUp makes the framework skip the test body, so the tests may use
        // m_login without checking it.
        ASSERT_TRUE(m_simulator.AddDevice(spec, error)) << error;
        ASSERT_GT(Korvanet_Start(nullptr, nullptr), 0);
        m_login = Korvanet_Login("127.0.0.1", m_simulator.Port("nvr"), "admin", "admin", m_info, 0, &m_error);
        ASSERT_NE(m_login, 0);
    }
    void TearDown() override { Korvanet_Stop(); }

    devsim::CDeviceSimulator m_simulator{std::make_shared<devsim::CPlaceholderMediaSource>()};
    // Filled by the login in SetUp and read by offset in the tests; the highest field read here
    // ends at 324 + 4 = 328, inside the 396 bytes.
    uint8_t m_info[396] = {};
    int32_t m_error = -1;
    int32_t m_login = 0;
};

TEST_F(KorvanetTest, LoginErrorsSayWhy)
{
    int32_t error = 0;
    // The address is outside the loopback network and is refused with an error of its own,
    // distinct from a wrong password.
    EXPECT_EQ(Korvanet_Login("10.1.2.3", 80, "admin", "admin", nullptr, 0, &error), 0);
    EXPECT_EQ(error, KORVANET_ERR_ADDRESS);
    EXPECT_EQ(Korvanet_Login("127.0.0.1", m_simulator.Port("nvr"), "admin", "nope", nullptr, 0, &error), 0);
    EXPECT_EQ(error, KORVANET_ERR_AUTH);
    // After this stop even correct credentials must fail. TearDown stops the library once more, so
    // a second stop has to be harmless.
    Korvanet_Stop();
    EXPECT_EQ(Korvanet_Login("127.0.0.1", m_simulator.Port("nvr"), "admin", "admin", nullptr, 0, &error), 0);
    EXPECT_EQ(error, KORVANET_ERR_NOT_STARTED);
}

TEST_F(KorvanetTest, NvrReportsDigitalChannels)
{
    int32_t analog;
    int32_t digital;
    // The fields are copied out because a byte array gives no promise of int32_t alignment.
    std::memcpy(&analog, m_info + 288, 4);
    std::memcpy(&digital, m_info + 324, 4);
    EXPECT_EQ(analog, 0);
    EXPECT_EQ(digital, 8);
}

TEST_F(KorvanetTest, ConfigurationReadNeverWritesPastTheBuffer)
{
    // The 16 bytes behind the 100 offered are a guard zone: one 0xEE changed there means the call
    // wrote too far.
    std::vector<uint8_t> buffer(100 + 16, 0xEE);
    int32_t returned = -1;
    // The channel-name record is 2048 bytes; only 100 are asked for.
    ASSERT_GT(Korvanet_GetConfig(m_login, 31, -1, buffer.data(), 100, &returned, 1000), 0);
    EXPECT_EQ(returned, 100);
    EXPECT_STREQ(reinterpret_cast<char*>(buffer.data()), "CH01");
    for (size_t i = 100; i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], 0xEE) << i;
    }
    // An unknown command and an unknown login must each yield 0, with the other arguments
    // unchanged from the call that worked.
    EXPECT_EQ(Korvanet_GetConfig(m_login, 9999, -1, buffer.data(), 100, &returned, 1000), 0);
    EXPECT_EQ(Korvanet_GetConfig(m_login + 1000, 31, -1, buffer.data(), 100, &returned, 1000), 0);
}

TEST_F(KorvanetTest, RecordSearchIsBoundedByTheCallersBuffer)
{
    korvanet::wire::RecordCondition condition{};
    condition.channel = 0;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    const std::time_t begin = now - 48 * 3600;
    localtime_r(&begin, &local);
    // tm counts years from 1900 and months from 0, hence the two additions. The window runs from
    // the start of the hour 48 hours ago to the end of the current one.
    condition.start = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, 0, 0};
    localtime_r(&now, &local);
    condition.end = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, 59, 59};
    // Room for three 180-byte entries plus 7 spare bytes, 547 in all. A fourth entry would not
    // fit, so the count must stop at 3 and byte 540, the first spare one, must stay 0xEE.
    std::vector<uint8_t> entries(3 * 180 + 7, 0xEE);
    int32_t count = -1;
    ASSERT_GT(Korvanet_FindFiles(m_login, &condition, entries.data(), 3 * 180 + 7, &count, 2000), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(entries[3 * 180], 0xEE);
}

TEST_F(KorvanetTest, SearchDeviceProbesTheLoopbackDiscoveryPort)
{
    std::string error;
    // Port 0 lets the system choose, so the client has to be told the real port through the
    // environment before it searches.
    ASSERT_TRUE(m_simulator.StartDiscovery(0, error)) << error;
    ::setenv("KORVANET_DISCOVERY_PORT", std::to_string(m_simulator.DiscoveryPort()).c_str(), 1);
    std::vector<uint8_t> buffer(10 * 312, 0);
    int32_t bytes = 0;
    // The wait only bounds how long answers are collected; one device answers at once.
    ASSERT_TRUE(Korvanet_SearchDevice(buffer.data(), static_cast<int32_t>(buffer.size()), &bytes, 300));
    ::unsetenv("KORVANET_DISCOVERY_PORT");
    // There is room for ten records of 312 bytes, and the single device must fill exactly one.
    ASSERT_EQ(bytes, 312);
    int32_t port;
    std::memcpy(&port, buffer.data() + 80, 4);
    EXPECT_EQ(port, m_simulator.Port("nvr"));
    // 127 is the first octet of the loopback address the device answers from.
    EXPECT_EQ(buffer[64], 127);
}

}  // namespace
