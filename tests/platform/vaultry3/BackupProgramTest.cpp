// The backup program as the operator program runs it: a separate process started with the
// operator's name and "TimeRecord", reading the operator's files from the data folder and
// answering the control lines. A plan that covers the whole week makes it record a devsim
// channel at once; the files land in the backup folder, are listed by the storage index and play
// back in the play library.
#include "core/db/CStorageInfoThread.h"
#include "core/util/BackupCommand.h"
#include "tests/support/BackupProgramLog.h"
#include "tests/support/TestStore.h"
#include "tests/support/LocalEndpoint.h"
#include "tests/support/TestWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <utility>

#include <unistd.h>

#if defined(ORVANE_VAULTRY_E2E)
#include "engine/sdk/CSdkManager.h"
#include "tools/devsim/core/CDeviceSimulator.h"

#include "support/PlayBackCheck.h"
#endif

namespace {

constexpr int kWaitMs = testwait::kLongWaitMs;

// Sends one control line on a connection of its own and returns the answer line.
QByteArray Command(const QString& endpoint, const QByteArray& line)
{
    QLocalSocket socket;
    socket.connectToServer(endpoint);
    if (!socket.waitForConnected(5000))
        return "(no connection)";
    socket.write(line);
    socket.flush();
    QByteArray answer;
    QDeadlineTimer deadline(kWaitMs);
    while (!answer.endsWith('\n') && !deadline.hasExpired()) {
        socket.waitForReadyRead(100);
        answer += socket.readAll();
    }
    return answer;
}

using testwait::Listening;

class BackupProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_endpoint = BackupEndpoint(QStringLiteral("backup-program-test"), QCoreApplication::applicationPid());
        ASSERT_FALSE(m_endpoint.isEmpty());
    }
    void TearDown() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    // Writes the operator's files as the operator program would have.
    void Stage(const std::function<void(CDataManager&)>& fill)
    {
        ASSERT_TRUE(m_root.Open(QStringLiteral("tester"), TestStore::KeyFrom::Installation));
        CDataManager* store = m_root.Store();
        store->LoadDevices();
        store->LoadBackupPlans();
        fill(*store);
        EXPECT_EQ(store->SaveDeviceFile(), 0);
        EXPECT_EQ(store->GetBackupManager()->SaveFile(), 0);
        EXPECT_EQ(store->GetBackupPeriodManager()->SaveFile(), 0);
        m_root.Close();
        QSettings ini(m_root.filePath("User/tester/Config.ini"), QSettings::IniFormat);
        ini.setValue("Storage/BackupRecordPath", BackupFolder());
        ini.setValue("Storage/TimePackInterval", 15);
    }
    // With `keepErrorOutput`, its error output is kept for the test (as the operator program
    // keeps it) instead of going to the test's own.
    void StartProgram(const QString& timeRecord, bool keepErrorOutput = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORVANE_DATA_ROOT", m_root.path());
        env.insert("VAULTRY3_ENDPOINT", m_endpoint);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(keepErrorOutput ? QProcess::ForwardedOutputChannel : QProcess::ForwardedChannels);
        // As its operator program starts it, whatever this test's starter ignores.
        m_process.setChildProcessModifier([] {
            struct sigaction byDefault {};
            byDefault.sa_handler = SIG_DFL;
            for (int sig : {SIGTERM, SIGINT, SIGHUP})
                ::sigaction(sig, &byDefault, nullptr);
        });
        m_process.start(QStringLiteral(VAULTRY3_PROGRAM), {QStringLiteral("tester"), timeRecord});
        ASSERT_TRUE(m_process.waitForStarted(30000));
        ASSERT_TRUE(testwait::SpinUntil([this] { return Listening(m_endpoint); }, kWaitMs));
    }
    QString BackupFolder() const { return QDir(m_root.path()).absoluteFilePath("backup"); }
    QString IndexFile() const { return QDir(m_root.path()).absoluteFilePath("User/StoryageInfo.db"); }
    QString LogText() const { return BackupProgramLog(m_root.path()); }
    // Files in the backup folder, each at least `bytes` long.
    int FilesOfAtLeast(qint64 bytes) const
    {
        int n = 0;
        for (const QFileInfo& f : QDir(BackupFolder()).entryInfoList(QDir::Files))
            n += f.size() >= bytes;
        return n;
    }

    TestStore m_root;
    QString m_endpoint;  // the control socket
    QProcess m_process;
};

