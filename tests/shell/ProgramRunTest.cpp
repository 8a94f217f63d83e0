// The operator program run as a person runs it: its own process, started from a shell with the
// common umask 022, logging in by itself with an operator staged into a data folder of the
// test's; devsim devices in the test's process and the real backup program behind it. However
// it is ended (its close button, a termination signal to it or to its whole session, its window
// destroyed by another program, its display lost), it ends in order.

#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "support/BackupProgramLog.h"
#include "support/DevsimProcess.h"
#include "support/PlayBackCheck.h"
#include "support/SimulatedDvr.h"
#include "support/StoppedProcess.h"
#include "support/TestStore.h"
#include "support/TestWait.h"
#include "support/UnreadBytes.h"
#include "support/VirtualDisplay.h"
#include "tools/devsim/core/CDeviceSimulator.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = testwait::kProgramWaitMs;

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
        ASSERT_TRUE(!root.path().isEmpty() && secrets.isValid() && runtime.isValid() && state.isValid());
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
        env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    // The program on a display of the test's own, through Qt's X11 platform.
    QProcessEnvironment OnDisplay(const VirtualDisplay& display) const
    {
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("DISPLAY"), display.Name());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("XAUTHORITY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // What the sanitizer build must overlook in the libraries Qt's xcb platform brings, and
        // only there, as the test programs overlook libx265's leaks: libxkbcommon-x11 hands strndup
        // a string that is not terminated within its buffer (fine by strndup's bound, not by
        // strict string checks), and libdbus keeps a buffer to the end. Everything else stays
        // checked.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        if (!asan.isEmpty())
            env.insert(QStringLiteral("ASAN_OPTIONS"), asan + QStringLiteral(":strict_string_checks=0"));
        const QString suppressions = secrets.filePath(QStringLiteral("leaks.supp"));
        QFile file(suppressions);
        if (file.open(QIODevice::WriteOnly))
            file.write("leak:libdbus-1.so\n");
        const QString lsan = env.value(QStringLiteral("LSAN_OPTIONS"));
        env.insert(QStringLiteral("LSAN_OPTIONS"),
                   (lsan.isEmpty() ? QString() : lsan + QLatin1Char(':')) + QStringLiteral("suppressions=") + suppressions);
        return env;
    }
    // The crash handler's report, were the program to crash.
    QString CrashReport() const { return state.filePath(QStringLiteral("Orvane3/Test.dmp")); }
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
    void StartProgram(const QStringList& arguments, const QProcessEnvironment& env)
    {
        StartProcess(program, arguments, env);
    }
    // A start of the program as a person's: in a process group of its own, as a terminal's job or
    // a desktop session's program is, so a signal can reach it together with its backup program.
    void StartProcess(QProcess& process, const QStringList& arguments, const QProcessEnvironment& env)
    {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setChildProcessModifier([] {
            ::setpgid(0, 0);
            // As a terminal or a session starts it, whatever this test's starter ignores.
            struct sigaction byDefault {};
            byDefault.sa_handler = SIG_DFL;
            for (int sig : {SIGTERM, SIGINT, SIGHUP})
                ::sigaction(sig, &byDefault, nullptr);
        });
        process.start(QStringLiteral("/bin/sh"), UnderUmask022(programFile, arguments));
        ASSERT_TRUE(process.waitForStarted(kWaitMs));
    }
    void StartProgram(const QStringList& arguments) { StartProgram(arguments, Environment()); }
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

    // A devsim DVR of 4 channels in the test's process, the operator (remembered login) with it as
    // Gate, its id in `gate`, and a plan recording its channel 2 all week.
    void StagePlannedDvr(devsim::CDeviceSimulator& devices, const char* name, const char* host, const char* password,
                         const QStringList& options)
    {
        ASSERT_TRUE(AddSimulatedDvr(devices, name, host, 4, {"admin", password}, SubStreamSize{176, 144}));
        const QString devicePassword = secrets.filePath(QStringLiteral("device"));
        {
            QFile file(devicePassword);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(password) + '\n');
        }
        StageOperator(options +
                      QStringList{QStringLiteral("--device"),
                                  QStringLiteral("name=Gate host=%1 port=%2 family=korvanet channels=4 user=admin password-file=%3")
                                      .arg(QString::fromLatin1(host))
                                      .arg(devices.Port(name))
                                      .arg(devicePassword)});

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
    // That DVR and operator with the window layout kept, and timed recording on from the start;
    // with a camera, besides, an RTSP camera "Door" of the same account.
    void StageTimedRecording(bool withCamera = false)
    {
        simulator = std::make_unique<devsim::CDeviceSimulator>();
        QStringList options{QStringLiteral("--recover-preview")};
        if (withCamera) {
            devsim::DeviceSpec camera;
            camera.name = "ipc-run";
            camera.family = "rtsp";
            camera.kind = devsim::DeviceKind::Ipc;
            camera.host = "127.0.6.2";
            camera.channels = 1;
            camera.accounts.push_back({"admin", "run-device"});
            std::string error;
            ASSERT_TRUE(simulator->AddDevice(camera, error)) << error;
            // The DVR's password file, which StagePlannedDvr writes before the staging reads it.
            options << QStringLiteral("--device")
                    << QStringLiteral("name=Door host=127.0.6.2 port=%1 family=rtsp channels=1 user=admin password-file=%2")
                           .arg(simulator->Port("ipc-run"))
                           .arg(secrets.filePath(QStringLiteral("device")));
        }
        ASSERT_NO_FATAL_FAILURE(StagePlannedDvr(*simulator, "dvr-run", "127.0.6.1", "run-device", options));

        QSettings ini(root.filePath(QStringLiteral("User/tester/Config.ini")), QSettings::IniFormat);
        ini.setValue("Basic/StartRecordPlan", true);
        ini.setValue("Storage/BackupRecordPath", BackupFolder());
        ini.setValue("Storage/TimePackInterval", 15);
    }
    // A layout with the DVR's first channel and the camera live in two windows, written in a form
    // of the test's own (a comment the program never writes), so a layout the program saved at
    // its end is told from the one it started with.
    void StageLiveLayout()
    {
        ASSERT_TRUE(root.Open(QStringLiteral("tester"), TestStore::KeyFrom::Installation));
        root.Store()->LoadDevices();
        const CDataManager::DevicePtr camera = root.Store()->GetDeviceByName("Door");
        ASSERT_TRUE(camera);
        door = static_cast<int>(camera->ID);
        CDataManager::Release();
        QFile file(PreviewFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QString window = QStringLiteral(
            "    <Wnd WndNo=\"%1\" RealPlayType=\"1\" DevID=\"%2\" ChannelNo=\"0\" PlayStatus=\"1\" ShowType=\"0\" "
            "supportSVAC=\"0\" ROI=\"0\" DECPW=\"\"/>\n");
        file.write((QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n%1\n<preview>\n"
                                   "  <monitor ScreenNumber=\"4\" bProj=\"0\" ProjName=\"\">\n")
                        .arg(QLatin1String(kStagedMark)) +
                    window.arg(0).arg(gate) + window.arg(1).arg(door) + QStringLiteral("  </monitor>\n</preview>\n"))
                       .toUtf8());
    }
    static constexpr const char* kStagedMark = "<!-- staged by the test -->";
    // Until the DVR serves the program's live window and the backup program's recording, and the
    // camera the program's other window.
    void WaitForLiveVideo()
    {
        ASSERT_TRUE(testwait::SpinUntil([&] {
            return simulator->Device("dvr-run")->OpenStreams().load() >= 2 &&
                   simulator->Device("ipc-run")->OpenStreams().load() >= 1;
        }, kWaitMs)) << "streams open: DVR " << simulator->Device("dvr-run")->OpenStreams().load() << ", camera "
                     << simulator->Device("ipc-run")->OpenStreams().load() << "\n"
                     << ProgramLog().toStdString();
    }
    QString BackupFolder() const { return root.filePath(QStringLiteral("backup")); }
    // The program's backup program, once it has started up; its process id.
    void WaitForBackupProgram(pid_t* backupProgram)
    {
        const qint64 shell = program.processId();  // the shell's exec made it the program
        QList<pid_t> found;
        ASSERT_TRUE(testwait::SpinUntil([&] { return !(found = ChildrenNamed(shell, "Vaultry3")).isEmpty(); }, kWaitMs))
            << output.constData() << program.readAll().constData();
        *backupProgram = found.first();
        ASSERT_TRUE(testwait::SpinUntil(
            [&] { return BackupProgramLog(root.path()).contains(QStringLiteral("backup program started")); }, kWaitMs));
    }
    // Until the backup program has written a good part of a recording.
    void WaitForRecording()
    {
        auto recorded = [&] {
            for (const QFileInfo& f : QDir(BackupFolder()).entryInfoList(QDir::Files))
                if (f.size() >= 150000)
                    return true;
            return false;
        };
        ASSERT_TRUE(testwait::SpinUntil(recorded, kWaitMs)) << program.readAll().constData();
    }
    // The timed recordings the local record search lists.
    std::vector<RECORD_FILE_INFO> Listed() const
    {
        return SearchLocalRecordings(root.filePath(QStringLiteral("User/StoryageInfo.db")), gate, 1, "127.0.6.1", 3, 0,
                                     INT32_MAX);
    }
    // What the operator program wrote to its log.
    QString ProgramLog() const
    {
        QString text;
        for (const QFileInfo& f : QDir(root.filePath(QStringLiteral("log"))).entryInfoList({QStringLiteral("ClienetLog*.log")}, QDir::Files)) {
            QFile file(f.filePath());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
    QString PreviewFile() const { return root.filePath(QStringLiteral("User/tester/preview.xml")); }
    // Sockets the program or its backup program left: the single-instance server's and the
    // backup program's control socket.
    QStringList SocketsLeft() const
    {
        QStringList left;
        const QString instanceSocket = QDir::tempPath() + QLatin1Char('/') + instance;
        if (QFileInfo::exists(instanceSocket))
            left << instanceSocket;
        QDirIterator it(runtime.path(), QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat st {};
            if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode))
                left << path;
        }
        return left;
    }
    // The program ended by itself with 0: what a close, not a kill, leaves.
    void ExpectEndedInOrder()
    {
        ASSERT_TRUE(program.waitForFinished(kWaitMs)) << "the program runs on";
        output += program.readAll();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.constData();
        EXPECT_EQ(program.exitCode(), 0) << output.constData();
        EXPECT_TRUE(QFileInfo(PreviewFile()).size() > 0) << "the window layout was saved";
        const QString log = BackupProgramLog(root.path());
        EXPECT_TRUE(log.contains(QStringLiteral("backup program ended"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("ended without a quit"))) << "it was stopped, not left behind";
        EXPECT_EQ(SocketsLeft(), QStringList());
        EXPECT_FALSE(QFileInfo::exists(CrashReport())) << "a crash report was written";
    }

    // An installation of the test's own, for a test to damage its files: the built run tree's
    // program folder and resources hard-linked (the program finds what stands beside it through
    // its own file, which a symbolic link would lead back to the shared tree), its language
    // files copied. The program is started from there from now on.
    void UseOwnInstallation()
    {
        ASSERT_TRUE(installation.isValid());
        const QDir run(qEnvironmentVariable("ORVANE_RUN_DIR"));
        for (const char* folder : {"bin", "Resources"}) {
            QDirIterator it(run.filePath(QString::fromLatin1(folder)), QDir::Files | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString from = it.next();
                const QString to = installation.filePath(run.relativeFilePath(from));
                ASSERT_TRUE(QDir().mkpath(QFileInfo(to).path()));
                ASSERT_TRUE(::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ||
                            QFile::copy(from, to))
                    << to.toStdString();
            }
        }
        ASSERT_TRUE(QDir().mkpath(installation.filePath(QStringLiteral("Language"))));
        for (const QFileInfo& file : QDir(run.filePath(QStringLiteral("Language"))).entryInfoList(QDir::Files))
            ASSERT_TRUE(QFile::copy(file.filePath(), installation.filePath(QStringLiteral("Language/") + file.fileName())));
        programFile = installation.filePath(QStringLiteral("bin/") + QFileInfo(QStringLiteral(ORVANE3_PROGRAM)).fileName());
        ASSERT_TRUE(QFileInfo(programFile).isExecutable()) << programFile.toStdString();
    }
    TestStore root;         // the data folder: User/, log/
    QTemporaryDir secrets;  // the staging tool's password files
    QTemporaryDir runtime;  // the session's runtime folder
    QTemporaryDir state;    // the session's state folder: crash reports
    QTemporaryDir installation;
    QString programFile = QStringLiteral(ORVANE3_PROGRAM);
    QString instance;
    QProcess program;
    QByteArray output;
    std::unique_ptr<devsim::CDeviceSimulator> simulator;
    int gate = 0;  // the staged device's id
    int door = 0;  // the staged camera's id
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
    ASSERT_NO_FATAL_FAILURE(StageTimedRecording());
    StartProgram({});
    const qint64 shell = program.processId();
    pid_t backupProgram = 0;
    ASSERT_NO_FATAL_FAILURE(WaitForBackupProgram(&backupProgram));
    ASSERT_NO_FATAL_FAILURE(WaitForRecording());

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
    const std::vector<RECORD_FILE_INFO> files = Listed();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(QString::fromUtf8(files[0].filePath).startsWith(BackupFolder() + QStringLiteral("/")));
    EXPECT_LT(files[0].beginTime, files[0].endTime);
}

