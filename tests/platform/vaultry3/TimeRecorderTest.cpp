// Timed recording end to end inside one process: the recorder drives the engine (through the
// test shell, as the backup program's spine does) against an in-process devsim; the plan's half
// hours pass on the manual clock. Files land in the backup folder, are listed by the storage
// index as normal recordings and play back in the play library.
#include "platform/vaultry3/CTimeRecorder.h"
#include "tests/support/TestStore.h"

#if defined(ORVANE_VAULTRY_E2E)

#include "core/db/CStorageInfoThread.h"
#include "core/log/CLogManager.h"
#include "core/util/CClock.h"
#include "engine/decode/CDecodeChannelManage.h"
#include "engine/modules/CRealPlayMdl.h"
#include "engine/sdk/CSdkManager.h"
#include "support/CTestShell.h"
#include "tools/devsim/core/CDeviceSimulator.h"

#include "support/PlayBackCheck.h"
#include "tests/support/TestWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Used both for the devices the tests add and for the network library SetUp looks up; the two have
// to agree.
constexpr int kQarnFactory = 0;

// Keeps every log record's text, so a test can see what the recorder reported.
class CapturedLog : public CLogHandler {
public:
    // Registers itself with the process-wide log manager, so records are captured from
    // construction on.
    CapturedLog() : CLogHandler(LOG_ALL, false) { CLogManager::Instance()->AddHandler(this); }
    ~CapturedLog() override
    {
        // Handlers are removed by index, so the slots are searched for this object. Without the
        // removal the manager would keep a pointer to a destroyed handler.
        for (int i = 0; i < CLogManager::kMaxHandlers; ++i) {
            if (CLogManager::Instance()->GetHandler(i) == this)
                CLogManager::Instance()->RemoveHandler(i);
        }
    }
    bool Publish(LOG_RECORD& record) override
    {
        // Records may be published from another thread while the test thread searches the lines,
        // so both sides take the lock.
        std::lock_guard lock(m_mutex);
        m_lines.append(QString::fromStdString(record.message));
        return true;
    }
    bool Contains(const QString& text) const
    {
        std::lock_guard lock(m_mutex);
        for (const QString& line : m_lines) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// Evaluate sends commands through the shell to the engine, replies and notices come back to the
// recorder, and finished files go into the index. Time stands still unless a test moves the manual
// clock, so begin and end times can be compared exactly.
class TimeRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Monday 2026-12-14, 07:59:30 local time.
        m_clock.SetUtcMs(QDateTime(QDate(2026, 12, 14), QTime(7, 59, 30)).toMSecsSinceEpoch());
        ASSERT_TRUE(m_root.Open());
        m_store = m_root.Store();
        {
            // The inner block matters: QSettings writes its values out at the latest when it is
            // destroyed, which has to happen before ReadConfig reads the file.
            QSettings ini(m_root.filePath("User/tester/Config.ini"), QSettings::IniFormat);
            // Different from the backup folder, so that a recording written to the wrong place can
            // be noticed.
            ini.setValue("Storage/HandleRecordPath", m_root.filePath("manual"));
            ini.setValue("Storage/BackupRecordPath", BackupFolder());
            ini.setValue("Storage/TimePackInterval", 15);
        }
        ASSERT_TRUE(m_store->ReadConfig());
        SYSTEM_CONFIG config = m_store->GetSysConfig();
        // Works on a copy of the configuration, so the redirected path and length take effect with
        // the SetSysConfig that follows.
        UseBackupStorage(&config.Storage);
        m_store->SetSysConfig(config);

        m_simulator = std::make_unique<devsim::CDeviceSimulator>();
        devsim::DeviceSpec spec;
        spec.name = "dvr1";
        spec.channels = 4;
        spec.subWidth = 176;
        spec.subHeight = 144;
        std::string error;
        ASSERT_TRUE(m_simulator->AddDevice(spec, error)) << error;

        const char* run = std::getenv("ORVANE_RUN_DIR");
        // The libraries come from the folder named by ORVANE_RUN_DIR or, if it is not set, from
        // the one fixed at build time. Adopt takes over the registry, and TearDown gives it up
        // through Release.
        CSdkManager* registry =
            CSdkManager::Adopt(std::make_unique<CSdkManager>(QString::fromUtf8(run ? run : ORVANE_TEST_RUN_DIR) + "/bin"));
        registry->LoadAll();
        ASSERT_NE(registry->GetNetSdk(kQarnFactory), nullptr) << "Qarnsdk is not in the run tree";
        ASSERT_NE(registry->GetPlaySdk(0), nullptr) << "the play library is not in the run tree";
        ASSERT_TRUE(CDecodeChannelManage::Instance()->CreateChannels(80));

        // The recorder's hook writes through this object while Search opens the same file by name,
        // so both must use IndexFile().
        m_index.SetFileName(IndexFile());
        ASSERT_TRUE(m_index.Open());
        ASSERT_TRUE(m_index.CreateTable(CStorageInfoDb::KIND_TIME));

        m_shell = std::make_unique<CTestShell>();
        // The first hook carries commands to the engine, the second stores each finished file in
        // the index. The third is left empty.
        m_recorder = std::make_unique<CTimeRecorder>(CTimeRecorder::Hooks{
            [this](PROCESS_MSG& m) { m_shell->SendCommand(m); },
            [this](const RECORD_FILE_INFO& file) { return m_index.InsertFile(file); },
            {}});
        // Closes the loop: without the replies and notices the recorder could not learn that a
        // channel opened, failed or ended. Both handlers are set before a test calls Evaluate.
        m_shell->SetReplyHandler([this](const PROCESS_MSG& reply, const PROCESS_MSG& request) {
            m_recorder->OnReply(reply, request);
        });
        m_shell->SetNoticeHandler([this](const PROCESS_MSG& notice) { m_recorder->OnNotice(notice); });
    }
    // The test framework also runs this when an ASSERT in SetUp failed, so the shell, the recorder
    // and the simulator may still be null here; resetting a null pointer does nothing.
    void TearDown() override
    {
        // Goes first because its handlers call into the recorder, and closing sessions may still
        // report files. The recorder and the index it writes to must outlive it, and the simulator
        // stays up so that sessions close against a live device.
        m_shell.reset();  // the engine stops: every session closes
        m_recorder.reset();
        m_index.Close();
        CDecodeChannelManage::Release();
        CSdkManager::Release();
        m_simulator.reset();
        m_root.Close();
    }

