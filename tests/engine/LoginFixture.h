// The engine with its own login and configuration modules over fake adapters, a fresh data
// store in a temporary installation, and the manual process clock.
#pragma once

#include "FakeDeviceSdk.h"
#include "core/cipher/CCipherKey.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "core/util/CClock.h"
#include "engine/modules/CLoginDeviceMdl.h"
#include "support/CLiveViewHandles.h"
#include "support/CTestShell.h"

#include <QDir>
#include <QTemporaryDir>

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
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkpath("bin"));
        ASSERT_TRUE(QDir(m_root.path()).mkpath("User/tester"));
        ASSERT_TRUE(CCipherKey::Set(QByteArray::fromHex("0123456789ABCDEF")));
        m_store = CDataManager::Instance();
        m_store->SetProgramDir(m_root.filePath("bin"));
        ASSERT_TRUE(m_store->SetOperator("tester", m_root.filePath("User")));
        m_source.Add(&m_sdk);
    }
    void TearDown() override
    {
        m_shell.reset();
        m_liveView.reset();  // after the pump has stopped
        CDataManager::Release();
        CCipherKey::Clear();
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
        DEVICE_INFO d{};
        CopyFixedText(d.DevName, name);
        CopyFixedText(d.Adress, bIp == DEVICE_LOGIN_DDNS ? mac : address);
        CopyFixedText(d.UserName, "admin");
        CopyFixedText(d.PassWord, password);
        CopyFixedText(d.MAC, mac);
        d.Port = port;
        d.TotalChannel = 4;
        d.AlarmChannel = 2;
        d.DevType = DEVICE_TYPE_DVR;
        d.DevFac = kFactory;
        d.bIp = bIp;
        return m_store->AddDevice(&d);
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
        for (int i = 0; i < maxSeconds && !done(); ++i) {
            m_clock.Advance(1000);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            while (!done() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    QTemporaryDir m_root;
    CManualClock m_clock;
    CClockOverride m_clockOverride{m_clock};
    FakeDeviceSdk m_sdk{kFactory};
    FakeSdkSource m_source;
    CDeviceSdksOverride m_sdkOverride{m_source};
    CDataManager* m_store = nullptr;
    std::unique_ptr<CTestShell> m_shell;
    std::unique_ptr<CLiveViewHandles> m_liveView;
};