// How the program is ended, as people and the system end it.
enum class EndBy {
    CloseButton,      // the operator clicks the title bar's close button
    Signal,           // a signal to the program
    SignalToSession,  // a signal to its process group: the program and its backup program
    WindowDestroyed,  // another program destroys its main window
    DisplayLost,      // the X server ends under it (a session's end before or without a signal)
};

struct EndCase {
    const char* name;
    EndBy by;
    int signal;
    int exitCode;         // what it ends with: 0, or the display plugin's 1 (never a signal)
    const char* logLine;  // what its log says of the end; empty for the close button
};

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgramEndTest : public ProgramRunTest, public ::testing::WithParamInterface<EndCase> {
protected:
    // The close button stands at the title bar's right end (the title bar spans the frameless
    // window's top): 13 pixels in from the right edge and 8 down is its middle.
    void ClickCloseButton(VirtualDisplay& display, uint32_t window)
    {
        const int width = display.WidthOf(window);
        ASSERT_GT(width, 13);
        ASSERT_TRUE(display.Click(window, width - 13, 8));
    }
};

// With a DVR and an RTSP camera live in two windows and the backup program recording, every end
// is the close button's: the layout saved as it was at the end, the backup program asked to end
// and waited for with its recording indexed, no crash report, no socket left, and an exit status
// that is not a signal's.
TEST_P(ProgramEndTest, EndsInOrderWithTheLayoutSavedAndTheRecordingListed)
{
    const EndCase& c = GetParam();
    VirtualDisplay display;
    const QString error = display.Start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_NO_FATAL_FAILURE(StageTimedRecording(true));
    ASSERT_NO_FATAL_FAILURE(StageLiveLayout());
    StartProgram({}, OnDisplay(display));
    pid_t backupProgram = 0;
    ASSERT_NO_FATAL_FAILURE(WaitForBackupProgram(&backupProgram));
    uint32_t window = 0;
    ASSERT_TRUE(testwait::SpinUntil([&] { return (window = display.ShownWindowOf(program.processId())) != 0; }, kWaitMs))
        << program.readAll().constData();
    ASSERT_NO_FATAL_FAILURE(WaitForLiveVideo());
    ASSERT_NO_FATAL_FAILURE(WaitForRecording());

    const pid_t pid = static_cast<pid_t>(program.processId());
    QElapsedTimer ending;
    ending.start();
    switch (c.by) {
    case EndBy::CloseButton:
        ASSERT_NO_FATAL_FAILURE(ClickCloseButton(display, window));
        break;
    case EndBy::Signal:
        ASSERT_EQ(::kill(pid, c.signal), 0);
        break;
    case EndBy::SignalToSession:
        ASSERT_EQ(::kill(-pid, c.signal), 0);
        break;
    case EndBy::WindowDestroyed:
        ASSERT_TRUE(display.DestroyWindow(window));
        break;
    case EndBy::DisplayLost:
        display.Kill();
        break;
    }
    ASSERT_TRUE(program.waitForFinished(kWaitMs)) << "the program runs on";
    RecordProperty("end_ms", static_cast<int>(ending.elapsed()));
    output += program.readAll();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(program.exitCode(), c.exitCode) << output.constData();
    EXPECT_FALSE(QFile::exists(CrashReport())) << output.constData();
    const QString log = ProgramLog();
    EXPECT_TRUE(log.contains(QString::fromLatin1(c.logLine))) << log.toStdString();

    // The layout as it was at the end, written anew.
    QFile layout(PreviewFile());
    ASSERT_TRUE(layout.open(QIODevice::ReadOnly));
    const QByteArray saved = layout.readAll();
    EXPECT_FALSE(saved.contains(kStagedMark)) << "the layout was not saved at the end";
    EXPECT_TRUE(saved.contains(QStringLiteral("DevID=\"%1\"").arg(gate).toUtf8())) << saved.constData();
    EXPECT_TRUE(saved.contains(QStringLiteral("DevID=\"%1\"").arg(door).toUtf8())) << saved.constData();

    // The backup program was asked to end, and the program waited for it.
    const QString backupLog = BackupProgramLog(root.path());
    EXPECT_TRUE(backupLog.contains(QStringLiteral("backup program ended"))) << backupLog.toStdString();
    EXPECT_FALSE(backupLog.contains(QStringLiteral("ended without a quit"))) << "it was stopped, not left behind";
    EXPECT_EQ(ProcessState(backupProgram), "gone") << "the program waited for its backup program";
    EXPECT_EQ(SocketsLeft(), QStringList());

    // The file being written is complete and listed, for local playback to find.
    const std::vector<RECORD_FILE_INFO> files = Listed();
    ASSERT_EQ(files.size(), 1u) << backupLog.toStdString();
    EXPECT_TRUE(QString::fromUtf8(files[0].filePath).startsWith(BackupFolder() + QStringLiteral("/")));
    EXPECT_LT(files[0].beginTime, files[0].endTime);
}

