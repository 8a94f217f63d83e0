// The operator program run as a person runs it: its own process, started from a shell with the
// common umask 022, logging in by itself with an operator staged into a data folder of the
// test's; a devsim device in the test's process and the real backup program behind it.

#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "support/BackupProgramLog.h"
#include "support/PlayBackCheck.h"
#include "support/TestStore.h"
#include "support/TestWait.h"
#include "tools/devsim/core/CDeviceSimulator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = testwait::kLongWaitMs;

// The process ids whose parent is `parent` and whose name is `name`.
QList<pid_t> ChildrenNamed(qint64 parent, const QByteArray& name)
{
    QList<pid_t> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = static_cast<pid_t>(entry.toInt(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('(');
        const qsizetype close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (text.mid(open + 1, close - open - 1) == name && rest.size() > 1 && rest[1].toLongLong() == parent)
            found << pid;
    }
    return found;
}

// The third and fourth fields of /proc/PID/stat: state and parent.
QByteArray ProcessState(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return "gone";
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2).split(' ').mid(0, 2).join(' ');
}

class ProgramRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(!root.path().isEmpty() && secrets.isValid() && runtime.isValid());
        instance = QStringLiteral("orvane-run-test-%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(kWaitMs);
        }
        root.Close();
    }
    // Runs a program from a shell whose umask is 022, as a desktop entry or a terminal would.
    static QStringList UnderUmask022(const QString& file, const QStringList& arguments)
    {
        return QStringList{QStringLiteral("-c"), QStringLiteral("umask 022; exec \"$0\" \"$@\""), file} + arguments;
    }
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVANE_DATA_ROOT"), root.path());
        env.insert(QStringLiteral("ORVANE_INSTANCE_NAME"), instance);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    // The operator "tester" with a remembered login, through the staging tool.
    void StageOperator(const QStringList& deviceArguments = {})
    {
        const QString password = secrets.filePath(QStringLiteral("operator"));
        QFile file(password);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("run-test\n");
        file.close();
        QProcess stage;
        stage.setProcessChannelMode(QProcess::ForwardedChannels);
        stage.start(QStringLiteral("/bin/sh"),
                    UnderUmask022(QStringLiteral(STAGE_OPERATOR_PROGRAM),
                                  QStringList{QStringLiteral("--data-root"), root.path(), QStringLiteral("--operator"),
                                              QStringLiteral("tester"), QStringLiteral("--password-file"), password,
                                              QStringLiteral("--auto-login")} +
                                      deviceArguments));
        ASSERT_TRUE(stage.waitForFinished(kWaitMs));
        ASSERT_EQ(stage.exitCode(), 0);
    }
    void StartProgram(const QStringList& arguments)
    {
        program.setProcessEnvironment(Environment());
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral("/bin/sh"), UnderUmask022(QStringLiteral(ORVANE3_PROGRAM), arguments));
        ASSERT_TRUE(program.waitForStarted(kWaitMs));
    }
    bool WaitForOutput(const QByteArray& text) { return testwait::ReadUntil(program, text, output, kWaitMs); }
    // Entries below the data folder that group or others may use.
    QStringList OpenToOthers() const
    {
        QStringList open;
        QDirIterator it(root.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat st {};
            if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISLNK(st.st_mode) &&
                (st.st_mode & (S_IRWXG | S_IRWXO)))
                open << QStringLiteral("%1 %2").arg(path).arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
        }
        return open;
    }

    TestStore root;         // the data folder: User/, log/
    QTemporaryDir secrets;  // the staging tool's password files
    QTemporaryDir runtime;  // the session's runtime folder
    QString instance;
    QProcess program;
    QByteArray output;
};