    QString BackupFolder() const { return QDir(m_root.path()).absoluteFilePath("backup"); }
    QString IndexFile() const { return QDir(m_root.path()).absoluteFilePath("User/StoryageInfo.db"); }

    int AddDevice(const char* name, const char* address, const char* password)
    {
        return AddTestDevice(TestDevice(name, address)
                                 .Port(m_simulator->Port("dvr1"))
                                 .Alarms(4)
                                 .Factory(kQarnFactory)
                                 .Login(std::strcmp(address, "127.0.0.1") == 0 ? DEVICE_LOGIN_IP : DEVICE_LOGIN_DOMAIN)
                                 .Password(password));
    }
    CRealPlayMdl& Live() { return *dynamic_cast<CRealPlayMdl*>(m_shell->Router().Module(MODULE_REALPLAY)); }
    // This is the recorder's own view. The tests compare it with the engine's sessions through
    // Live(), since the two could disagree.
    bool Recording(int device, int channel) const
    {
        for (const PLANNED_CHANNEL& c : m_recorder->RecordingChannels()) {
            if (c.deviceId == device && c.channel == channel)
                return true;
        }
        return false;
    }
    // Lets stream data reach the recording: the backup folder grows by several key frames
    // (devsim sends one a second; a file starts with one).
    bool StreamFor()
    {
        // Adds up all files in the folder, so growth on any channel counts; it does not tell which
        // channel wrote.
        auto written = [this] {
            qint64 bytes = 0;
            for (const QFileInfo& f : QDir(BackupFolder()).entryInfoList(QDir::Files))
                bytes += f.size();
            return bytes;
        };
        // Measured first so that files left from an earlier recording do not count as new data.
        const qint64 before = written();
        return testwait::SpinUntil([&] { return written() > before + 100000; }, 60000);
    }
    void MoveClockTo(int h, int m, int s = 0)
    {
        // Moving the clock is not enough by itself: the tests call Evaluate afterwards to make the
        // recorder look at the new time.
        m_clock.SetUtcMs(QDateTime(QDate(2026, 12, 14), QTime(h, m, s)).toMSecsSinceEpoch());
    }
    std::vector<RECORD_FILE_INFO> Search(int device, int channel)
    {
        const CDataManager::DevicePtr d = m_store->GetDevice(device);
        // Covers the whole Monday in local time, 00:00:00 to 23:59:59, and goes through the index
        // file, so a file that was written but not indexed is not found.
        return SearchLocalRecordings(IndexFile(), device, channel, d->Adress, CTimeRecorder::kRecordType,
                                     static_cast<int32_t>(QDateTime(QDate(2026, 12, 14), QTime(0, 0)).toSecsSinceEpoch()),
                                     static_cast<int32_t>(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59)).toSecsSinceEpoch()));
    }

    TestStore m_root;
    CManualClock m_clock;
    // Holds a reference to m_clock, so it must be declared after it: members are destroyed in
    // reverse order and the override has to end first.
    CClockOverride m_clockOverride{m_clock};
    CDataManager* m_store = nullptr;
    std::unique_ptr<devsim::CDeviceSimulator> m_simulator;
    CStorageInfoDb m_index;
    std::unique_ptr<CTestShell> m_shell;
    std::unique_ptr<CTimeRecorder> m_recorder;
    CapturedLog m_log;
};

