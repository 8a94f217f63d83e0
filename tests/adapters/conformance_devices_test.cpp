// The contract's device-side reports, as every adapter must keep them: the LAN search on the
// loopback address, and device messages with one channel state array per alarm kind.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ConformanceFixture.h"

namespace {

using namespace conformance;

// Points the adapter's discovery at a port while it lives.
class CDiscoveryPort {
public:
    CDiscoveryPort(const std::string& variable, uint16_t port) : m_variable(variable)
    {
        ::setenv(m_variable.c_str(), std::to_string(port).c_str(), 1);
    }
    ~CDiscoveryPort() { ::unsetenv(m_variable.c_str()); }

private:
    std::string m_variable;
};

// A loopback UDP port that is held, so no other responder can take it, and never answers.
class CSilentUdpPort {
public:
    CSilentUdpPort() : m_fd(::socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~CSilentUdpPort() { ::close(m_fd); }
    CSilentUdpPort(const CSilentUdpPort&) = delete;
    CSilentUdpPort& operator=(const CSilentUdpPort&) = delete;
    uint16_t Port() const { return m_port; }

private:
    int m_fd;
    uint16_t m_port = 0;
};

TEST_P(AdapterConformance, LanSearchFindsTheDevicesOnLoopback)
{
    if (GetParam().discoveryPortVariable.empty()) {
        GTEST_SKIP() << "this adapter has no LAN search";
    }
    devsim::DeviceSpec second;
    second.name = "dev2";
    second.family = GetParam().family;
    second.channels = 4;
    std::string error;
    ASSERT_TRUE(m_simulator->AddDevice(second, error)) << error;
    ASSERT_TRUE(m_simulator->StartDiscovery(0, error)) << error;

    std::vector<SEARCH_DEVICE_INFO> found(QARN_SEARCH_DEVICE_MAX);
    for (auto& entry : found) {
        entry.port = 4242;  // entries past the count stay as the caller had them
    }
    int32_t count = -5;
    {
        CDiscoveryPort use(GetParam().discoveryPortVariable, m_simulator->DiscoveryPort());
        ASSERT_TRUE(m_lib.Qarn_SearchDevice(found.data(), &count, 3000));
    }
    ASSERT_EQ(count, 2);
    std::set<int32_t> ports;
    std::set<std::string> macs;
    for (int i = 0; i < count; ++i) {
        const SEARCH_DEVICE_INFO& entry = found[static_cast<size_t>(i)];
        EXPECT_STREQ(entry.ip, "127.0.0.1");
        EXPECT_STREQ(entry.ip2, "127.0.0.1");
        EXPECT_EQ(entry.sdkType, GetParam().sdkType);
        EXPECT_EQ(entry.deviceType, GetParam().foundDeviceType);
        EXPECT_NE(entry.mac[0], '\0');
        ports.insert(entry.port);
        macs.insert(std::string(entry.mac, strnlen(entry.mac, sizeof entry.mac)));
    }
    EXPECT_EQ(ports, (std::set<int32_t>{m_simulator->Port("dev"), m_simulator->Port("dev2")}));
    EXPECT_EQ(macs.size(), 2u);
    EXPECT_EQ(found[2].port, 4242);

    // Nobody answers: the search fails and the count is left alone.
    count = -5;
    CSilentUdpPort nobody;
    ASSERT_NE(nobody.Port(), 0);
    CDiscoveryPort silent(GetParam().discoveryPortVariable, nobody.Port());
    EXPECT_FALSE(m_lib.Qarn_SearchDevice(found.data(), &count, 3000));
    EXPECT_EQ(count, -5);
}

struct MessageLog {
    CEventLog events;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> messages;  // type, channel states
    int32_t login = 0;
};

void OnDeviceMessage(int32_t login, int32_t type, char* data, int32_t length, void* user)
{
    auto* log = static_cast<MessageLog*>(user);
    log->events.Add([&] {
        log->login = login;
        log->messages.emplace_back(type, std::vector<uint8_t>(data, data + length));
    });
}

// The channels a state array marks active.
std::set<int> Active(const std::vector<uint8_t>& states)
{
    std::set<int> active;
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i] != 0) {
            active.insert(static_cast<int>(i));
        }
    }
    return active;
}