TEST_F(BackupProgramTest, WithoutAPlanItAnswersEveryLineAndEndsOnQuit)
{
    Stage([](CDataManager&) {});
    StartProgram("NoTimeRecord");
    EXPECT_EQ(Command(m_endpoint, "qprocess::start\n"), "qprocess::start\n");
    EXPECT_EQ(Command(m_endpoint, "qprocess::resum\n"), "qprocess::start\n");
    EXPECT_EQ(Command(m_endpoint, "qprocess::pause\n"), "qprocess::pause\n");
    EXPECT_EQ(Command(m_endpoint, "qprocess::quite\n"), "qprocess::quite\n");
    ASSERT_TRUE(m_process.waitForFinished(kWaitMs));
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);
    EXPECT_TRUE(LogText().contains("the plan holds 0 channels")) << LogText().toStdString();
}

TEST_F(BackupProgramTest, ATerminationSignalEndsItAsAQuitDoesAndItsLogSaysWhich)
{
    // An operator who never saved a storage plan: its files are not there.
    Stage([](CDataManager&) {});
    for (const char* plan : {"User/tester/backup.xml", "User/tester/backupPeriod.xml"})
        ASSERT_TRUE(QFile::remove(m_root.filePath(QString::fromLatin1(plan))));
    for (const auto& [sig, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}, std::pair{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(name);
        StartProgram("TimeRecord", true);
        ASSERT_EQ(::kill(static_cast<pid_t>(m_process.processId()), sig), 0);
        ASSERT_TRUE(m_process.waitForFinished(kWaitMs));
        // Its files closed and listed, it ends by the signal, so its starter knows which it was.
        EXPECT_EQ(m_process.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(m_process.exitCode(), sig);
        EXPECT_FALSE(QFileInfo::exists(m_endpoint)) << "its socket went with it";
        // Its error output holds its own lines only: nothing read from a file it did not open.
        const QString said = QString::fromLocal8Bit(m_process.readAllStandardError());
        EXPECT_TRUE(said.contains(QStringLiteral("Vaultry3: backup program ended by %1").arg(QString::fromLatin1(name))))
            << said.toStdString();
        for (const QString& line : said.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            EXPECT_TRUE(line.startsWith(QLatin1String(kBackupMessagePrefix))) << line.toStdString();
        const QString log = LogText();
        EXPECT_TRUE(log.contains(QStringLiteral("%1 received: closing the recordings").arg(QString::fromLatin1(name))))
            << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("backup program ended by %1").arg(QString::fromLatin1(name))))
            << log.toStdString();
    }
}

TEST_F(BackupProgramTest, AnUnknownOperatorLeavesNothingToDoButTheProgramAnswers)
{
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVANE_DATA_ROOT", m_root.path());
    env.insert("VAULTRY3_ENDPOINT", m_endpoint);
    m_process.setProcessEnvironment(env);
    m_process.start(QStringLiteral(VAULTRY3_PROGRAM), {QStringLiteral("../escape"), QStringLiteral("TimeRecord")});
    ASSERT_TRUE(m_process.waitForStarted(30000));
    ASSERT_TRUE(testwait::SpinUntil([this] { return Listening(m_endpoint); }, kWaitMs));
    EXPECT_EQ(Command(m_endpoint, "qprocess::start\n"), "qprocess::start\n");
    EXPECT_EQ(Command(m_endpoint, "qprocess::quite\n"), "qprocess::quite\n");
    ASSERT_TRUE(m_process.waitForFinished(kWaitMs));
    EXPECT_EQ(m_process.exitCode(), 0);
    EXPECT_TRUE(LogText().contains("is no operator name")) << LogText().toStdString();
}

TEST_F(BackupProgramTest, AnOwnerThatIsNotItsParentIsRefused)
{
    // The owner is the operator program that started it: naming any other live process (here
    // this test's own parent) must not hand it the control socket.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVANE_DATA_ROOT", m_root.path());
    env.insert("VAULTRY3_ENDPOINT", m_endpoint);
    env.insert("VAULTRY3_OWNER_PID", QString::number(::getppid()));
    m_process.setProcessEnvironment(env);
    m_process.start(QStringLiteral(VAULTRY3_PROGRAM), {QStringLiteral("tester"), QStringLiteral("NoTimeRecord")});
    ASSERT_TRUE(m_process.waitForFinished(kWaitMs));
    EXPECT_EQ(m_process.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(m_process.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("%1 is not this program's parent").arg(::getppid()))) << said.toStdString();
    EXPECT_FALSE(Listening(m_endpoint));
}

#if defined(ORVANE_VAULTRY_E2E)

// Counts the pictures the run tree's play library decodes from a file.
int DecodedFrames(const QString& path)
{
    const char* run = std::getenv("ORVANE_RUN_DIR");
    CSdkManager registry(QString::fromUtf8(run ? run : ORVANE_TEST_RUN_DIR) + "/bin");
    registry.LoadAll();
    return CountDecodedFrames(registry.GetPlaySdk(0), path);
}

TEST_F(BackupProgramTest, AWholeWeekPlanRecordsADevsimChannelWhichPlaysBackAndIsListed)
{
    devsim::CDeviceSimulator simulator;
    devsim::DeviceSpec spec;
    spec.name = "dvr1";
    spec.channels = 4;
    spec.subWidth = 176;
    spec.subHeight = 144;
    std::string error;
    ASSERT_TRUE(simulator.AddDevice(spec, error)) << error;

    int gate = 0;
    Stage([&](CDataManager& store) {
        gate = AddTestDevice(TestDevice("Gate", "127.0.0.1").Port(simulator.Port("dvr1")).Alarms(4).Password("admin"),
                             &store);
        store.GetBackupManager()->AddChannel(gate, 1, "Channel1", 2);
        store.GetBackupManager()->AddChannel(gate, 0, "Port0", 3);  // an alarm input has no video
        for (int day = 0; day < 7; ++day)
            store.GetBackupPeriodManager()->AddWeek(day)->AddPeriod(0, 2, 0, 86400);
    });
    ASSERT_GT(gate, 0);

    StartProgram("TimeRecord");
    const qint64 pid = m_process.processId();
    ASSERT_TRUE(testwait::SpinUntil([&] { return FilesOfAtLeast(150000) == 1; }, kWaitMs)) << LogText().toStdString();

    // Paused: the file ends and the index lists it.
    EXPECT_EQ(Command(m_endpoint, "qprocess::pause\n"), "qprocess::pause\n");
    auto listed = [&] { return SearchLocalRecordings(IndexFile(), gate, 1, "127.0.0.1", 3, 0, INT32_MAX); };
    ASSERT_TRUE(testwait::SpinUntil([&] { return listed().size() == 1; }, kWaitMs));

    // A restart keeps the process (the operator program watches it) and the paused state;
    // started again, it records into a second file.
    EXPECT_EQ(Command(m_endpoint, "qprocess::restart\n"), "qprocess::restart\n");
    ASSERT_TRUE(testwait::SpinUntil(
        [&] { return LogText().count("backup program started") == 2 && Listening(m_endpoint); }, kWaitMs));
    EXPECT_EQ(m_process.state(), QProcess::Running);
    EXPECT_EQ(m_process.processId(), pid);
    EXPECT_TRUE(LogText().contains("timed recording off")) << "it came back paused";
    EXPECT_EQ(Command(m_endpoint, "qprocess::start\n"), "qprocess::start\n");
    ASSERT_TRUE(testwait::SpinUntil([&] { return FilesOfAtLeast(150000) == 2; }, kWaitMs)) << LogText().toStdString();

    // Quit: the second file ends and is listed before the program ends.
    EXPECT_EQ(Command(m_endpoint, "qprocess::quite\n"), "qprocess::quite\n");
    ASSERT_TRUE(m_process.waitForFinished(kWaitMs));
    EXPECT_EQ(m_process.exitCode(), 0);
    const std::vector<RECORD_FILE_INFO> files = listed();
    ASSERT_EQ(files.size(), 2u);
    for (const RECORD_FILE_INFO& f : files) {
        const QString path = QString::fromUtf8(f.filePath);
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(path.startsWith(BackupFolder() + "/00_Gate_2_"));
        EXPECT_LT(f.beginTime, f.endTime);
        EXPECT_GE(DecodedFrames(path), 3) << "the play library plays it back";
    }

    const QString log = LogText();
    EXPECT_TRUE(log.contains("channel 1 of Gate is an alarm input")) << log.toStdString();
    EXPECT_TRUE(log.contains("recording channel 2 of Gate")) << log.toStdString();
}

#endif

}  // namespace
