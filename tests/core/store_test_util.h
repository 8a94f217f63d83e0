#pragma once

#include "core/cipher/CCipherKey.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// An installation in a temporary folder (bin/, User/, User/<operator>/) with a fresh store
// whose program folder is bin/ and whose operator is "tester".
class StoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkpath("bin"));
        ASSERT_TRUE(QDir(m_root.path()).mkpath("User/tester"));
        ASSERT_TRUE(CCipherKey::Set(QByteArray::fromHex("0123456789ABCDEF")));
        m_store = CDataManager::Instance();
        m_store->SetProgramDir(BinDir());
        ASSERT_TRUE(m_store->SetOperator("Tester", UserDir()));
    }

    void TearDown() override
    {
        CDataManager::Release();
        CCipherKey::Clear();
    }

    QString BinDir() const { return m_root.filePath("bin"); }
    QString UserDir() const { return m_root.filePath("User"); }
    QString OperatorDir() const { return m_root.filePath("User/tester"); }

    static DEVICE_INFO MakeDevice(const char* name, const char* address, int bIp = DEVICE_LOGIN_IP,
                                  const char* mac = "")
    {
        DEVICE_INFO d{};
        CopyFixedText(d.DevName, name);
        CopyFixedText(d.Adress, address);
        CopyFixedText(d.UserName, "admin");
        CopyFixedText(d.PassWord, "secret");
        CopyFixedText(d.MAC, mac);
        d.Port = 8000;
        d.TotalChannel = 16;
        d.DevType = DEVICE_TYPE_DVR;
        d.DevFac = 1;
        d.bIp = bIp;
        return d;
    }

    int Add(const char* name, const char* address, int bIp = DEVICE_LOGIN_IP, const char* mac = "")
    {
        DEVICE_INFO d = MakeDevice(name, address, bIp, mac);
        return m_store->AddDevice(&d);
    }

    QTemporaryDir m_root;
    CDataManager* m_store = nullptr;
};
