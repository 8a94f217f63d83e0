// The backup program's timetable (backupPeriod.xml) and plan (backup.xml against the device
// list): what is planned when, and what is left out with a line for the log.
#include "platform/vaultry3/CTimeRecordPlan.h"

#include "core/cipher/CCipherKey.h"
#include "core/formats/backup/CXmlBackupPeriodTimeManager.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// 2026-12-14 is a Monday.
QDateTime Local(int dayOffset, int h, int m, int s = 0)
{
    return QDateTime(QDate(2026, 12, 14).addDays(dayOffset), QTime(h, m, s));
}

TEST(BackupScheduleTest, PeriodsPlanTheirHalfHoursOfTheirDayOnly)
{
    CXmlBackupPeriodTimeManager periods;
    CXmlBackupWeek* monday = periods.AddWeek(0);
    monday->AddPeriod(0, 2, 28800, 34200);  // 08:00-09:30
    monday->AddPeriod(1, 7, 43200, 45000);  // 12:00-12:30, another Status counts too
    periods.AddWeek(6)->AddPeriod(0, 2, 0, 86400);
    CXmlBackupWeek* tuesday = periods.AddWeek(1);
    tuesday->AddPeriod(0, 2, 3600, 3600);   // empty
    tuesday->AddPeriod(1, 2, 82800, 90000); // 23:00 to past midnight: cut at midnight
    periods.AddWeek(9)->AddPeriod(0, 2, 0, 86400);  // no such day
    QStringList problems;
    const CBackupSchedule schedule = CBackupSchedule::FromPeriods(periods, &problems);
    EXPECT_EQ(problems.size(), 2) << problems.join('\n').toStdString();

    struct Case {
        QDateTime at;
        bool planned;
    };
    const Case cases[] = {
        {Local(0, 7, 59, 59), false}, {Local(0, 8, 0), true},   {Local(0, 9, 29, 59), true},
        {Local(0, 9, 30), false},     {Local(0, 12, 15), true}, {Local(0, 12, 30), false},
        {Local(1, 8, 0), false},      {Local(1, 1, 0), false},  {Local(1, 23, 59, 59), true},
        {Local(2, 0, 0), false},      {Local(6, 0, 0), true},   {Local(6, 23, 59, 59), true},
        {Local(7, 8, 0), true},       // the next Monday
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(schedule.IsPlanned(c.at), c.planned);
        EXPECT_EQ(schedule.IsPlannedAt(c.at.toMSecsSinceEpoch()), c.planned);
    }
    EXPECT_TRUE(CBackupSchedule().IsEmpty());
    EXPECT_FALSE(CBackupSchedule().IsPlanned(Local(0, 8, 0)));
}

TEST(BackupScheduleTest, NextHalfHourIsTheNextMarkOfTheGrid)
{
    const int64_t mark = INT64_C(1765699200000);  // a whole hour
    EXPECT_EQ(CBackupSchedule::NextHalfHour(mark), mark + 1800000);
    EXPECT_EQ(CBackupSchedule::NextHalfHour(mark + 1), mark + 1800000);
    EXPECT_EQ(CBackupSchedule::NextHalfHour(mark + 1799999), mark + 1800000);
}

class TimeRecordPlanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkpath("User/tester"));
        ASSERT_TRUE(CCipherKey::Set(QByteArray::fromHex("0123456789ABCDEF")));
        m_store = CDataManager::Instance();
        m_store->SetProgramDir(m_root.filePath("bin"));
        ASSERT_TRUE(m_store->SetOperator("tester", m_root.filePath("User")));
        m_store->LoadBackupPlans();
    }
    void TearDown() override
    {
        CDataManager::Release();
        CCipherKey::Clear();
    }
    int AddDevice(const char* name, const char* address, int type, int channels)
    {
        DEVICE_INFO d{};
        CopyFixedText(d.DevName, name);
        CopyFixedText(d.Adress, address);
        d.Port = 37777;
        d.TotalChannel = channels;
        d.DevType = type;
        d.bIp = DEVICE_LOGIN_IP;
        return m_store->AddDevice(&d);
    }

    QTemporaryDir m_root;
    CDataManager* m_store = nullptr;
};

TEST_F(TimeRecordPlanTest, OnlyVideoChannelsOfStoredEncodersAreRecorded)
{
    const int dvr = AddDevice("Gate", "127.0.0.1", DEVICE_TYPE_DVR, 4);
    const int decoder = AddDevice("Wall", "127.0.0.2", DEVICE_TYPE_DECODER, 4);
    ASSERT_GT(dvr, 0);
    ASSERT_GT(decoder, 0);
    CXmlBackUpManager* plan = m_store->GetBackupManager();
    plan->AddChannel(dvr, 1, "Channel1", 2);
    plan->AddChannel(dvr, 0, "Port0", 3);        // an alarm input
    plan->AddChannel(dvr, 2, "Channel2", 5);     // an unknown type
    plan->AddChannel(dvr + 100, 0, "Channel0", 2);  // a device that was deleted
    plan->AddChannel(dvr, 4, "Channel4", 2);     // the device has channels 0-3
    plan->AddChannel(decoder, 0, "Channel0", 2);
    plan->AddChannel(dvr, 1, "Channel1", 2);     // twice
    plan->AddChannel(dvr, 3, "Channel3", 2);
    m_store->GetBackupPeriodManager()->AddWeek(2)->AddPeriod(0, 2, 0, 1800);

    const TimeRecordPlan loaded = LoadTimeRecordPlan(*m_store);
    ASSERT_EQ(loaded.channels.size(), 2u);
    EXPECT_EQ(loaded.channels[0], (PLANNED_CHANNEL{dvr, 1}));
    EXPECT_EQ(loaded.channels[1], (PLANNED_CHANNEL{dvr, 3}));
    ASSERT_EQ(loaded.problems.size(), 5) << loaded.problems.join('\n').toStdString();
    EXPECT_TRUE(loaded.problems[0].contains("channel 1 of Gate is an alarm input")) << loaded.problems[0].toStdString();
    EXPECT_FALSE(loaded.schedule.IsEmpty());
}

TEST(UseBackupStorageTest, TheRecordingPathWritesIntoTheBackupFolderWithTheTimedLength)
{
    STORAGE_CONFIG storage;
    storage.HandleRecordPath = "/manual";
    storage.BackupRecordPath = "/backup";
    storage.HandlePackInterval = 5;
    storage.TimePackInterval = 45;
    storage.isCover = true;
    storage.isTimeCover = true;
    EXPECT_TRUE(UseBackupStorage(&storage));
    EXPECT_EQ(storage.HandleRecordPath, "/backup");
    EXPECT_EQ(storage.HandlePackInterval, 45);
    EXPECT_FALSE(storage.isCover);
    storage.isTimeCover = false;
    EXPECT_FALSE(UseBackupStorage(&storage));
}

}  // namespace