// kill and service managers send SIGTERM to the program; Ctrl+C sends SIGINT to the terminal's
// job, a lost terminal SIGHUP; a desktop logout sends SIGTERM to every process of the session,
// and many desktops end the X server then, before or without a signal.
INSTANTIATE_TEST_SUITE_P(
    Ends, ProgramEndTest,
    ::testing::Values(EndCase{"CloseButton", EndBy::CloseButton, 0, 0, ""},
                      EndCase{"SigtermToTheProgram", EndBy::Signal, SIGTERM, 0, "ending on SIGTERM"},
                      EndCase{"SigintToItsSession", EndBy::SignalToSession, SIGINT, 0, "ending on SIGINT"},
                      EndCase{"SighupToTheProgram", EndBy::Signal, SIGHUP, 0, "ending on SIGHUP"},
                      EndCase{"SigtermToItsSession", EndBy::SignalToSession, SIGTERM, 0, "ending on SIGTERM"},
                      EndCase{"MainWindowDestroyed", EndBy::WindowDestroyed, 0, 0,
                              "another program destroyed the main window"},
                      EndCase{"DisplayLost", EndBy::DisplayLost, 0, 1, "the display was lost"}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(ProgramRunTest, SigtermToTheBackupProgramListsItsRecordingAndTheProgramSaysItEnded)
{
    ASSERT_NO_FATAL_FAILURE(StageTimedRecording());
    StartProgram({});
    pid_t backupProgram = 0;
    ASSERT_NO_FATAL_FAILURE(WaitForBackupProgram(&backupProgram));
    ASSERT_NO_FATAL_FAILURE(WaitForRecording());

    ASSERT_EQ(::kill(backupProgram, SIGTERM), 0);
    // Its program reaps it.
    ASSERT_TRUE(testwait::SpinUntil([&] { return ProcessState(backupProgram) == "gone"; }, kWaitMs))
        << ProcessState(backupProgram).constData();
    const QString log = BackupProgramLog(root.path());
    EXPECT_TRUE(log.contains(QStringLiteral("SIGTERM received: closing the recordings"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("backup program ended by SIGTERM"))) << log.toStdString();
    const std::vector<RECORD_FILE_INFO> files = Listed();
    ASSERT_EQ(files.size(), 1u) << log.toStdString();
    EXPECT_LT(files[0].beginTime, files[0].endTime);
    // Its control socket went with it; the program's own is still there.
    EXPECT_EQ(SocketsLeft(), QStringList{QDir::tempPath() + QLatin1Char('/') + instance});

    // The program tells why (its log; the warning on screen says the same).
    ASSERT_TRUE(testwait::SpinUntil([&] {
        const QString said = ProgramLog();
        return said.contains(QStringLiteral("the backup program stopped unexpectedly")) &&
               said.contains(QStringLiteral("backup program ended by SIGTERM"));
    }, kWaitMs)) << ProgramLog().toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);

    // Ended while that warning is open, the program still ends in order.
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(kWaitMs)) << "the program runs on";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(QFileInfo(PreviewFile()).size() > 0) << "the window layout was saved";
    EXPECT_EQ(SocketsLeft(), QStringList());
}

TEST_F(ProgramRunTest, ASignalBeforeTheMainWindowEndsTheLoginWithNothingLeft)
{
    // No remembered login: the login dialog waits for the operator.
    StageOperator();
    QSettings(root.filePath(QStringLiteral("User/Config.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("Login/AutoLogin"), false);
    StartProgram({});
    // The single-instance server listens once the application object stands, before the login.
    const QString instanceSocket = QDir::tempPath() + QLatin1Char('/') + instance;
    ASSERT_TRUE(testwait::SpinUntil([&] { return QFileInfo::exists(instanceSocket); }, kWaitMs)) << program.readAll().constData();

    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(kWaitMs)) << "the login dialog waits on";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(SocketsLeft(), QStringList());
    EXPECT_TRUE(ChildrenNamed(program.processId(), "Vaultry3").isEmpty());
    EXPECT_FALSE(BackupProgramLog(root.path()).contains(QStringLiteral("backup program started"))) << "no main window was built";
}

TEST_F(ProgramRunTest, UnderUmask022RecordingsInAFolderChosenOutsideTheDataFolderFollowTheUmask)
{
    devsim::CDeviceSimulator simulator;
    ASSERT_NO_FATAL_FAILURE(StagePlannedDvr(simulator, "dvr-shared", "127.0.6.3", "shared-device", {}));
    // Written here under the test's umask; the plan page would have written them private.
    for (const char* name : {"User/tester/backup.xml", "User/tester/backupPeriod.xml"})
        ASSERT_EQ(::chmod(QFile::encodeName(root.filePath(QString::fromLatin1(name))).constData(), 0600), 0);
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

TEST_F(ProgramRunTest, ADamagedLanguageFileAtAnAutomaticLoginIsToldBesideTheStationItLetsRun)
{
    // After a power cut at an unattended site: the planned recording and a live window due to
    // come back, and the language file cut inside a line by an update the cut interrupted.
    VirtualDisplay display;
    const QString error = display.Start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_NO_FATAL_FAILURE(StageTimedRecording());
    {
        QFile layout(PreviewFile());
        ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
        layout.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preview><monitor ScreenNumber=\"4\" bProj=\"0\" "
                                    "ProjName=\"\"><Wnd WndNo=\"0\" RealPlayType=\"2\" DevID=\"%1\" ChannelNo=\"0\" "
                                    "PlayStatus=\"1\"/></monitor></preview>\n")
                         .arg(gate)
                         .toUtf8());
    }
    ASSERT_NO_FATAL_FAILURE(UseOwnInstallation());
    const QString language = QFileInfo(installation.filePath(QStringLiteral("Language/English.ini"))).canonicalFilePath();
    {
        QFile file(language);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray text = file.readAll();
        ASSERT_TRUE(file.resize(text.indexOf('=', text.size() / 2) - 3));
    }

    StartProgram({}, OnDisplay(display));
    const qint64 pid = program.processId();
    // The station runs: its backup program records, and the program's own live window has its
    // device session beside the backup program's.
    pid_t backupProgram = 0;
    ASSERT_NO_FATAL_FAILURE(WaitForBackupProgram(&backupProgram));
    ASSERT_NO_FATAL_FAILURE(WaitForRecording());
    const std::shared_ptr<devsim::CSimDevice> dvr = simulator->Device("dvr-run");
    ASSERT_TRUE(testwait::SpinUntil([&] { return dvr->SessionCount() >= 2; }, kWaitMs)) << dvr->SessionCount();
    // The message is there all the while, beside the main window, to be read.
    const QString title = QStringLiteral("Files that could not be used");
    QStringList shown;
    ASSERT_TRUE(testwait::SpinUntil([&] { return (shown = display.ShownWindowTitlesOf(pid)).contains(title); }, kWaitMs))
        << shown.join(QStringLiteral(", ")).toStdString();
    EXPECT_GE(shown.size(), 2) << "the main window beside it: " << shown.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(ProgramLog().contains(QStringLiteral("file %1 is damaged").arg(language))) << ProgramLog().toStdString();

    // Ended while it waits to be read, the program ends in order without anyone's OK.
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
    ASSERT_NO_FATAL_FAILURE(ExpectEndedInOrder());
    EXPECT_EQ(Listed().size(), 1u) << BackupProgramLog(root.path()).toStdString();
}

// The operator's korvanet camera "Cam" served by a devsim of its own process (for the test to
// stop as a device that hangs), live in the first window at the start.
class HungDeviceEndTest : public ProgramRunTest {
protected:
    void StageHangingCamera()
    {
        std::string error;
        ASSERT_TRUE(devsim.Start({"--device", "name=cam family=korvanet kind=dvr host=127.0.6.5 port=0 channels=1 "
                                              "user=admin:cam-device presets=8 sub=176x144"},
                                 error))
            << error;
        const DevsimProcess::Device where = devsim.Find("cam");
        const QString devicePassword = secrets.filePath(QStringLiteral("device"));
        {
            QFile file(devicePassword);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("cam-device\n");
        }
        ASSERT_NO_FATAL_FAILURE(StageOperator(
            {QStringLiteral("--recover-preview"), QStringLiteral("--device"),
             QStringLiteral("name=Cam host=%1 port=%2 family=korvanet channels=1 user=admin password-file=%3")
                 .arg(QString::fromStdString(where.host))
                 .arg(where.port)
                 .arg(devicePassword)}));
        ASSERT_TRUE(root.Open(QStringLiteral("tester"), TestStore::KeyFrom::Installation));
        root.Store()->LoadDevices();
        const CDataManager::DevicePtr camera = root.Store()->GetDeviceByName("Cam");
        ASSERT_TRUE(camera);
        const int id = static_cast<int>(camera->ID);
        CDataManager::Release();
        QFile file(PreviewFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preview>\n"
                                  "  <monitor ScreenNumber=\"4\" bProj=\"0\" ProjName=\"\">\n"
                                  "    <Wnd WndNo=\"0\" RealPlayType=\"1\" DevID=\"%1\" ChannelNo=\"0\" PlayStatus=\"1\" "
                                  "ShowType=\"0\" supportSVAC=\"0\" ROI=\"0\" DECPW=\"\"/>\n"
                                  "  </monitor>\n</preview>\n")
                       .arg(id)
                       .toUtf8());
    }
    // A number of devsim's status line for the camera ("streams", "ptz").
    int CameraStatus(const char* field)
    {
        const std::string line = devsim.Execute("status cam");
        const std::string key = std::string(" ") + field + "=";
        const size_t at = line.find(key);
        return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + key.size());
    }
    // Bytes that reached the camera's connections and that it has not read: what was sent to it
    // while it hangs.
    long UnreadByCamera()
    {
        const DevsimProcess::Device where = devsim.Find("cam");
        return testwait::UnreadAt(where.host, where.port);
    }
    DevsimProcess devsim;
};

