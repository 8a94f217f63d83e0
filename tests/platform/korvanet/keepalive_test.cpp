// Logins of both DVR families kept alive with heartbeats: a device that runs keeps its login
// however quiet it is, a device that hangs with its connection open (devsim stopped with SIGSTOP)
// is reported lost through the disconnect callback once the silence limit has passed, and is
// logged in to again once it runs again.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dravonet/dravonet.h"
#include "platform/korvanet/korvanet.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/TestWait.h"
#include "tools/devsim/core/CDeviceSimulator.h"
#include "tools/devsim/core/CPlaceholderMediaSource.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the disconnect callback reported, and when.
struct Losses {
    std::mutex mutex;
    std::condition_variable reported;
    std::vector<int32_t> handles;
    Clock::time_point last;

    void Report(int32_t handle)
    {
        std::lock_guard lock(mutex);
        handles.push_back(handle);
        last = Clock::now();
        reported.notify_all();
    }
    bool WaitFor(size_t count, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex);
        return reported.wait_for(lock, limit, [&] { return handles.size() >= count; });
    }
    std::vector<int32_t> Handles()
    {
        std::lock_guard lock(mutex);
        return handles;
    }
};

// One family's client library, started as its adapter starts it.
struct Family {
    const char* name;
    const char* limitVariable;  // the silence limit's setting
    std::function<void(Losses*)> start;
    std::function<int32_t(const std::string& address, uint16_t port)> login;
    std::function<int32_t(int32_t)> logout;
    std::function<void()> stop;
};

std::vector<Family> Families()
{
    return {
        {"korvanet", "KORVANET_LINK_TIMEOUT_MS",
         [](Losses* losses) {
             Korvanet_Start([](int32_t login, intptr_t, intptr_t, void* user) { static_cast<Losses*>(user)->Report(login); },
                            losses);
             Korvanet_SetConnectTime(2000, 1);
         },
         [](const std::string& address, uint16_t port) {
             uint8_t info[396] = {};
             int32_t error = 0;
             return Korvanet_Login(address.c_str(), port, "admin", "admin", info, 0, &error);
         },
         [](int32_t login) { return Korvanet_Logout(login); }, [] { Korvanet_Stop(); }},
        {"dravonet", "DRAVONET_LINK_TIMEOUT_MS",
         [](Losses* losses) {
             Dravonet_Init([](int32_t login, char*, int32_t, void* user) { static_cast<Losses*>(user)->Report(login); },
                           losses);
             const dravonet::wire::NetParams params{5000, 1000, 1, 0, 3000, 0, 1000, {}};
             Dravonet_SetNetParams(&params);
         },
         [](const std::string& address, uint16_t port) {
             uint8_t facts[53] = {};
             int32_t error = 0;
             return Dravonet_Login(address.c_str(), port, "admin", "admin", facts, &error);
         },
         [](int32_t login) { return Dravonet_Logout(login); }, [] { Dravonet_Cleanup(); }},
    };
}

class KeepAliveTest : public ::testing::TestWithParam<Family> {
protected:
    void SetUp() override { GetParam().start(&m_losses); }
    void TearDown() override
    {
        GetParam().stop();
        ::unsetenv(GetParam().limitVariable);
    }
    void SetLimit(std::chrono::milliseconds limit)
    {
        ::setenv(GetParam().limitVariable, std::to_string(limit.count()).c_str(), 1);
    }

    Losses m_losses;
};

TEST_P(KeepAliveTest, ADeviceThatRunsKeepsItsQuietLoginWhileItAnswersHeartbeats)
{
    // A heartbeat every quarter of the limit. The limit is kept well above a scheduling stall of
    // a loaded machine, which would otherwise pass for a silent device.
    SetLimit(1000ms * testwait::kSlowdown);
    devsim::CDeviceSimulator simulator(std::make_shared<devsim::CPlaceholderMediaSource>());
    devsim::DeviceSpec spec;
    spec.name = "dvr1";
    spec.family = GetParam().name;
    std::string error;
    ASSERT_TRUE(simulator.AddDevice(spec, error)) << error;
    const int32_t login = GetParam().login("127.0.0.1", simulator.Port("dvr1"));
    ASSERT_NE(login, 0);
    // Nothing but heartbeats goes over the control connection: three limits' worth of them.
    auto device = simulator.Device("dvr1");
    const auto until = Clock::now() + 30s;
    while (device->Heartbeats() < 12 && Clock::now() < until)
        m_losses.WaitFor(1, 10ms);
    EXPECT_GE(device->Heartbeats(), 12u);
    EXPECT_TRUE(m_losses.Handles().empty()) << "a device that answered was taken as lost";
    EXPECT_NE(GetParam().logout(login), 0);
    EXPECT_TRUE(m_losses.Handles().empty());
}

TEST_P(KeepAliveTest, AHungDeviceIsReportedLostAfterTheSilenceLimitAndLoggedInToOnceItRuns)
{
    constexpr auto kLimit = 1000ms;
    SetLimit(kLimit);
    DevsimProcess devsim;
    std::string error;
    ASSERT_TRUE(devsim.Start({"--device", std::string("name=dvr1 host=127.0.0.1 family=") + GetParam().name}, error))
        << error;
    const auto where = devsim.Find("dvr1");
    const int32_t login = GetParam().login(where.host, where.port);
    ASSERT_NE(login, 0);

    devsim.Signal(SIGSTOP);  // its connections stay open; nothing answers any more
    const auto stopped = Clock::now();
    ASSERT_TRUE(m_losses.WaitFor(1, 20s)) << "the hung device was never reported";
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(m_losses.last - stopped);
    // Heard last about a heartbeat (a quarter of the limit) before it stopped, at worst; its
    // answer may have been a little late on a busy machine.
    EXPECT_GE(after, kLimit - kLimit / 4 - 300ms);
    EXPECT_LE(after, kLimit + 1500ms) << "reported late";
    EXPECT_EQ(m_losses.Handles(), std::vector<int32_t>{login});
    // The lost login ends without waiting for a device that cannot answer.
    const auto logout = Clock::now();
    EXPECT_NE(GetParam().logout(login), 0);
    EXPECT_LT(Clock::now() - logout, kLimit);

    devsim.Signal(SIGCONT);
    const int32_t again = GetParam().login(where.host, where.port);
    ASSERT_NE(again, 0);
    EXPECT_NE(GetParam().logout(again), 0);
    EXPECT_EQ(m_losses.Handles().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, KeepAliveTest, ::testing::ValuesIn(Families()),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

}  // namespace