// Follows one half hour through waiting, recording, a pause, a restart and the end of the plan. A
// second device with a wrong password runs beside it to show that its failure does not disturb the
// first.
TEST_F(TimeRecorderTest, APlannedHalfHourIsRecordedIndexedAndPlaysBack)
{
    const int gate = AddDevice("Gate", "127.0.0.1", "admin");
    const int locked = AddDevice("Locked", "localhost", "wrong");  // devsim refuses its login
    ASSERT_GT(gate, 0);
    ASSERT_GT(locked, 0);
    TimeRecordPlan plan;
    // Channels count from 0 here, so {locked, 1} is the "channel 2 of Locked" expected in the log.
    plan.channels = {{gate, 0}, {locked, 1}};
    plan.schedule.Add(0, 8 * 3600, 8 * 3600 + 1800);  // Monday 08:00-08:30
    m_recorder->SetPlan(plan);
    m_recorder->SetRunning(true);

    // Before the half hour nothing opens.
    m_recorder->Evaluate();
    // Lets outstanding work finish first; otherwise a session that was about to open could be
    // missed by the two checks below.
    EXPECT_TRUE(m_shell->Settle());
    EXPECT_TRUE(m_recorder->RecordingChannels().empty());
    EXPECT_EQ(Live().SessionCount(), 0u);

    MoveClockTo(8, 0);
    m_recorder->Evaluate();
    // One channel succeeds and the other fails at its own pace, so the wait is for both outcomes.
    ASSERT_TRUE(testwait::SpinUntil([&] { return Recording(gate, 0) && m_recorder->FailedChannels().size() == 1; }));
    EXPECT_TRUE(Live().SessionRecording(gate, 0));
    EXPECT_FALSE(Recording(locked, 1)) << "a channel that cannot be recorded is never reported as recording";
    EXPECT_TRUE(m_log.Contains("cannot record channel 2 of Locked"));
    // The first file needs real frames, because its size and its playback are checked at the end.
    ASSERT_TRUE(StreamFor());

    // Paused: the file ends and is indexed; started again: a new file.
    m_recorder->SetRunning(false);
    m_recorder->Evaluate();
    // Closing is not immediate. Both conditions are needed: nothing is pending any more, and the
    // file has reached the index.
    ASSERT_TRUE(testwait::SpinUntil([&] { return m_recorder->IsSettled() && m_recorder->IndexedFiles() == 1; }));
    EXPECT_TRUE(m_recorder->RecordingChannels().empty());
    EXPECT_FALSE(Live().HasOpenSession(gate, 0));
    // Puts the start of the second file at 08:01, so the two recordings have different begin
    // times.
    m_clock.Advance(60000);
    m_recorder->SetRunning(true);
    m_recorder->Evaluate();
    ASSERT_TRUE(testwait::SpinUntil([&] { return Recording(gate, 0); }));
    ASSERT_TRUE(StreamFor());

    // The half hour ends: the second file ends too.
    MoveClockTo(8, 30);
    // 08:30 is second 30600, the end of the period, which no longer counts as planned.
    m_recorder->Evaluate();
    ASSERT_TRUE(testwait::SpinUntil([&] { return m_recorder->IsSettled() && m_recorder->IndexedFiles() == 2; }));
    EXPECT_TRUE(m_recorder->RecordingChannels().empty());
    EXPECT_TRUE(m_recorder->FailedChannels().empty()) << "out of plan, nothing waits for a retry";
    EXPECT_FALSE(Live().HasOpenSession(gate, 0));

    const std::vector<RECORD_FILE_INFO> files = Search(gate, 0);
    // An ASSERT, because files[0] and files[1] are read below and need both entries.
    ASSERT_EQ(files.size(), 2u) << "the local record search lists both timed recordings";
    for (const RECORD_FILE_INFO& f : files) {
        const QString path = QString::fromUtf8(f.filePath);
        SCOPED_TRACE(path.toStdString());
        // The 1 after the device name is channel 0 counted from 1.
        EXPECT_TRUE(path.startsWith(BackupFolder() + "/00_Gate_1_"));
        EXPECT_EQ(f.recordType, CTimeRecorder::kRecordType);
        EXPECT_GT(QFileInfo(path).size(), 1000);
        EXPECT_GE(CountDecodedFrames(CSdkManager::Instance()->GetPlaySdk(0), path), 3) << "the play library plays the recording back";
    }
    // Exact equality works because the clock stood at 08:00 when the first recording opened and at
    // 08:30 when the second closed.
    EXPECT_EQ(files[0].beginTime, static_cast<int32_t>(QDateTime(QDate(2026, 12, 14), QTime(8, 0)).toSecsSinceEpoch()));
    EXPECT_EQ(files[1].endTime, static_cast<int32_t>(QDateTime(QDate(2026, 12, 14), QTime(8, 30)).toSecsSinceEpoch()));
    EXPECT_TRUE(QDir(m_root.filePath("manual")).isEmpty()) << "nothing in the manual-recording folder";
    EXPECT_TRUE(Search(locked, 1).empty());
}

