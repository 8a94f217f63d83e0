// The whole login path end to end: the engine (router, login and configuration modules) through
// the test shell, the SDK registry loading the run tree's Qarnsdk, Korvanet talking to an
// in-process devsim on loopback, devsim's DDNS responder, and the manual process clock.
#pragma once

#include "core/util/CClock.h"
#include "engine/ddns/CDdnsClient.h"
#include "engine/login/CDeviceSdks.h"
#include "engine/login/CNetSdkDeviceSdk.h"
#include "engine/modules/CLoginDeviceMdl.h"
#include "engine/sdk/CSdkManager.h"
#include "support/CLiveViewHandles.h"
#include "support/CTestShell.h"
#include "tests/support/TestStore.h"
#include "tests/support/TestWait.h"
#include "tools/devsim/core/CDeviceSimulator.h"
#include "tools/devsim/core/CPlaceholderMediaSource.h"
#include "tools/devsim/ddns/CDdnsResponder.h"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <thread>

// The registry's adapters as the engine sees them.
class RegistrySource : public CDeviceSdks::Source {
public:
    explicit RegistrySource(CSdkManager& registry) : m_registry(registry) {}
    IDeviceSdk* Get(int factory) override { return View(m_registry.GetNetSdk(factory)); }
    std::vector<IDeviceSdk*> All() override
    {
        std::vector<IDeviceSdk*> all;
        for (CNetSdk* s = m_registry.FirstNetSdk(); s; s = m_registry.NextNetSdk())
            all.push_back(View(s));
        return all;
    }

private:
    IDeviceSdk* View(CNetSdk* sdk)
    {
        if (!sdk)
            return nullptr;
        std::lock_guard lock(m_mutex);
        auto& v = m_views[sdk];
        if (!v)
            v = std::make_unique<CNetSdkDeviceSdk>(sdk);
        return v.get();
    }
    CSdkManager& m_registry;
    std::mutex m_mutex;
    std::map<CNetSdk*, std::unique_ptr<CNetSdkDeviceSdk>> m_views;
};

class DevsimFixture : public ::testing::Test {
protected:
    static constexpr int kQarnFactory = 0;  // Qarnsdk in the run tree's SDKInfo.xml

    void SetUp() override
    {
        m_simulator = std::make_unique<devsim::CDeviceSimulator>(std::make_shared<devsim::CPlaceholderMediaSource>());
        devsim::DeviceSpec spec;
        spec.name = "dvr1";
        spec.channels = 4;
        std::string error;
        ASSERT_TRUE(m_simulator->AddDevice(spec, error)) << error;
        m_port = m_simulator->Port("dvr1");
        // Every family's LAN search goes to the simulator's discovery port, so that a search hears
        // the test's own devices only, whatever else runs on the machine. Set before the test's
        // store, adapters and engine start any thread, and taken back once they have all ended:
        // the environment must not change while another thread reads it (a thread starting up
        // read it as it was being changed, and crashed).
        if (!m_searchesAtDefaultPorts) {
            ASSERT_TRUE(m_simulator->StartDiscovery(0, error)) << error;
            const QByteArray port = QByteArray::number(m_simulator->DiscoveryPort());
            for (const char* variable : kDiscoveryPortVariables)
                qputenv(variable, port);
            m_searchesAtSimulator = true;
        }

        ASSERT_TRUE(m_root.Open());
        m_store = m_root.Store();

        const char* run = std::getenv("ORVANE_RUN_DIR");
        m_registry = std::make_unique<CSdkManager>(QString::fromUtf8(run ? run : ORVANE_TEST_RUN_DIR) + "/bin");
        m_registry->LoadAll();
        ASSERT_NE(m_registry->GetNetSdk(kQarnFactory), nullptr) << "Qarnsdk is not in the run tree";
        m_source = std::make_unique<RegistrySource>(*m_registry);
        CDeviceSdks::Install(m_source.get());

        m_shell = std::make_unique<CTestShell>();
        m_liveView = std::make_unique<CLiveViewHandles>(*m_shell);
        m_liveView->Attach();
    }
    void TearDown() override
    {
        m_shell.reset();
        m_liveView.reset();  // after the pump has stopped
        CDeviceSdks::Install(nullptr);
        m_source.reset();
        m_registry.reset();
        m_simulator.reset();
        m_root.Close();
        if (m_searchesAtSimulator) {
            for (const char* variable : kDiscoveryPortVariables)
                qunsetenv(variable);
            m_searchesAtSimulator = false;
        }
    }

