#include "core/hub/CRuntimeState.h"
#include "core/util/CClock.h"
#include "core/util/PrivateFiles.h"
#include "shell/CClient.h"
#include "shell/widgets/CMessageDialog.h"
#include "shell/widgets/CScriptedPrompts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include "support/BackupProgramLog.h"
#include "support/LocalEndpoint.h"
#include "support/StoppedProcess.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace {

using testwait::SpinUntil;

using testwait::Listening;

// What the backup client logs while one stands, besides everything going where it went.
class BackupClientLog {
public:
    BackupClientLog()
    {
        QMutexLocker lock(&s_mutex);
        s_lines.clear();
        s_previous = qInstallMessageHandler(&Take);
    }
    ~BackupClientLog() { qInstallMessageHandler(s_previous); }
    BackupClientLog(const BackupClientLog&) = delete;
    BackupClientLog& operator=(const BackupClientLog&) = delete;
    QString Text() const
    {
        QMutexLocker lock(&s_mutex);
        return s_lines.join(QLatin1Char('\n'));
    }

private:
    static void Take(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (context.category && std::strcmp(context.category, "orvane.shell.backup") == 0) {
            QMutexLocker lock(&s_mutex);
            s_lines << text;
        }
        if (s_previous)
            s_previous(type, context, text);
    }
    static inline QMutex s_mutex;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

class BackupClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dataRoot = qgetenv("ORVANE_DATA_ROOT");
        CRuntimeState::Instance()->SetBackupState(BACKUP_STATE_STOPPED);
        CRuntimeState::Instance()->SetClosing(false);
        client.SetProgram(QStringLiteral(VAULTRY3_PROGRAM));
    }
    void TearDown() override
    {
        qunsetenv("VAULTRY3_IGNORE_QUIT");
        qunsetenv("ORVANE_INSTANCE_NAME");
        qputenv("ORVANE_DATA_ROOT", dataRoot);
        qunsetenv("VAULTRY3_ANSWER_MODE");
        CRuntimeState::Instance()->SetBackupState(BACKUP_STATE_STOPPED);
    }
    void Start(bool timeRecord)
    {
        client.StartBackup(timeRecord);
        ASSERT_TRUE(client.IsRunning());
        ASSERT_FALSE(client.Endpoint().isEmpty());
        ASSERT_TRUE(SpinUntil([this] { return Listening(client.Endpoint()); }));
    }
    int State() const { return CRuntimeState::Instance()->GetBackupState(); }
    int Breakdowns() const
    {
        int n = 0;
        for (const auto& p : prompts.Prompts())
            n += p.kind == CScriptedPrompts::Kind::Message && p.text.contains(QStringLiteral("backup"));
        return n;
    }

    QByteArray dataRoot;  // the run's, restored after a test that gives its programs their own
    CScriptedPrompts prompts;
    CClient client;
};

TEST_F(BackupClientTest, StartCommandAnswerAndAskedStop)
{
    Start(true);
    EXPECT_EQ(State(), BACKUP_STATE_RUNNING);
    // A second start changes nothing.
    EXPECT_TRUE(client.StartBackup(false));
    EXPECT_EQ(State(), BACKUP_STATE_RUNNING);

    // Pause and resume are answered with their lines, which set the state.
    QSignalSpy changed(&client, &CClient::sig_BackStatusChange);
    EXPECT_TRUE(client.PauseBackup());
    ASSERT_TRUE(SpinUntil([&] { return changed.count() > 0; }));
    EXPECT_EQ(State(), BACKUP_STATE_PAUSED);
    EXPECT_TRUE(client.ResumeBackup());
    ASSERT_TRUE(SpinUntil([&] { return changed.count() > 1; }));
    EXPECT_EQ(State(), BACKUP_STATE_RUNNING);

    // The stop waits in its notice until the program has ended, then closes it.
    bool dialogClosedByEnd = false;
    prompts.AnswerDialog([&](QDialog& dialog) {
        dialogClosedByEnd = SpinUntil([&] { return !client.IsRunning(); }) && dialog.result() == QDialog::Accepted;
    });
    EXPECT_TRUE(client.StopBackup());
    EXPECT_TRUE(dialogClosedByEnd);
    ASSERT_TRUE(SpinUntil([&] { return !client.IsRunning(); }));
    EXPECT_EQ(State(), BACKUP_STATE_STOPPED);
    EXPECT_EQ(Breakdowns(), 0) << "no breakdown warning for a stop that was asked for";

    // The process was released: the next start works.
    Start(false);
    EXPECT_EQ(State(), BACKUP_STATE_PAUSED);
}