// An operator set a preset on a camera that had just hung, closed the dialog and the program, and
// started it again a moment later. The camera's link may take minutes to give up (ten here), and
// the program's end no longer waits for that: the preset call is given up and the end is
// prompt; the start meanwhile waits for that end and comes up, instead of handing over to the
// window that went (exit 123, nothing shown). Nothing of the given-up call is used afterwards: the
// end is in order, also for the sanitizer build's checks.
TEST_F(HungDeviceEndTest, AnEndWithACameraHungInAPresetCallIsPromptAndAStartMeanwhileComesUp)
{
    VirtualDisplay display;
    const QString error = display.Start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_NO_FATAL_FAILURE(StageHangingCamera());
    QProcessEnvironment env = OnDisplay(display);
    env.insert(QStringLiteral("KORVANET_LINK_TIMEOUT_MS"), QStringLiteral("600000"));
    StartProgram({}, env);
    const qint64 pid = program.processId();
    uint32_t window = 0;
    ASSERT_TRUE(testwait::SpinUntil([&] { return (window = display.ShownWindowOf(pid)) != 0; }, kWaitMs))
        << program.readAll().constData();
    ASSERT_TRUE(testwait::SpinUntil([&] { return CameraStatus("streams") >= 1; }, kWaitMs)) << "the camera is not live";

    // The settings button of the PTZ section, which the main window shows below the device list
    // for the live window that is active (the first).
    ASSERT_TRUE(display.Click(window, 219, 581));
    uint32_t dialog = 0;
    const QString dialogTitle = QStringLiteral("PTZ settings");
    ASSERT_TRUE(testwait::SpinUntil([&] { return (dialog = display.ShownWindowTitled(pid, dialogTitle)) != 0; }, kWaitMs))
        << display.ShownWindowTitlesOf(pid).join(QStringLiteral(", ")).toStdString();

    // The camera hangs; the preset (number 1) is added, and its request reaches it: a frame
    // header of 16 bytes and the PTZ request's 24 (the link's heartbeat, which may come too, is a
    // header alone, a quarter of the limit apart).
    ASSERT_TRUE(devsim.Signal(SIGSTOP)) << "devsim did not stop";
    const long unread = UnreadByCamera();
    ASSERT_GE(unread, 0);
    ASSERT_TRUE(display.Click(dialog, 102, 220));  // "Add" of the preset section
    ASSERT_TRUE(testwait::SpinUntil([&] { return UnreadByCamera() >= unread + 16 + 24; }, kWaitMs))
        << "the preset's request did not reach the camera";

    // The page says, a few seconds on, that the camera did not answer in time; the operator
    // presses the message's OK (at its bottom right), then closes the dialog (its title bar's
    // close button) and the main window.
    const QString promptTitle = QStringLiteral("Prompt");
    uint32_t said = 0;
    ASSERT_TRUE(testwait::SpinUntil([&] { return (said = display.ShownWindowTitled(pid, promptTitle)) != 0; }, kWaitMs))
        << display.ShownWindowTitlesOf(pid).join(QStringLiteral(", ")).toStdString();
    ASSERT_TRUE(display.Click(said, display.WidthOf(said) - 50, display.HeightOf(said) - 23));
    ASSERT_TRUE(testwait::SpinUntil([&] { return display.ShownWindowTitled(pid, promptTitle) == 0; }, kWaitMs));
    ASSERT_TRUE(display.Click(dialog, display.WidthOf(dialog) - 13, 11));
    ASSERT_TRUE(testwait::SpinUntil([&] { return display.ShownWindowTitled(pid, dialogTitle) == 0; }, kWaitMs));
    const int width = display.WidthOf(window);
    ASSERT_GT(width, 13);
    QElapsedTimer ending;
    ending.start();
    ASSERT_TRUE(display.Click(window, width - 13, 8));
    ASSERT_TRUE(testwait::SpinUntil([&] { return display.ShownWindowOf(pid) == 0; }, kWaitMs)) << "the window stays";

    // Started again at once, while the first still ends.
    QProcess again;
    StartProcess(again, {}, env);
    const bool ended = program.waitForFinished(std::max(1, kWaitMs - static_cast<int>(ending.elapsed())));
    RecordProperty("end_ms", static_cast<int>(ending.elapsed()));
    ASSERT_TRUE(ended) << "the end waited for the hung camera's preset call\n" << ProgramLog().toStdString();
    output += program.readAll();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(program.exitCode(), 0) << output.constData();
    EXPECT_FALSE(QFileInfo::exists(CrashReport())) << output.constData();
    EXPECT_TRUE(ProgramLog().contains(QStringLiteral("had not come back"))) << ProgramLog().toStdString();

    QByteArray againOutput;
    // Its main window, past the window that says it waits for the end.
    ASSERT_TRUE(testwait::SpinUntil([&] {
        return display.ShownWindowOf(again.processId()) != 0 && display.ShownWindowTitled(again.processId(), promptTitle) == 0;
    }, kWaitMs))
        << "the second start shows nothing; it ended with " << again.exitCode() << ": "
        << (againOutput += again.readAll()).constData();

    // The camera runs again: the request it was sent during the hang was the preset's.
    devsim.Signal(SIGCONT);
    ASSERT_TRUE(testwait::SpinUntil([&] { return CameraStatus("ptz") >= 1; }, kWaitMs)) << devsim.Execute("status cam");

    ASSERT_EQ(::kill(static_cast<pid_t>(again.processId()), SIGTERM), 0);
    ASSERT_TRUE(again.waitForFinished(kWaitMs));
    againOutput += again.readAll();
    EXPECT_EQ(again.exitStatus(), QProcess::NormalExit) << againOutput.constData();
    EXPECT_EQ(again.exitCode(), 0) << againOutput.constData();
    EXPECT_EQ(SocketsLeft(), QStringList());
}