TEST_F(ProgramRunTest, UnderUmask022EveryFileOfTheDataFolderIsClosedToOtherUsers)
{
    StageOperator();
    // What an older version left readable to everyone.
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("User/tester/old")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("log")));
    for (const char* name : {"User/tester/old/notes.txt", "log/ClienetLog_old.log", "User/Config.ini"}) {
        QFile file(root.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(file.fileName()).constData(), 0644), 0);
    }
    for (const char* name : {"User", "User/tester", "User/tester/old", "log"})
        ASSERT_EQ(::chmod(QFile::encodeName(root.filePath(QString::fromLatin1(name))).constData(), 0755), 0);

    StartProgram({QStringLiteral("--quit-when-shown")});
    ASSERT_TRUE(WaitForOutput("shown after")) << output.constData();
    ASSERT_TRUE(program.waitForFinished(kWaitMs));
    EXPECT_EQ(program.exitCode(), 0) << output.constData();

    // The run wrote its files: the login remembered, the operator's settings, the logs.
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("User/Config.ini"))));
    EXPECT_GE(QDir(root.filePath(QStringLiteral("log"))).entryList({QStringLiteral("*.log")}).size(), 2)
        << "the program's own log beside the old one";
    const QStringList open = OpenToOthers();
    EXPECT_TRUE(open.isEmpty()) << open.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ProgramRunTest, KillingTheProgramEndsItsBackupProgramWithItsRecordingsListed)
{
    devsim::CDeviceSimulator simulator;
    devsim::DeviceSpec spec;
    spec.name = "dvr-run";
    spec.host = "127.0.6.1";
    spec.channels = 4;
    spec.subWidth = 176;
    spec.subHeight = 144;
    spec.accounts.push_back({"admin", "run-device"});
    std::string error;
    ASSERT_TRUE(simulator.AddDevice(spec, error)) << error;
    const QString devicePassword = secrets.filePath(QStringLiteral("device"));
    {
        QFile file(devicePassword);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("run-device\n");
    }
    StageOperator({QStringLiteral("--device"),
                   QStringLiteral("name=Gate host=127.0.6.1 port=%1 family=korvanet channels=4 user=admin password-file=%2")
                       .arg(simulator.Port("dvr-run"))
                       .arg(devicePassword)});

    // A plan recording channel 2 all week, and timed recording on from the start.
    int gate = 0;
    {
        ASSERT_TRUE(root.Open(QStringLiteral("tester"), TestStore::KeyFrom::Installation));
        CDataManager* store = root.Store();
        store->LoadDevices();
        store->LoadBackupPlans();
        const CDataManager::DevicePtr device = store->GetDeviceByName("Gate");
        ASSERT_TRUE(device);
        gate = device->ID;
        store->GetBackupManager()->AddChannel(gate, 1, "Channel1", 2);
        for (int day = 0; day < 7; ++day)
            store->GetBackupPeriodManager()->AddWeek(day)->AddPeriod(0, 2, 0, 86400);
        EXPECT_EQ(store->GetBackupManager()->SaveFile(), 0);
        EXPECT_EQ(store->GetBackupPeriodManager()->SaveFile(), 0);
        CDataManager::Release();
    }
    const QString backup = root.filePath(QStringLiteral("backup"));
    {
        QSettings ini(root.filePath(QStringLiteral("User/tester/Config.ini")), QSettings::IniFormat);
        ini.setValue("Basic/StartRecordPlan", true);
        ini.setValue("Storage/BackupRecordPath", backup);
        ini.setValue("Storage/TimePackInterval", 15);
    }

    StartProgram({});
    const qint64 shell = program.processId();  // the shell's exec made it the program
    QList<pid_t> backupPrograms;
    ASSERT_TRUE(testwait::SpinUntil([&] { return !(backupPrograms = ChildrenNamed(shell, "Vaultry3")).isEmpty(); }, kWaitMs))
        << output.constData() << program.readAll().constData();
    const pid_t backupProgram = backupPrograms.first();
    auto recorded = [&] {
        for (const QFileInfo& f : QDir(backup).entryInfoList(QDir::Files))
            if (f.size() >= 150000)
                return true;
        return false;
    };
    ASSERT_TRUE(testwait::SpinUntil(recorded, kWaitMs)) << program.readAll().constData();

    ::kill(static_cast<pid_t>(shell), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(kWaitMs));
    // Gone, or a zombie its new parent has not reaped yet: either way it has ended.
    ASSERT_TRUE(testwait::SpinUntil([&] {
        const QByteArray state = ProcessState(backupProgram);
        return state == "gone" || state.startsWith('Z');
    }, kWaitMs)) << "the backup program runs on without its program: " << ProcessState(backupProgram).constData();
    const QString log = BackupProgramLog(root.path());
    EXPECT_TRUE(log.contains(QStringLiteral("ended without a quit; closing the recordings"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("backup program ended"))) << "it ended by itself, in order";

    // The file it was writing is complete and listed.
    const std::vector<RECORD_FILE_INFO> files =
        SearchLocalRecordings(root.filePath(QStringLiteral("User/StoryageInfo.db")), gate, 1, "127.0.6.1", 3, 0, INT32_MAX);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(QString::fromUtf8(files[0].filePath).startsWith(backup + QStringLiteral("/")));
    EXPECT_LT(files[0].beginTime, files[0].endTime);
}

TEST_F(ProgramRunTest, UnderUmask022RecordingsInAFolderChosenOutsideTheDataFolderFollowTheUmask)
{
    devsim::CDeviceSimulator simulator;
    devsim::DeviceSpec spec;
    spec.name = "dvr-shared";
    spec.host = "127.0.6.3";
    spec.channels = 4;
    spec.subWidth = 176;
    spec.subHeight = 144;
    spec.accounts.push_back({"admin", "shared-device"});
    std::string error;
    ASSERT_TRUE(simulator.AddDevice(spec, error)) << error;
    const QString devicePassword = secrets.filePath(QStringLiteral("device"));
    {
        QFile file(devicePassword);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("shared-device\n");
    }
    StageOperator({QStringLiteral("--device"),
                   QStringLiteral("name=Gate host=127.0.6.3 port=%1 family=korvanet channels=4 user=admin password-file=%2")
                       .arg(simulator.Port("dvr-shared"))
                       .arg(devicePassword)});
    {
        ASSERT_TRUE(root.Open(QStringLiteral("tester"), TestStore::KeyFrom::Installation));
        CDataManager* store = root.Store();
        store->LoadDevices();
        store->LoadBackupPlans();
        const CDataManager::DevicePtr device = store->GetDeviceByName("Gate");
        ASSERT_TRUE(device);
        store->GetBackupManager()->AddChannel(device->ID, 1, "Channel1", 2);
        for (int day = 0; day < 7; ++day)
            store->GetBackupPeriodManager()->AddWeek(day)->AddPeriod(0, 2, 0, 86400);
        EXPECT_EQ(store->GetBackupManager()->SaveFile(), 0);
        EXPECT_EQ(store->GetBackupPeriodManager()->SaveFile(), 0);
        CDataManager::Release();
        // Written here under the test's umask; the plan page would have written them private.
        for (const char* name : {"User/tester/backup.xml", "User/tester/backupPeriod.xml"})
            ASSERT_EQ(::chmod(QFile::encodeName(root.filePath(QString::fromLatin1(name))).constData(), 0600), 0);
    }
    // A shared evidence folder outside the data folder; the program makes its two new levels.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(outside.path()).constData(), 0755), 0);
    const QString shared = outside.filePath(QStringLiteral("evidence/timed"));
    {
        QSettings ini(root.filePath(QStringLiteral("User/tester/Config.ini")), QSettings::IniFormat);
        ini.setValue("Basic/StartRecordPlan", true);
        ini.setValue("Storage/BackupRecordPath", shared);
        ini.setValue("Storage/TimePackInterval", 15);
    }

    StartProgram({});
    const qint64 shell = program.processId();
    QList<pid_t> backupPrograms;
    ASSERT_TRUE(testwait::SpinUntil([&] { return !(backupPrograms = ChildrenNamed(shell, "Vaultry3")).isEmpty(); }, kWaitMs))
        << output.constData() << program.readAll().constData();
    QString recording;
    ASSERT_TRUE(testwait::SpinUntil([&] {
        for (const QFileInfo& f : QDir(shared).entryInfoList(QDir::Files))
            if (f.size() >= 20000)
                recording = f.filePath();
        return !recording.isEmpty();
    }, kWaitMs)) << BackupProgramLog(root.path()).toStdString();

    // Ended as the kill test ends it, so nothing writes on while the folders are looked at.
    ::kill(static_cast<pid_t>(shell), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(kWaitMs));
    ASSERT_TRUE(testwait::SpinUntil([&] {
        const QByteArray state = ProcessState(backupPrograms.first());
        return state == "gone" || state.startsWith('Z');
    }, kWaitMs));

    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    EXPECT_EQ(mode(recording), 0644u) << recording.toStdString();
    EXPECT_EQ(mode(outside.filePath(QStringLiteral("evidence"))), 0755u);
    EXPECT_EQ(mode(shared), 0755u);
    const QStringList open = OpenToOthers();
    EXPECT_TRUE(open.isEmpty()) << open.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