TEST_F(BackupClientTest, TwoInstancesEachStartAndCommandTheirOwnBackupProgram)
{
    // Two operators' programs on one machine: different instances, each with its data folder.
    QTemporaryDir rootA;
    QTemporaryDir rootB;
    ASSERT_TRUE(rootA.isValid() && rootB.isValid());
    CClient other;
    other.SetProgram(QStringLiteral(VAULTRY3_PROGRAM));
    qputenv("ORVANE_INSTANCE_NAME", "orvane-test-a");
    qputenv("ORVANE_DATA_ROOT", QFile::encodeName(rootA.path()));
    Start(true);
    qputenv("ORVANE_INSTANCE_NAME", "orvane-test-b");
    qputenv("ORVANE_DATA_ROOT", QFile::encodeName(rootB.path()));
    other.StartBackup(false);
    ASSERT_TRUE(other.IsRunning());
    ASSERT_TRUE(SpinUntil([&] { return Listening(other.Endpoint()); }));
    EXPECT_EQ(Breakdowns(), 0) << "neither start fought the other for its endpoint";

    // Two endpoints, each a socket in a folder only this user may enter.
    EXPECT_NE(client.Endpoint(), other.Endpoint());
    for (const QString& endpoint : {client.Endpoint(), other.Endpoint()}) {
        EXPECT_TRUE(IsPrivateFolder(QFileInfo(endpoint).absolutePath())) << endpoint.toStdString();
        EXPECT_EQ(QFileInfo(endpoint).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
                  QFile::Permissions());
    }

    // Each command reaches its own backup program only.
    EXPECT_TRUE(client.PauseBackup());
    ASSERT_TRUE(SpinUntil([&] { return BackupProgramLog(rootA.path()).contains("timed recording: paused"); }));
    EXPECT_TRUE(other.ResumeBackup());
    ASSERT_TRUE(SpinUntil([&] { return BackupProgramLog(rootB.path()).contains("timed recording: started"); }));
    EXPECT_FALSE(BackupProgramLog(rootB.path()).contains("timed recording: paused")) << BackupProgramLog(rootB.path()).toStdString();
    EXPECT_EQ(BackupProgramLog(rootA.path()).count("timed recording: started"), 1) << "only its own start"
                                                                             << BackupProgramLog(rootA.path()).toStdString();

    // Stopping one leaves the other running.
    prompts.AnswerDialog([&](QDialog&) { SpinUntil([&] { return !client.IsRunning(); }); });
    EXPECT_TRUE(client.StopBackup());
    EXPECT_FALSE(client.IsRunning());
    EXPECT_TRUE(other.IsRunning());
    EXPECT_TRUE(Listening(other.Endpoint()));
    prompts.AnswerDialog([&](QDialog&) { SpinUntil([&] { return !other.IsRunning(); }); });
    EXPECT_TRUE(other.StopBackup());
    EXPECT_EQ(Breakdowns(), 0);
}

TEST_F(BackupClientTest, StopWithoutProgram)
{
    EXPECT_FALSE(client.StopBackup());
    EXPECT_EQ(State(), BACKUP_STATE_STOPPED);
    EXPECT_FALSE(client.PauseBackup()) << "no socket, nothing sent";
    EXPECT_EQ(prompts.Count(CScriptedPrompts::Kind::Dialog), 0);
}

TEST_F(BackupClientTest, AProgramIgnoringQuitIsKilledByTheWatchdogAfterAMinute)
{
    qputenv("VAULTRY3_IGNORE_QUIT", "1");
    Start(true);
    const QString endpoint = client.Endpoint();
    CManualClock clock;
    CClockOverride useClock(clock);
    bool killed = false;
    prompts.AnswerDialog([&](QDialog&) {
        // Nothing happens before the minute is over.
        ASSERT_TRUE(clock.WaitForSleepers(1, testwait::kWaitMs));
        clock.Advance(30000);
        ASSERT_TRUE(clock.WaitForSleepers(1, testwait::kWaitMs));
        EXPECT_TRUE(client.IsRunning());
        clock.Advance(31000);
        killed = SpinUntil([&] { return !client.IsRunning(); });
    });
    EXPECT_TRUE(client.StopBackup());
    EXPECT_TRUE(killed);
    EXPECT_EQ(State(), BACKUP_STATE_STOPPED);
    EXPECT_FALSE(client.IsWatchdogRunning());
    EXPECT_EQ(Breakdowns(), 0);
    // The kill left it no chance to remove its socket; the client did.
    EXPECT_FALSE(QFileInfo::exists(endpoint)) << endpoint.toStdString();
}

