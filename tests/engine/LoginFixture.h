// The engine with its own login and configuration modules over fake adapters, a fresh data
// store in a temporary installation, and the manual process clock.
#pragma once

#include "FakeDeviceSdk.h"
#include "core/util/CClock.h"
#include "engine/modules/CLoginDeviceMdl.h"
#include "support/CLiveViewHandles.h"
#include "support/CTestShell.h"
#include "tests/support/TestStore.h"
#include "tests/support/TestWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class LoginFixture : public ::testing::Test {
protected:
    static constexpr int kFactory = 1;

    void SetUp() override
    {
        ASSERT_TRUE(m_root.Open());
        m_store = m_root.Store();
        m_source.Add(&m_sdk);
    }
    void TearDown() override
    {
        m_shell.reset();
        m_liveView.reset();  // after the pump has stopped
        m_root.Close();
    }

    // Starts the engine (after the test has set up its adapters).
    void StartEngine()
    {
        m_shell.reset();
        m_liveView.reset();  // one set of handles at a time, each after its shell
        m_shell = std::make_unique<CTestShell>();
        m_liveView = std::make_unique<CLiveViewHandles>(*m_shell);
    }
    CLoginDeviceMdl& Login() { return *dynamic_cast<CLoginDeviceMdl*>(m_shell->Router().Module(MODULE_LOGIN)); }

    // The store refuses two devices at one address: each port gets an address of its own.
    static std::string AddressFor(int port) { return "127.0.0." + std::to_string(port % 200 + 10); }

    int AddDevice(const char* name, int port, int bIp = DEVICE_LOGIN_IP, const char* mac = "",
                  const char* address = nullptr, const char* password = "secret")
    {
        const std::string own = AddressFor(port);
        if (!address)
            address = own.c_str();
        return AddTestDevice(TestDevice(name, bIp == DEVICE_LOGIN_DDNS ? mac : address)
                                 .Port(port)
                                 .Alarms(2)
                                 .Factory(kFactory)
                                 .Login(bIp)
                                 .Password(password)
                                 .Serial(mac));
    }
    FakeDeviceSdk::Device Model(int port)
    {
        FakeDeviceSdk::Device d;
        d.address = AddressFor(port);
        d.port = port;
        return d;
    }

    // Sends a request and waits for its reply.
    std::optional<CTestShell::Reply> Request(int command, int device, int word44 = 0)
    {
        PROCESS_MSG m = PROCESS_MSG::Make(command, MSG_KIND_REQUEST);
        m.Set(MsgLogin::DeviceId, device);
        m.SetWord(44, word44);
        m_shell->SendCommand(m);
        return m_shell->WaitForReply(m.id);
    }
    void Notice(int command, int device, int word44 = 0)
    {
        PROCESS_MSG m = PROCESS_MSG::Make(command, MSG_KIND_NOTICE);
        m.Set(MsgLogin::DeviceId, device);
        m.SetWord(44, word44);
        m_shell->SendCommand(m);
    }
    int State(int device) const { return m_store->GetDeviceState(device); }
    int Handle(int device) const
    {
        auto d = m_store->GetDevice(device);
        return d ? d->LoginHandle : -1;
    }
    // Moves the clock a second at a time until `done` holds (bounded in real time).
    bool AdvanceUntil(const std::function<bool()>& done, int maxSeconds = 60)
    {
        return testwait::StepUntil([this] { m_clock.Advance(1000); }, done, maxSeconds, 200, false);
    }

    TestStore m_root;
    CManualClock m_clock;
    CClockOverride m_clockOverride{m_clock};
    FakeDeviceSdk m_sdk{kFactory};
    FakeSdkSource m_source;
    CDeviceSdksOverride m_sdkOverride{m_source};
    CDataManager* m_store = nullptr;
    std::unique_ptr<CTestShell> m_shell;
    std::unique_ptr<CLiveViewHandles> m_liveView;
};