    // Where each family's SDK reads the port its LAN search is sent to. Without it a search goes
    // to the family's default port, where anything else on the machine may answer.
    static constexpr const char* kDiscoveryPortVariables[] = {"KORVANET_DISCOVERY_PORT", "DRAVONET_DISCOVERY_PORT",
                                                              "DADS_PROBE_PORT"};

    int AddDevice(const char* name, const char* password = "admin", int bIp = DEVICE_LOGIN_IP, const char* serial = "")
    {
        return AddTestDevice(TestDevice(name, bIp == DEVICE_LOGIN_DDNS ? serial : "127.0.0.1")
                                 .Port(bIp == DEVICE_LOGIN_DDNS ? 1 : m_port)
                                 .Alarms(4)
                                 .Factory(kQarnFactory)
                                 .Login(bIp)
                                 .Password(password)
                                 .Serial(serial));
    }
    // A devsim decoder of `outputs` outputs served on `host`, stored (logged out) as a decoder
    // of the Qarn family under the same name; its id.
    int AddDecoder(const char* name, const char* host, int outputs = 4)
    {
        devsim::DeviceSpec spec;
        spec.name = name;
        spec.kind = devsim::DeviceKind::Decoder;
        spec.host = host;
        spec.channels = outputs;
        std::string error;
        if (!m_simulator->AddDevice(spec, error)) {
            ADD_FAILURE() << error;
            return 0;
        }
        return AddTestDevice(TestDevice(name, host)
                                 .Port(m_simulator->Port(name))
                                 .Channels(0)
                                 .Type(DEVICE_TYPE_DECODER)
                                 .Factory(kQarnFactory)
                                 .Password("admin"));
    }
    std::optional<CTestShell::Reply> Send(PROCESS_MSG m)
    {
        m_shell->SendCommand(m);
        return m_shell->WaitForReply(m.id);
    }
    std::optional<CTestShell::Reply> Request(int command, int device)
    {
        PROCESS_MSG m = PROCESS_MSG::Make(command, MSG_KIND_REQUEST);
        m.Set(MsgLogin::DeviceId, device);
        return Send(m);
    }
    CLoginDeviceMdl& Login() { return *dynamic_cast<CLoginDeviceMdl*>(m_shell->Router().Module(MODULE_LOGIN)); }
    int State(int device) const { return m_store->GetDeviceState(device); }
    int Handle(int device) const
    {
        auto d = m_store->GetDevice(device);
        return d ? d->LoginHandle : -1;
    }
    // Waits (real time, bounded) for a notice of `type` that `match` accepts; others are kept.
    std::optional<PROCESS_MSG> WaitNotice(int type, const std::function<bool(const PROCESS_MSG&)>& match,
                                          int ms = 5000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            if (auto n = m_shell->WaitForNotice(type, 20)) {
                if (match(*n))
                    return n;
            }
        }
        return std::nullopt;
    }
    bool AdvanceUntil(const std::function<bool()>& done, int maxSeconds = 60)
    {
        return testwait::StepUntil([this] { m_clock.Advance(1000); }, done, maxSeconds, 500, false);
    }

    TestStore m_root;
    CManualClock m_clock;
    CClockOverride m_clockOverride{m_clock};
    CDataManager* m_store = nullptr;
    std::unique_ptr<devsim::CDeviceSimulator> m_simulator;
    uint16_t m_port = 0;
    std::unique_ptr<CSdkManager> m_registry;
    std::unique_ptr<RegistrySource> m_source;
    std::unique_ptr<CTestShell> m_shell;
    std::unique_ptr<CLiveViewHandles> m_liveView;
    // Set in the constructor of a test's fixture by a test of the searches at the families'
    // default ports: its searches are left where the SDKs send them.
    bool m_searchesAtDefaultPorts = false;
    bool m_searchesAtSimulator = false;
};
