// The backup program's timetable (backupPeriod.xml) and plan (backup.xml against the device
// list): what is planned when, and what is left out with a line for the log.
#include "platform/vaultry3/CTimeRecordPlan.h"

#include "core/db/CStorageInfoThread.h"
#include "core/formats/backup/CXmlBackupPeriodTimeManager.h"
#include "tests/support/TestStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// 2026-12-14 is a Monday.
QDateTime Local(int dayOffset, int h, int m, int s = 0)
{
    // The result is in local time. Offset 0 is Monday, 6 is Sunday and 7 the Monday after, so
    // offsets 0 to 6 match the day numbers given to AddWeek.
    return QDateTime(QDate(2026, 12, 14).addDays(dayOffset), QTime(h, m, s));
}

// Mixes plain periods with an empty one, one that runs past midnight and one on a day outside the
// week, then probes the schedule around the edges.
TEST(BackupScheduleTest, PeriodsPlanTheirHalfHoursOfTheirDayOnly)
{
    CXmlBackupPeriodTimeManager periods;
    CXmlBackupWeek* monday = periods.AddWeek(0);
    monday->AddPeriod(0, 2, 28800, 34200);  // 08:00-09:30
    monday->AddPeriod(1, 7, 43200, 45000);  // 12:00-12:30, another Status counts too
    // 86400 is 24 * 3600, the whole of Sunday. Its last second is 86399, so 23:59:59 must still be
    // planned.
    periods.AddWeek(6)->AddPeriod(0, 2, 0, 86400);
    CXmlBackupWeek* tuesday = periods.AddWeek(1);
    tuesday->AddPeriod(0, 2, 3600, 3600);   // empty
    // 90000 would be 25:00. The part from 86400 on is dropped and not carried over: Local(1, 23,
    // 59, 59) is planned, Local(2, 0, 0) is not.
    tuesday->AddPeriod(1, 2, 82800, 90000); // 23:00 to past midnight: cut at midnight
    periods.AddWeek(9)->AddPeriod(0, 2, 0, 86400);  // no such day
    QStringList problems;
    const CBackupSchedule schedule = CBackupSchedule::FromPeriods(periods, &problems);
    // Three of the entries above are odd but two lines are expected, so one of them is handled
    // without a report.
    EXPECT_EQ(problems.size(), 2) << problems.join('\n').toStdString();

    struct Case {
        QDateTime at;
        bool planned;
    };
    // The start of a period counts and its end does not: 08:00 (second 28800) and 09:29:59 (34199)
    // are in, 09:30 (34200) is out.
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
        // The same moment as milliseconds since the epoch has to be turned back into local time
        // before it is compared, or the answers would shift by the time zone.
        EXPECT_EQ(schedule.IsPlannedAt(c.at.toMSecsSinceEpoch()), c.planned);
    }
    EXPECT_TRUE(CBackupSchedule().IsEmpty());
    EXPECT_FALSE(CBackupSchedule().IsPlanned(Local(0, 8, 0)));
}

TEST(BackupScheduleTest, NextHalfHourIsTheNextMarkOfTheGrid)
{
    // 490472 hours of 3600000 ms, so it also lies on the grid of 1800000 ms.
    const int64_t mark = INT64_C(1765699200000);  // a whole hour
    // A time that is itself a mark gives the following mark, so the result is later than the
    // argument even here.
    EXPECT_EQ(CBackupSchedule::NextHalfHour(mark), mark + 1800000);
    EXPECT_EQ(CBackupSchedule::NextHalfHour(mark + 1), mark + 1800000);
    EXPECT_EQ(CBackupSchedule::NextHalfHour(mark + 1799999), mark + 1800000);
}

// Gives each test a freshly opened store with its backup plans loaded. The tests compare exact
// counts, so they rely on that store starting without planned channels.
class TimeRecordPlanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.Open());
        m_store = m_root.Store();
        m_store->LoadBackupPlans();
    }
    void TearDown() override
    {
        m_root.Close();
    }
    int AddDevice(const char* name, const char* address, int type, int channels)
    {
        return AddTestDevice(TestDevice(name, address).Channels(channels).Type(type).User(""));
    }

    TestStore m_root;
    CDataManager* m_store = nullptr;
};

// Eight entries go into the plan and two come out. The six others are dropped, but five lines are
// expected, so one of them goes without a line.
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
    // Two devices were added, so an id 100 higher belongs to neither of them.
    plan->AddChannel(dvr + 100, 0, "Channel0", 2);  // a device that was deleted
    plan->AddChannel(dvr, 4, "Channel4", 2);     // the device has channels 0-3
    plan->AddChannel(decoder, 0, "Channel0", 2);
    plan->AddChannel(dvr, 1, "Channel1", 2);     // twice
    plan->AddChannel(dvr, 3, "Channel3", 2);
    // One half hour, 00:00 to 00:30 on Wednesday, is enough to make the loaded schedule non-empty.
    m_store->GetBackupPeriodManager()->AddWeek(2)->AddPeriod(0, 2, 0, 1800);

    const TimeRecordPlan loaded = LoadTimeRecordPlan(*m_store);
    ASSERT_EQ(loaded.channels.size(), 2u);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // The channels are expected in the order they were added.
    EXPECT_EQ(loaded.channels[0], (PLANNED_CHANNEL{dvr, 1}));
    EXPECT_EQ(loaded.channels[1], (PLANNED_CHANNEL{dvr, 3}));
    ASSERT_EQ(loaded.problems.size(), 5) << loaded.problems.join('\n').toStdString();
    // Channels count from 0 in the plan and from 1 in the text, so the alarm input added as
    // channel 0 is reported as channel 1.
    EXPECT_TRUE(loaded.problems[0].contains("channel 1 of Gate is an alarm input")) << loaded.problems[0].toStdString();
    EXPECT_FALSE(loaded.schedule.IsEmpty());
}

