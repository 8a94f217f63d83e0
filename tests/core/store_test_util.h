/*
 * Gives the store tests a common fixture that builds a temporary installation before each test,
 * closes it afterwards, and supplies short helpers for making and adding devices.
 */
#pragma once

#include "tests/support/TestStore.h"

// An installation in a temporary folder (bin/, User/, User/<operator>/) with a fresh store
// whose program folder is bin/ and whose operator is "tester".
class StoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.Open(QStringLiteral("Tester")));
        m_store = m_root.Store();
    }

    void TearDown() override { m_root.Close(); }

    QString BinDir() const { return m_root.filePath("bin"); }
    QString UserDir() const { return m_root.filePath("User"); }
    QString OperatorDir() const { return m_root.filePath("User/tester"); }

    // The fixed values, such as port 8000, 16 channels and the password "secret", are relied on by
    // tests. The mac argument is stored as the serial number.
    static DEVICE_INFO MakeDevice(const char* name, const char* address, int bIp = DEVICE_LOGIN_IP,
                                  const char* mac = "")
    {
        return MakeTestDevice(TestDevice(name, address)
                                  .Port(8000)
                                  .Channels(16)
                                  .Factory(1)
                                  .Login(bIp)
                                  .Password("secret")
                                  .Serial(mac));
    }

    // Returns the new id, or 0 if the store refuses the device.
    int Add(const char* name, const char* address, int bIp = DEVICE_LOGIN_IP, const char* mac = "")
    {
        DEVICE_INFO d = MakeDevice(name, address, bIp, mac);
        return m_store->AddDevice(&d);
    }

    TestStore m_root;
    // Not owned here; a test that releases the store must assign the new instance.
    CDataManager* m_store = nullptr;
};
