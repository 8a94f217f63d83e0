// A data store of its own (devices and the log database) in a temporary program tree, and
// helpers that make alarm records the way the main window does.
#pragma once

#include "core/db/CLogDatabase.h"
#include "core/hub/CRuntimeState.h"
#include "tests/support/TestStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class AlarmsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.Open());
        m_store = m_root.Store();
        CLogDatabase* db = m_store->GetLogDatabase();
        db->SetFileName(m_root.filePath("User/ProcessInfo.db"));
        db->SetUserName("tester");
        ASSERT_TRUE(db->Open());
        db->CreateTables();
    }
    void TearDown() override
    {
        m_store->GetLogDatabase()->Close();
        m_root.Close();
        CRuntimeState::Release();
    }
    int StoreDevice(const std::string& name, int channels = 4)
    {
        // The store keeps one device per address.
        return AddTestDevice(TestDevice(name, "127.0.0." + std::to_string(++m_stored))
                                 .Port(34567)
                                 .Channels(channels)
                                 .Alarms(2)
                                 .Type(0));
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

    TestStore m_root;
    CDataManager* m_store = nullptr;
    int m_stored = 0;
};