TEST(UseBackupStorageTest, TheRecordingPathWritesIntoTheBackupFolderWithTheTimedLengthAndSwitch)
{
    STORAGE_CONFIG storage;
    storage.HandleRecordPath = "/manual";
    storage.BackupRecordPath = "/backup";
    storage.HandlePackInterval = 5;
    storage.TimePackInterval = 45;
    for (const bool timeCover : {true, false}) {
        // Starts from the opposite value, so the check fails if the timed switch is not copied.
        // The second round also applies the function to a storage whose path is already the backup
        // folder.
        storage.isCover = !timeCover;
        storage.isTimeCover = timeCover;
        UseBackupStorage(&storage);
        EXPECT_EQ(storage.HandleRecordPath, "/backup");
        EXPECT_EQ(storage.HandlePackInterval, 45);
        EXPECT_EQ(storage.isCover, timeCover);
    }
}

// Overwriting: a recycle of the backup folder deletes the oldest timed recordings listed in the
// index, only inside that folder, until the disk has room; manual recordings stay.
TEST(TimedRecordingRecycleTest, TheOldestTimedRecordingsInTheBackupFolderMakeRoom)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString backup = root.filePath("backup");
    const QString elsewhere = root.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(backup));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // Declared after the temporary folder, so the index is destroyed before the folder that holds
    // its file is removed.
    CStorageInfoThread index(root.filePath("StoryageInfo.db"));
    ASSERT_TRUE(index.Db().CreateTable(CStorageInfoDb::KIND_TIME));
    // A failed ASSERT in here leaves the lambda, not the test, which is also why the lambda
    // returns nothing.
    auto add = [&](const QString& path, int recordType, int begin) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("data");
        file.close();
        // Zero-filled, so the path copied below without its terminator still ends in a zero byte.
        RECORD_FILE_INFO info{};
        info.recordType = static_cast<uint8_t>(recordType);
        info.beginTime = begin;
        info.endTime = begin + 900;
        const QByteArray bytes = path.toUtf8();
        std::memcpy(info.filePath, bytes.constData(), static_cast<size_t>(bytes.size()));
        ASSERT_TRUE(index.AddFile(info));
    };
    // The lowest begin time of all: if the folder were not checked, this file would be the first
    // to go.
    add(elsewhere + "/outside.h264", 3, 100);  // listed, but not in the backup folder
    add(backup + "/manual.h264", 4, 150);      // a manual recording's row
    // Each file spans 900 seconds and the next begins where it ends: timed0 covers 200 to 1100,
    // timed1 1100 to 2000.
    for (int i = 0; i < 12; ++i)               // timed recordings, oldest first
        add(backup + QStringLiteral("/timed%1.h264").arg(i), 3, 200 + 900 * i);
    index.SetSettingsProvider([backup] {
        CStorageInfoThread::Settings settings;
        settings.recordPath = backup;
        settings.recordKind = CStorageInfoDb::KIND_TIME;
        return settings;
    });
    // Full until at most four files are left in the folder; a pass takes up to ten rows.
    index.SetFreeSpaceCheck([backup](const QString&, int) {
        // 0 means there is room. The folder starts with 13 files, so nine must go. The ten oldest
        // files listed are outside, manual and timed0 to timed7; deleting those eight timed ones
        // still leaves five, so timed8 has to go too.
        return QDir(backup).entryList(QDir::Files).size() <= 4 ? 0 : -2;
    });
    // The checks follow without a wait, so the recycle must be finished when this call returns.
    index.StartRecycle(false, true);
    EXPECT_TRUE(QFileInfo::exists(elsewhere + "/outside.h264"));
    EXPECT_TRUE(QFileInfo::exists(backup + "/manual.h264"));
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        // timed0 to timed8 are gone; timed9 to timed11 and the manual file are the four that may
        // stay.
        EXPECT_EQ(QFileInfo::exists(backup + QStringLiteral("/timed%1.h264").arg(i)), i >= 9)
            << "the oldest timed recordings went first";
    }
    std::vector<CStorageInfoDb::Row> rows;
    EXPECT_EQ(index.Db().QueryFilesByDrive(CStorageInfoDb::DriveOf(backup), &rows, 20, CStorageInfoDb::KIND_TIME), 4)
        << "their rows went with them";
}

}  // namespace