TEST_F(TimeRecorderTest, AChannelLeavingThePlanIsClosedAndAFailedOneIsRetried)
{
    const int gate = AddDevice("Gate", "127.0.0.1", "admin");
    ASSERT_GT(gate, 0);
    TimeRecordPlan plan;
    plan.channels = {{gate, 0}, {gate, 1}};
    // With all of Monday planned, the schedule gives no reason to stop, so what ends here is due
    // to the new plan or the lost connection.
    plan.schedule.Add(0, 0, CBackupSchedule::kDaySeconds);  // all Monday
    m_recorder->SetPlan(plan);
    m_recorder->SetRunning(true);
    m_recorder->Evaluate();
    // Both channels must be recording first, or the smaller plan would have nothing to close.
    ASSERT_TRUE(testwait::SpinUntil([&] { return Recording(gate, 0) && Recording(gate, 1); }));

    // A new plan without channel 2: it closes; channel 1 goes on in the same file.
    TimeRecordPlan smaller;
    smaller.channels = {{gate, 0}};
    smaller.schedule.Add(0, 0, CBackupSchedule::kDaySeconds);
    m_recorder->SetPlan(smaller);
    m_recorder->Evaluate();
    // Exactly one file: if channel 1 were closed and reopened for the new plan, its file would be
    // indexed as well and the count would be 2.
    ASSERT_TRUE(testwait::SpinUntil([&] { return m_recorder->IsSettled() && m_recorder->IndexedFiles() == 1; }));
    EXPECT_TRUE(Recording(gate, 0));
    EXPECT_FALSE(Live().HasOpenSession(gate, 1));

    // The connection drops: the recording ends (its file indexed) and the channel records again
    // once the engine has the device back.
    ASSERT_TRUE(StreamFor());
    ASSERT_TRUE(m_simulator->DropDevice("dvr1"));
    // No Evaluate is called here, so the end of the recording must reach the recorder through what
    // the engine reports. The count goes on from the file of channel 2, hence 2.
    ASSERT_TRUE(testwait::SpinUntil([&] { return !Recording(gate, 0) && m_recorder->IndexedFiles() == 2; }, 60000));
    // The manual clock does not run by itself, so a wait before the next try passes only because
    // each step advances it by a second.
    EXPECT_TRUE(testwait::StepUntil(
        [&] {
            m_clock.Advance(1000);
            m_recorder->Evaluate();
        },
        [&] { return Recording(gate, 0); }, 120));
}