// The operator closed the program while its backup program hung and started it again a moment
// later. The end waits for the backup program (up to a minute) behind its notice; the new start
// never hands over to the window that is going (an exit 123 that brought that window back over
// its notice, with nothing in it answering): it says at once that the program is still ending,
// and opens it once the end is done.
TEST_F(ProgramRunTest, AStartWhileTheEndWaitsForAHungBackupProgramWaitsInSightAndOpensOnceItHasEnded)
{
    VirtualDisplay display;
    const QString error = display.Start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_NO_FATAL_FAILURE(StageTimedRecording());
    const QProcessEnvironment env = OnDisplay(display);
    StartProgram({}, env);
    const pid_t pid = static_cast<pid_t>(program.processId());
    pid_t backupProgram = 0;
    ASSERT_NO_FATAL_FAILURE(WaitForBackupProgram(&backupProgram));
    uint32_t window = 0;
    ASSERT_TRUE(testwait::SpinUntil([&] { return (window = display.ShownWindowOf(pid)) != 0; }, kWaitMs))
        << program.readAll().constData();

    // The backup program hangs (it is let go below, when the test says); the operator closes the
    // window (its title bar's close button), and the end waits behind its notice.
    ASSERT_EQ(::kill(backupProgram, SIGSTOP), 0);
    struct Continue {
        pid_t pid;
        ~Continue() { ::kill(pid, SIGCONT); }  // also when an assertion ends the test early
    } letGo{backupProgram};
    ASSERT_TRUE(testwait::PollUntil([&] { return AllThreadsStopped(backupProgram); })) << "it did not stop";
    ASSERT_TRUE(display.Click(window, display.WidthOf(window) - 13, 8));
    uint32_t notice = 0;
    ASSERT_TRUE(testwait::SpinUntil([&] {
        for (const auto& [shown, title] : display.ShownWindowsOf(pid))
            notice = shown != window ? shown : notice;
        return notice != 0;
    }, kWaitMs)) << display.ShownWindowTitlesOf(pid).join(QStringLiteral(", ")).toStdString();

    // Started again meanwhile, the program says that it waits, while the end is still held.
    const QString waitingTitle = QStringLiteral("Prompt");
    QProcess again;
    StartProcess(again, {}, env);
    QByteArray againOutput;
    uint32_t waiting = 0;
    ASSERT_TRUE(testwait::SpinUntil([&] {
        return (waiting = display.ShownWindowTitled(again.processId(), waitingTitle)) != 0 ||
               again.state() == QProcess::NotRunning;
    }, kWaitMs));
    ASSERT_NE(waiting, 0u) << "the second start shows nothing; it ended with " << again.exitCode() << ": "
        << (againOutput += again.readAll()).constData();
    const QByteArray ending = ProcessState(pid);
    EXPECT_TRUE(ending != "gone" && !ending.startsWith('Z')) << "the first instance has ended: " << ending.constData();

    // Its window stays behind its notice: no start was handed over to it.
    QList<uint32_t> stacked;
    for (const auto& [shown, title] : display.ShownWindowsOf(pid))
        stacked << shown;
    EXPECT_LT(stacked.indexOf(window), stacked.indexOf(notice)) << "the window that is going came back over its notice";
    EXPECT_FALSE(ProgramLog().contains(QStringLiteral("another start asked for the window"))) << ProgramLog().toStdString();

    // Let go, the backup program quits as it was asked; the first instance ends in order, and the
    // waiting start opens the program.
    ::kill(backupProgram, SIGCONT);
    ASSERT_TRUE(program.waitForFinished(kWaitMs)) << "the program runs on";
    output += program.readAll();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(program.exitCode(), 0) << output.constData();
    EXPECT_FALSE(QFileInfo::exists(CrashReport())) << output.constData();
    const QString backupLog = BackupProgramLog(root.path());
    EXPECT_TRUE(backupLog.contains(QStringLiteral("backup program ended"))) << backupLog.toStdString();
    EXPECT_FALSE(backupLog.contains(QStringLiteral("ended without a quit"))) << backupLog.toStdString();
    ASSERT_TRUE(testwait::SpinUntil([&] {
        return display.ShownWindowTitled(again.processId(), waitingTitle) == 0 && display.ShownWindowOf(again.processId()) != 0;
    }, kWaitMs)) << "the start did not open the program: " << display.ShownWindowTitlesOf(again.processId()).join(QStringLiteral(", ")).toStdString()
                 << (againOutput += again.readAll()).constData();

    ASSERT_EQ(::kill(static_cast<pid_t>(again.processId()), SIGTERM), 0);
    ASSERT_TRUE(again.waitForFinished(kWaitMs));
    againOutput += again.readAll();
    EXPECT_EQ(again.exitStatus(), QProcess::NormalExit) << againOutput.constData();
    EXPECT_EQ(again.exitCode(), 0) << againOutput.constData();
    EXPECT_EQ(SocketsLeft(), QStringList());
}


