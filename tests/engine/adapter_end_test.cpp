// The program's end with device calls still inside every adapter: a search that listens where no
// device answers, and a preset call to a device that has stopped answering. The engine gives those
// calls up, as its end does, and the registry closes the adapters under them: each adapter must
// wake them, wait for them to leave, and only then delete what they use. Nothing freed may be
// touched (the sanitizer build reports it; the normal one poisons freed memory).
#include "engine/modules/CDeviceLanes.h"
#include "engine/sdk/CSdkManager.h"
#include "support/DevsimProcess.h"
#include "support/TestStore.h"
#include "support/TestWait.h"
#include "support/UnreadBytes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#if defined(ORVANE_ENGINE_E2E)

namespace {

constexpr int kQarnFactory = 0;
constexpr int kBrennFactory = 3;
constexpr int kYuttoFactory = 6;
constexpr int kWaitMs = 60000;

// A discovery port where nobody answers: it only takes the probes.
class SilentPort {
public:
    SilentPort() : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof local;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &size) == 0)
            m_port = ntohs(local.sin_port);
    }
    ~SilentPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    std::string Port() const { return std::to_string(m_port); }
    // Whether a probe came within `ms`.
    bool Probed(int ms)
    {
        pollfd waiter{m_fd, POLLIN, 0};
        if (::poll(&waiter, 1, ms) <= 0)
            return false;
        char probe[512];
        return ::recv(m_fd, probe, sizeof probe, 0) > 0;
    }

private:
    int m_fd;
    uint16_t m_port = 0;
};

// The variables the families' SDKs read at each call, for the life of the test.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name)
    {
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() { ::unsetenv(m_name); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
};

TEST(AdapterEndTest, CallsHeldInsideEveryAdapterAreWokenAndLeaveBeforeTheirAdapterGoes)
{
    TestStore root;
    ASSERT_TRUE(root.Open());
    SilentPort korvanetPort;
    SilentPort dravonetPort;
    SilentPort dadsPort;
    // Set before any thread of the SDKs runs; their links live ten minutes without an answer.
    ScopedVariable korvanetSearch("KORVANET_DISCOVERY_PORT", korvanetPort.Port());
    ScopedVariable dravonetSearch("DRAVONET_DISCOVERY_PORT", dravonetPort.Port());
    ScopedVariable dadsSearch("DADS_PROBE_PORT", dadsPort.Port());
    ScopedVariable korvanetLink("KORVANET_LINK_TIMEOUT_MS", "600000");
    ScopedVariable dravonetLink("DRAVONET_LINK_TIMEOUT_MS", "600000");

    DevsimProcess devsim;
    std::string error;
    ASSERT_TRUE(devsim.Start({"--device", "name=kdvr family=korvanet kind=dvr host=127.0.6.21 port=0 channels=1 "
                                          "user=admin:admin presets=8",
                              "--device", "name=ddvr family=dravonet kind=dvr host=127.0.6.22 port=0 channels=1 "
                                          "user=admin:admin presets=8"},
                             error))
        << error;

    auto registry = std::make_unique<CSdkManager>(QString::fromUtf8(ORVANE_TEST_RUN_DIR) + "/bin");
    registry->LoadAll();
    CNetSdk* qarn = registry->GetNetSdk(kQarnFactory);
    CNetSdk* brenn = registry->GetNetSdk(kBrennFactory);
    CNetSdk* yutto = registry->GetNetSdk(kYuttoFactory);
    ASSERT_TRUE(qarn && brenn && yutto) << "an adapter is missing from the run tree";

    struct Dvr {
        CNetSdk* sdk;
        const char* name;
        int login = 0;
    };
    Dvr dvrs[] = {{qarn, "kdvr"}, {brenn, "ddvr"}};
    for (Dvr& dvr : dvrs) {
        const DevsimProcess::Device where = devsim.Find(dvr.name);
        LOGIN_RESULT_INFO info{};
        dvr.login = dvr.sdk->LoginDevice(where.host.c_str(), where.port, "admin", "admin", &info, 0);
        ASSERT_NE(dvr.login, 0) << dvr.name << " did not log in";
    }
    // The devices hang: what is sent to them from here on stays unread.
    ASSERT_TRUE(devsim.Signal(SIGSTOP)) << "devsim did not stop";
    long unread[2];
    for (size_t i = 0; i < 2; ++i) {
        const DevsimProcess::Device where = devsim.Find(dvrs[i].name);
        unread[i] = testwait::UnreadAt(where.host, where.port);
        ASSERT_GE(unread[i], 0);
    }

    // The calls run on lanes of their own, as the engine's device commands do; each says, from
    // inside its device call, that its adapter let it return.
    CDeviceLanes lanes;
    std::atomic<int> returned{0};
    std::vector<SEARCH_DEVICE_INFO> found[3];
    int32_t counts[3] = {};
    CNetSdk* searched[3] = {qarn, brenn, yutto};
    for (int i = 0; i < 3; ++i) {
        found[i].resize(QARN_SEARCH_DEVICE_MAX);
        ASSERT_TRUE(lanes.Post(100 + i, [&, i] {
            CDeviceLanes::DeviceCall([&] {
                const bool result = searched[i]->SearchDevice(found[i].data(), &counts[i], 600000);
                ++returned;
                return result;
            });
        }));
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(lanes.Post(200 + i, [&, i] {
            CDeviceLanes::DeviceCall([&] {
                PTZ_PARAM preset{};
                preset.param1 = 3;
                const bool result =
                    dvrs[i].sdk->SendPtzCtrl(dvrs[i].login, 0, PTZ_EXT_ADD_PRESET, &preset, nullptr, 1, false);
                ++returned;
                return result;
            });
        }));
    }
    // Every call is inside its adapter: the searches' probes came, the presets reached the devices.
    EXPECT_TRUE(korvanetPort.Probed(kWaitMs)) << "the Qarn search sent no probe";
    EXPECT_TRUE(dravonetPort.Probed(kWaitMs)) << "the Brenn search sent no probe";
    EXPECT_TRUE(dadsPort.Probed(kWaitMs)) << "the Yutto search sent no probe";
    for (size_t i = 0; i < 2; ++i) {
        const DevsimProcess::Device where = devsim.Find(dvrs[i].name);
        EXPECT_TRUE(testwait::SpinUntil([&] { return testwait::UnreadAt(where.host, where.port) > unread[i]; }, kWaitMs))
            << "the preset call did not reach " << dvrs[i].name;
    }

    // The end: the lanes are given up inside their calls, and the registry closes the adapters.
    // (The Qarn and Brenn searches listen three seconds at most, and may be back already.)
    EXPECT_FALSE(lanes.Stop(0));
    EXPECT_GE(lanes.Abandon(), 3u);
    registry.reset();
    // The Yutto search listens for ten minutes and the presets wait as long for their answers:
    // all came back because the close woke them, before the registry was done.
    EXPECT_EQ(returned.load(), 5);
    devsim.Signal(SIGCONT);
}

}  // namespace

#endif