TEST_F(TimeRecorderTest, FilesEndAfterTheTimedLengthAndRecordingGoesOn)
{
    const int gate = AddDevice("Gate", "127.0.0.1", "admin");
    ASSERT_GT(gate, 0);
    TimeRecordPlan plan;
    plan.channels = {{gate, 0}};
    plan.schedule.Add(0, 0, CBackupSchedule::kDaySeconds);
    m_recorder->SetPlan(plan);
    m_recorder->SetRunning(true);
    m_recorder->Evaluate();
    ASSERT_TRUE(testwait::SpinUntil([&] { return Recording(gate, 0); }));
    // Reports plenty of free space whatever the machine's disk holds, so a full disk cannot end
    // the recording early.
    Live().SetDiskSpaceProbe([](const QString&, unsigned* freeMb) {
        *freeMb = 100000;
        return true;
    });
    ASSERT_TRUE(StreamFor());
    // The clock has not moved since SetUp, so this is also the moment the recording began,
    // 07:59:30.
    const int64_t started = m_clock.UtcSeconds();
    // TimePackInterval is 15 minutes: the first file ends at the recording watch's first pass
    // after that, and the channel records on into a new file.
    ASSERT_TRUE(testwait::StepUntil(
        [&] {
            // 15 minutes are 30 of these steps. On the way the clock passes 08:00, and that
            // half-hour mark must not end the file, since the plan goes on.
            m_clock.Advance(30000);
            m_recorder->Evaluate();
        },
        [&] { return m_recorder->IndexedFiles() > 0; }, 60));
    // The loop stops at the first indexed file, so a higher count would mean the recording was cut
    // more than once.
    ASSERT_EQ(m_recorder->IndexedFiles(), 1);
    EXPECT_TRUE(Recording(gate, 0));
    const std::vector<RECORD_FILE_INFO> files = Search(gate, 0);
    // The channel is already writing its second file, but that one is not listed until it ends.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].beginTime, started);
    EXPECT_GE(files[0].endTime - files[0].beginTime, 15 * 60);
    // One minute of slack, two clock steps, for the watch to notice: with a start at 07:59:30 the
    // file ends between 08:14:30 and 08:15:30.
    EXPECT_LE(files[0].endTime - files[0].beginTime, 16 * 60);
}

}  // namespace

#endif