TEST_F(BackupClientTest, AProgramOutOfReachIsEndedBySigtermInOrderNotKilled)
{
    // Its socket gone (as when it is ending on a signal of its own, which the whole session gets
    // at a logout or Ctrl+C): no quit line can reach it, yet it must close its files.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    qputenv("ORVANE_DATA_ROOT", QFile::encodeName(root.path()));
    Start(true);
    ASSERT_TRUE(QFile::remove(client.Endpoint()));
    bool waited = false;
    prompts.AnswerDialog([&](QDialog&) { waited = SpinUntil([&] { return !client.IsRunning(); }); });
    EXPECT_TRUE(client.StopBackup());
    EXPECT_TRUE(waited) << "the stop waits for its end";
    EXPECT_FALSE(client.IsRunning());
    EXPECT_EQ(State(), BACKUP_STATE_STOPPED);
    const QString log = BackupProgramLog(root.path());
    EXPECT_TRUE(log.contains(QStringLiteral("backup program ended by SIGTERM"))) << log.toStdString();
    EXPECT_EQ(Breakdowns(), 0) << "a stop that was asked for";
}

TEST_F(BackupClientTest, AClientGoneWithItsProgramRunningEndsItInOrder)
{
    // The last resort, when no close asked it to quit: its files still closed and listed, its
    // socket removed, not a kill.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    qputenv("ORVANE_DATA_ROOT", QFile::encodeName(root.path()));
    QString endpoint;
    {
        CClient owner;
        owner.SetProgram(QStringLiteral(VAULTRY3_PROGRAM));
        owner.StartBackup(true);
        ASSERT_TRUE(owner.IsRunning());
        endpoint = owner.Endpoint();
        ASSERT_TRUE(SpinUntil([&] { return Listening(endpoint); }));
    }
    EXPECT_FALSE(QFileInfo::exists(endpoint)) << endpoint.toStdString();
    const QString log = BackupProgramLog(root.path());
    EXPECT_TRUE(log.contains(QStringLiteral("backup program ended by SIGTERM"))) << log.toStdString();
}

// A client that goes while its backup program is busy closing its last file: SIGTERM first, then
// the program's own bound for its recordings and a margin before any kill. The program holds its
// end until the test opens a gate, or hangs (stopped) before it could begin its end; the client's
// wait is kept on the test's clock.
TEST_F(BackupClientTest, AClientGoneWithABusyProgramWaitsPastTheProgramsOwnBoundBeforeAKill)
{
    struct Case {
        const char* name;
        bool hung;          // stopped before the client goes: it never begins its end
        int64_t advanceMs;  // the client's clock after the SIGTERM
        bool openGate;      // the program is let end then
        bool endsInOrder;
    };
    const Case cases[] = {
        {"busy until just before the client's bound: ends in order", false, CClient::kEndWaitMs - 1000, true, true},
        {"busy past the client's bound: killed", false, CClient::kEndWaitMs, false, false},
        {"hung, its socket still open: killed", true, CClient::kEndWaitMs, false, false},
    };
    static_assert(CClient::kEndWaitMs > kBackupRecordingsEndMs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        qputenv("ORVANE_DATA_ROOT", QFile::encodeName(root.path()));
        const QString gate = root.filePath(QStringLiteral("gate"));
        qputenv("VAULTRY3_HOLD_END", QFile::encodeName(gate));
        CManualClock clock;
        CClockOverride useClock(clock);
        auto owner = std::make_unique<CClient>();
        owner->SetProgram(QStringLiteral(VAULTRY3_PROGRAM));
        owner->StartBackup(true);
        ASSERT_TRUE(owner->IsRunning());
        const QString endpoint = owner->Endpoint();
        ASSERT_TRUE(SpinUntil([&] { return Listening(endpoint); }, testwait::kProgramWaitMs));
        if (c.hung) {
            const pid_t pid = static_cast<pid_t>(owner->ProcessId());
            ASSERT_EQ(::kill(pid, SIGSTOP), 0);
            if (!testwait::PollUntil([&] { return AllThreadsStopped(pid); })) {
                ::kill(pid, SIGKILL);  // the client's wait on the test's clock would never end
                FAIL() << "it did not stop";
            }
        }

        bool held = false;
        bool timed = false;
        std::thread helper([&] {
            // The SIGTERM came and the program holds its end (a hung one cannot even begin it);
            // the client keeps the time meanwhile.
            held = c.hung || testwait::PollUntil([&] {
                return BackupProgramLog(root.path()).contains(QStringLiteral("the end waits"));
            });
            timed = clock.WaitForSleepers(1, testwait::kWaitMs);
            const int64_t sleeps = clock.SleepsBegun();
            clock.Advance(c.advanceMs);
            if (c.openGate) {
                // Let go only once the client has seen the new time and gone on waiting; one that
                // called the time up would kill the program before the gate opened.
                ASSERT_TRUE(clock.WaitForSleepAfter(sleeps, testwait::kWaitMs)) << "the client waits on";
                QFile file(gate);
                file.open(QIODevice::WriteOnly);
            }
        });
        owner.reset();
        helper.join();
        qunsetenv("VAULTRY3_HOLD_END");
        EXPECT_TRUE(held);
        EXPECT_TRUE(timed) << "the client's wait is kept on the clock";
        const QString log = BackupProgramLog(root.path());
        EXPECT_EQ(log.contains(QStringLiteral("backup program ended by SIGTERM")), c.endsInOrder) << log.toStdString();
        // A program in its end has closed its socket before it holds the end; a hung one never
        // did, and after the kill only the client can remove it.
        EXPECT_FALSE(QFileInfo::exists(endpoint)) << endpoint.toStdString();
    }
}