// A start beside an instance that is ending (here one that never ends by itself), cancelled in
// its window by the person: it ends at once, and nothing of the program was begun or left.
TEST_F(ProgramRunTest, AStartWaitingForAnEndingInstanceIsCancelledInItsWindowWithNothingLeft)
{
    VirtualDisplay display;
    const QString error = display.Start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_NO_FATAL_FAILURE(StageOperator());
    QProcess ending;
    QProcessEnvironment endingEnv = QProcessEnvironment::systemEnvironment();
    endingEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    ending.setProcessEnvironment(endingEnv);
    ending.start(QStringLiteral(SHELL_TEST_CHILD), {QStringLiteral("instance"), instance, QStringLiteral("--ending"), QStringLiteral("-x")});
    QByteArray endingOutput;
    ASSERT_TRUE(testwait::ReadUntil(ending, "ending", endingOutput, kWaitMs)) << endingOutput.constData();

    StartProgram({}, OnDisplay(display));
    const qint64 pid = program.processId();
    uint32_t waiting = 0;
    ASSERT_TRUE(testwait::SpinUntil([&] {
        return (waiting = display.ShownWindowTitled(pid, QStringLiteral("Prompt"))) != 0 || program.state() == QProcess::NotRunning;
    }, kWaitMs));
    ASSERT_NE(waiting, 0u) << "the start shows nothing: " << program.readAll().constData();
    // Its Cancel, at its bottom right.
    ASSERT_TRUE(display.Click(waiting, display.WidthOf(waiting) - 50, display.HeightOf(waiting) - 23));
    ASSERT_TRUE(program.waitForFinished(kWaitMs)) << "Cancel did not end the start";
    output += program.readAll();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(program.exitCode(), 0) << output.constData();
    EXPECT_TRUE(ProgramLog().contains(QStringLiteral("the start was cancelled"))) << ProgramLog().toStdString();
    EXPECT_FALSE(BackupProgramLog(root.path()).contains(QStringLiteral("backup program started"))) << "a main window was built";
    EXPECT_EQ(SocketsLeft(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(CrashReport())) << output.constData();

    ending.closeWriteChannel();
    ASSERT_TRUE(ending.waitForFinished(kWaitMs));
}

}  // namespace
