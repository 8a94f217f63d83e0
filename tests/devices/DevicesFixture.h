// A data store of its own in a temporary program tree, with helpers that store devices.
#pragma once

#include "tests/support/TestStore.h"

#include <string>

class DevicesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // On failure this returns at once and GoogleTest skips the test body, so no test goes on
        // with m_store still null.
        ASSERT_TRUE(m_root.Open());
        m_store = m_root.Store();
    }
    void TearDown() override { m_root.Close(); }

    // Without an address the name becomes the last part of one: name "7" gives 10.0.0.7.
    static DEVICE_INFO Device(const std::string& name, int type, int channels, int alarms = 0,
                              const std::string& address = std::string())
    {
        return MakeTestDevice(TestDevice(name, address.empty() ? "10.0.0." + name : address)
                                  .Port(34567)
                                  .Channels(channels)
                                  .Alarms(alarms)
                                  .Type(type));
    }
    int Store(const std::string& name, int type, int channels, int alarms = 0)
    {
        DEVICE_INFO d = Device(name, type, channels, alarms);
        return m_store->AddDevice(&d);
    }

    TestStore m_root;
    // Borrowed from m_root, so it is meant for use only between SetUp and TearDown.
    CDataManager* m_store = nullptr;
};