TEST_F(BackupClientTest, ACrashShowsTheBreakdownWarningAndAllowsANewStart)
{
    Start(true);
    ASSERT_GT(client.ProcessId(), 0);
    ::kill(static_cast<pid_t>(client.ProcessId()), SIGKILL);
    ASSERT_TRUE(SpinUntil([&] { return !client.IsRunning(); }));
    EXPECT_EQ(State(), BACKUP_STATE_STOPPED);
    EXPECT_EQ(Breakdowns(), 1);
    EXPECT_FALSE(QFileInfo::exists(client.Endpoint())) << "the socket the crash left is removed";
    // The warning says why it ended.
    EXPECT_TRUE(prompts.Last(CScriptedPrompts::Kind::Message).text.contains(QStringLiteral("SIGKILL")))
        << prompts.Last(CScriptedPrompts::Kind::Message).text.toStdString();
    Start(true);
    EXPECT_EQ(State(), BACKUP_STATE_RUNNING);
}

// Only a socket nobody serves is the ended program's: one that a live program listens on at the
// same place (started by hand with the endpoint, say) stays.
TEST_F(BackupClientTest, ASocketThatALiveProgramServesStaysWhenTheBackupProgramCrashes)
{
    Start(true);
    const QString endpoint = client.Endpoint();
    ASSERT_TRUE(QFile::remove(endpoint));
    QLocalServer other;
    ASSERT_TRUE(other.listen(endpoint)) << other.errorString().toStdString();
    ::kill(static_cast<pid_t>(client.ProcessId()), SIGKILL);
    ASSERT_TRUE(SpinUntil([&] { return !client.IsRunning(); }));
    EXPECT_TRUE(QFileInfo::exists(endpoint));
    EXPECT_TRUE(Listening(endpoint));
    EXPECT_EQ(Breakdowns(), 1);
}

// The end without a display (no notice, no event loop) tells its log how the backup program
// ended as every other end does: a signal by its name.
TEST_F(BackupClientTest, TheEndWithoutADisplayNamesTheSignalThatEndedTheBackupProgram)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    qputenv("ORVANE_DATA_ROOT", QFile::encodeName(root.path()));
    Start(true);
    // Out of reach: SIGTERM ends it in order, and it then ends by that signal.
    ASSERT_TRUE(QFile::remove(client.Endpoint()));
    BackupClientLog log;
    client.QuitAndWait();
    EXPECT_FALSE(client.IsRunning());
    EXPECT_EQ(State(), BACKUP_STATE_STOPPED);
    EXPECT_TRUE(BackupProgramLog(root.path()).contains(QStringLiteral("backup program ended by SIGTERM")))
        << BackupProgramLog(root.path()).toStdString();
    EXPECT_TRUE(log.Text().contains(QStringLiteral("the backup program ended by signal SIGTERM"))) << log.Text().toStdString();
    EXPECT_EQ(Breakdowns(), 0);
    EXPECT_EQ(prompts.Count(CScriptedPrompts::Kind::Dialog), 0) << "nothing shown or waited on in a notice";
}

TEST_F(BackupClientTest, AnswersAreReadLineByLine)
{
    struct Case {
        const char* mode;
        int expected;  // the state after a pause answered with the pause line
    };
    // Split: half a line is no answer yet. Merged: a start line and then the pause line, the
    // last one counts.
    for (const Case& c : {Case{"split", BACKUP_STATE_PAUSED}, Case{"merged", BACKUP_STATE_PAUSED}}) {
        SCOPED_TRACE(c.mode);
        qputenv("VAULTRY3_ANSWER_MODE", c.mode);
        Start(true);
        QSignalSpy changed(&client, &CClient::sig_BackStatusChange);
        EXPECT_TRUE(client.PauseBackup());
        ASSERT_TRUE(SpinUntil([&] { return changed.count() > 0 && State() == c.expected; }));
        prompts.AnswerDialog([&](QDialog&) { SpinUntil([&] { return !client.IsRunning(); }); });
        client.StopBackup();
        ASSERT_TRUE(SpinUntil([&] { return !client.IsRunning(); }));
    }
    EXPECT_EQ(Breakdowns(), 0);
}

}  // namespace
