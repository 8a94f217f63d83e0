// A data store of its own in a temporary program tree, with helpers that store devices.
#pragma once

#include "core/cipher/CCipherKey.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

class DevicesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkpath("User/tester"));
        ASSERT_TRUE(QDir(m_root.path()).mkpath("bin"));
        ASSERT_TRUE(CCipherKey::Set(QByteArray::fromHex("0123456789ABCDEF")));
        m_store = CDataManager::Instance();
        m_store->SetProgramDir(m_root.filePath("bin"));
        ASSERT_TRUE(m_store->SetOperator("tester", m_root.filePath("User")));
    }
    void TearDown() override
    {
        CDataManager::Release();
        CCipherKey::Clear();
    }

    static DEVICE_INFO Device(const std::string& name, int type, int channels, int alarms = 0,
                              const std::string& address = std::string())
    {
        DEVICE_INFO d{};
        CopyFixedText(d.DevName, name.c_str());
        CopyFixedText(d.Adress, (address.empty() ? "10.0.0." + name : address).c_str());
        CopyFixedText(d.UserName, "admin");
        d.TotalChannel = channels;
        d.AlarmChannel = alarms;
        d.DevType = type;
        d.Port = 34567;
        return d;
    }
    int Store(const std::string& name, int type, int channels, int alarms = 0)
    {
        DEVICE_INFO d = Device(name, type, channels, alarms);
        return m_store->AddDevice(&d);
    }

    QTemporaryDir m_root;
    CDataManager* m_store = nullptr;
};
