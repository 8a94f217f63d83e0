// The fixture of the adapter conformance suite: one adapter library loaded by path, as the
// engine loads it, and one devsim device of the adapter's family on a free loopback port.
// Suites in several files share it; conformance_test.cpp instantiates it for every adapter.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "AdapterUnderTest.h"
#include "CAdapterLibrary.h"
#include "tools/devsim/core/CDeviceSimulator.h"
#include "tools/devsim/core/CPlaceholderMediaSource.h"

namespace conformance {

// Bounds every wait for something the simulator does; passing tests never reach it.
inline constexpr auto kPatience = std::chrono::seconds(10);

// For state that the simulator changes without telling: checks often, gives up after kPatience.
inline bool EventuallyTrue(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Counts events from callback threads and lets the test wait for a count.
class CEventLog {
public:
    void Add(std::function<void()> record = {})
    {
        std::lock_guard lock(m_mutex);
        if (record) {
            record();
        }
        ++m_count;
        m_changed.notify_all();
    }
    bool WaitFor(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kPatience, [&] { return m_count >= count; });
    }
    int Count()
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }
    std::mutex& Mutex() { return m_mutex; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

class AdapterConformance : public ::testing::TestWithParam<AdapterUnderTest> {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_lib.Load(GetParam().libraryPath, error)) << error;
        m_simulator = std::make_unique<devsim::CDeviceSimulator>(
            std::make_shared<devsim::CPlaceholderMediaSource>());
        devsim::DeviceSpec spec;
        spec.name = "dev";
        spec.family = GetParam().family;
        spec.channels = 4;
        spec.alarmInputs = 2;
        spec.alarmOutputs = 1;
        spec.accounts = {{"admin", "right"}};
        spec.fps = 25;
        spec.recordDays = 2;
        ASSERT_TRUE(m_simulator->AddDevice(spec, error)) << error;
        m_port = m_simulator->Port("dev");
        ASSERT_TRUE(m_lib.Qarn_InitSDK(GetParam().sdkType));
    }

    void TearDown() override
    {
        if (m_lib.Qarn_UnInitSDK != nullptr) {
            m_lib.Qarn_UnInitSDK();
        }
        m_simulator.reset();
    }

    int32_t Login(const char* password = "right", LOGIN_RESULT_INFO* info = nullptr)
    {
        LOGIN_RESULT_INFO local{};
        return m_lib.Qarn_LoginDevice("127.0.0.1", m_port, "admin", password, info ? info : &local, 0);
    }

    devsim::CSimDevice& Device() { return *m_simulator->Device("dev"); }

    CAdapterLibrary m_lib;
    std::unique_ptr<devsim::CDeviceSimulator> m_simulator;
    uint16_t m_port = 0;
};

// Test names show the adapter's name.
inline std::string AdapterName(const ::testing::TestParamInfo<AdapterUnderTest>& info)
{
    return info.param.name;
}

}  // namespace conformance