TEST_P(AdapterConformance, DeviceMessagesCarryOneArrayPerAlarmKind)
{
    if (!GetParam().reportsAlarms) {
        GTEST_SKIP() << "this adapter reports no device messages";
    }
    MessageLog log;
    m_lib.Qarn_SetMessageCallback(CALLBACK_DEV_MESSAGE, reinterpret_cast<void*>(&OnDeviceMessage), &log);
    int32_t login = Login();
    ASSERT_NE(login, 0);

    // Messages of one login arrive in the order the device raised them, so each step checks
    // the next message, and a message that must not be reported shows as one that is missing.
    int expected = 0;
    auto next = [&](int32_t type, std::set<int> active, const char* what) {
        ++expected;
        ASSERT_TRUE(log.events.WaitFor(expected)) << what;
        std::lock_guard lock(log.events.Mutex());
        ASSERT_EQ(static_cast<int>(log.messages.size()), expected) << what;
        EXPECT_EQ(log.login, login) << what;
        EXPECT_EQ(log.messages.back().first, type) << what;
        ASSERT_EQ(log.messages.back().second.size(), 32u) << what;
        EXPECT_EQ(Active(log.messages.back().second), active) << what;
    };
    using devsim::kSimAlarmDiskFull;
    using devsim::kSimAlarmInput;
    using devsim::kSimAlarmMotion;
    using devsim::kSimAlarmVideoBlind;
    ASSERT_TRUE(m_simulator->RaiseAlarm("dev", kSimAlarmMotion, 1, true));
    next(ALARM_MSG_MOTION, {1}, "motion on 1");
    ASSERT_TRUE(m_simulator->RaiseAlarm("dev", kSimAlarmInput, 0, true));
    next(ALARM_MSG_INPUT, {0}, "input 0: an array of its own");
    ASSERT_TRUE(m_simulator->RaiseAlarm("dev", kSimAlarmMotion, 3, true));
    next(ALARM_MSG_MOTION, {1, 3}, "motion on 3 joins 1");
    ASSERT_TRUE(m_simulator->RaiseAlarm("dev", kSimAlarmVideoBlind, 2, true));
    next(ALARM_MSG_VIDEO_BLIND, {2}, "blind on 2");

    ASSERT_TRUE(m_simulator->RaiseAlarm("dev", kSimAlarmDiskFull, 0, true));
    if (GetParam().reportsDiskAlarms) {
        next(ALARM_MSG_DISK_FULL, {0}, "disk full");
    }
    if (GetParam().messagesNameChannels) {
        // Channel numbers outside the arrays are dropped, not written past them or clipped.
        for (int channel : {32, 40, -1, 255}) {
            Device().AnnounceAlarm(kSimAlarmMotion, channel, true);
        }
    }
    ASSERT_TRUE(m_simulator->RaiseAlarm("dev", kSimAlarmMotion, 1, false));
    next(ALARM_MSG_MOTION, {3}, "motion on 1 ends");

    if (GetParam().messagesNameChannels) {
        // A new login starts from nothing: its first message holds only what that message says.
        m_lib.Qarn_Logout(login);
        login = Login();
        ASSERT_NE(login, 0);
        ASSERT_TRUE(m_simulator->RaiseAlarm("dev", kSimAlarmMotion, 0, true));
        next(ALARM_MSG_MOTION, {0}, "first message of a new login");
    }
    m_lib.Qarn_SetMessageCallback(CALLBACK_DEV_MESSAGE, nullptr, nullptr);
}

}  // namespace
