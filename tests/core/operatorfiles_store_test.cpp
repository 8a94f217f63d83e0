/*
 * Checks that the store connects an operator's files with the objects that use them: tours, backup
 * plans, alarm links, the log database and the index of recordings. Each test places files or
 * settings in the fixture's folders first and then asks the store to load, save or delete. The
 * recording index is a single shared instance that takes its folders from the store, so the test
 * using it also releases it.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "core/db/CStorageInfoThread.h"
#include "store_test_util.h"

namespace {

// Returns void because the ASSERT macros need that. The file is closed and its content written out
// when f goes out of scope, before the caller lets the store read it.
void WriteFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

class OperatorFilesStoreTest : public StoreFixture
{
};

} // namespace

TEST_F(OperatorFilesStoreTest, LoadAllFillsToursBackupPlansAndOpensTheLog)
{
    WriteFile(OperatorDir() + "/MonitorScheme.xml",
              "<MonitorScheme><Tasks idCreator=\"4\"><Task id=\"4\" name=\"Gate\" windows=\"1\"/></Tasks></MonitorScheme>");
    WriteFile(OperatorDir() + "/backup.xml", "<BackupManager><Maininfo Name=\"Plan\" PacketTime=\"30\"/></BackupManager>");
    WriteFile(OperatorDir() + "/backupPeriod.xml",
              "<BackupManager><Weeks><Week WeekNo=\"2\"><Period Status=\"2\" StartTime=\"0\" EndTime=\"1800\"/>"
              "</Week></Weeks></BackupManager>");
    m_store->LoadAll();

    ASSERT_NE(m_store->GetMonitorScheme()->FindTask(4), nullptr);
    EXPECT_STREQ(m_store->GetMonitorScheme()->FindTask(4)->GetName(), "Gate");
    EXPECT_STREQ(m_store->GetBackupManager()->GetName(), "Plan");
    EXPECT_EQ(m_store->GetBackupManager()->GetPacketTime(), 30);
    ASSERT_NE(m_store->GetBackupPeriodManager()->FindWeek(2), nullptr);

    CLogDatabase* log = m_store->GetLogDatabase();
    ASSERT_TRUE(log->IsOpen());
    EXPECT_TRUE(QFile::exists(UserDir() + "/ProcessInfo.db"));
    ALARM_INFO a{};
    a.deviceId = 9;
    a.kind = 1;
    a.time = 1709251200;
    EXPECT_TRUE(log->AddAlarm(a));

    // Removing the operator drops that operator's log tables (named as the list holds the name).
    log->SetUserName("guard");
    // The log now works for a second operator, whose tables do not exist until this call.
    log->CreateTables();
    EXPECT_TRUE(log->AddAlarm(a));
    USER_LIST_ITEM guard{};
    // Differs from the log's "guard" in letter case, so the deletion below must find the tables
    // regardless of case.
    std::strcpy(guard.UserName, "Guard");
    const int id = m_store->GetUserList()->AddUser(&guard);
    ASSERT_GT(id, 0);
    m_store->m_userName = "admin"; // only the administrator removes operators
    EXPECT_EQ(m_store->DeleteUser(id), 0);
    // The log is still set to the removed operator, so a failing insert proves that the tables are
    // gone.
    EXPECT_FALSE(log->AddAlarm(a));
    log->SetUserName("tester");
    EXPECT_TRUE(log->AddAlarm(a)); // the other operator's tables stay
}

TEST_F(OperatorFilesStoreTest, AlarmLinkLockIsHeldAcrossSaveAndLookup)
{
    m_store->Lock();
    m_store->GetAlarmLinkConfig()->AddSource(5, 1, 0)->AddPolicy(1);
    // This and the save must return while the same thread holds the lock; if either waited for it,
    // the test would hang.
    EXPECT_TRUE(m_store->HasAlarmLink(5, 1, 0)); // under the lock the caller already holds
    EXPECT_EQ(m_store->SaveAlarmLinks(), 0);
    m_store->Unlock();
    EXPECT_TRUE(m_store->HasAlarmLink(5, 1, 0));
    EXPECT_FALSE(m_store->HasAlarmLink(5, 1, 1));
    EXPECT_TRUE(QFile::exists(OperatorDir() + "/alarmlink.xml"));
}

TEST_F(OperatorFilesStoreTest, OperatorNamesWithQuotesAreRefused)
{
    // A single quote, a double quote and a backtick are each refused; the name after the loop
    // shows that a space is allowed.
    for (const char* name : {"o'neil", "say\"hi\"", "back`tick"})
        EXPECT_FALSE(m_store->SetOperator(name, UserDir())) << name;
    EXPECT_TRUE(m_store->SetOperator("night shift", UserDir()));
}

TEST_F(OperatorFilesStoreTest, StorageIndexLivesInTheUserFolderAndReadsTheStorageSettings)
{
    m_store->m_sysConfig.Storage.HandleRecordPath = OperatorDir() + "/ManuRecord";
    m_store->m_sysConfig.Storage.PicturePath = OperatorDir() + "/Picture";
    CStorageInfoThread* index = CStorageInfoThread::Instance();
    EXPECT_EQ(CStorageInfoThread::Instance(), index);
    EXPECT_TRUE(QFile::exists(UserDir() + "/StoryageInfo.db"));

    QDir().mkpath(OperatorDir() + "/ManuRecord");
    const QString path = OperatorDir() + "/ManuRecord/a.dat";
    WriteFile(path, "x");
    RECORD_FILE_INFO f{};
    f.recordType = 4;
    std::strcpy(f.filePath, path.toUtf8().constData());
    ASSERT_TRUE(index->AddFile(f));
    int checks = 0;
    // Returning 0 reports enough free space. The file is deleted all the same, because a pass
    // removes files first and checks the space afterwards.
    index->SetFreeSpaceCheck([&](const QString& p, int) {
        ++checks;
        EXPECT_EQ(p, m_store->m_sysConfig.Storage.HandleRecordPath);
        return 0;
    });
    index->StartRecycle(false, true);
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(QFile::exists(path));
    // The shared instance would otherwise outlive this test, along with a check that refers to its
    // local variables.
    CStorageInfoThread::Release();
}
