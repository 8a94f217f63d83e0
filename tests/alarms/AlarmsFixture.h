// A data store of its own (devices and the log database) in a temporary program tree, and
// helpers that make alarm records the way the main window does.
#pragma once

#include "core/cipher/CCipherKey.h"
#include "core/db/CLogDatabase.h"
#include "core/hub/CRuntimeState.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

class AlarmsFixture : public ::testing::Test {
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
        CLogDatabase* db = m_store->GetLogDatabase();
        db->SetFileName(m_root.filePath("User/ProcessInfo.db"));
        db->SetUserName("tester");
        ASSERT_TRUE(db->Open());
        db->CreateTables();
    }
    void TearDown() override
    {
        m_store->GetLogDatabase()->Close();
        CDataManager::Release();
        CRuntimeState::Release();
        CCipherKey::Clear();
    }
    int StoreDevice(const std::string& name, int channels = 4)
    {
        DEVICE_INFO d{};
        CopyFixedText(d.DevName, name.c_str());
        // The store keeps one device per address.
        CopyFixedText(d.Adress, ("127.0.0." + std::to_string(++m_stored)).c_str());
        CopyFixedText(d.UserName, "admin");
        d.TotalChannel = channels;
        d.AlarmChannel = 2;
        d.Port = 34567;
        return m_store->AddDevice(&d);
    }
    // A pooled record as the main window fills it from a log line.
    static ALARM_INFO* NewRecord(int deviceId, int channel, int kind, int64_t time)
    {
        ALARM_INFO* info = CRuntimeState::Instance()->NewAlarmInfo();
        info->deviceId = deviceId;
        info->channel = static_cast<uint8_t>(channel);
        info->kind = static_cast<uint8_t>(kind);
        info->alarm = kind == ALARM_KIND_SYSTEM_INFO ? 0 : 1;
        info->released = 0;
        info->time = time;
        return info;
    }
    std::vector<ALARM_INFO> LoggedAlarms(int kind, int limit = 2000)
    {
        std::vector<ALARM_INFO> out(static_cast<size_t>(limit));
        ALARM_LOG_QUERY q;
        q.deviceId = 0;
        q.channel = -1;
        q.kind = kind;
        q.begin = 0;
        q.end = 4000000000LL;
        q.limit = limit;
        q.out = out.data();
        const int n = m_store->GetLogDatabase()->QueryAlarms(q);
        out.resize(static_cast<size_t>(std::max(n, 0)));
        return out;
    }

    QTemporaryDir m_root;
    CDataManager* m_store = nullptr;
    int m_stored = 0;
};
