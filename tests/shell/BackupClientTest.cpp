#include "core/hub/CRuntimeState.h"
#include "core/util/CClock.h"
#include "shell/CClient.h"
#include "shell/widgets/CMessageDialog.h"
#include "shell/widgets/CScriptedPrompts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

constexpr int kWaitMs = 20000;  // only a failing test waits this long

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool SpinUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(kWaitMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

bool Listening(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    const bool ok = probe.waitForConnected(1000);
    probe.abort();
    return ok;
}

class BackupClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRuntimeState::Instance()->SetBackupState(BACKUP_STATE_STOPPED);
        CRuntimeState::Instance()->SetClosing(false);
        port = FreePort();
        client.SetProgram(QStringLiteral(VAULTRY3_PROGRAM));
        client.SetPort(port);
    }
    void TearDown() override
    {
        qunsetenv("VAULTRY3_IGNORE_QUIT");
        qunsetenv("VAULTRY3_ANSWER_MODE");
        CRuntimeState::Instance()->SetBackupState(BACKUP_STATE_STOPPED);
    }
    void Start(bool timeRecord)
    {
        client.StartBackup(timeRecord);
        ASSERT_TRUE(client.IsRunning());
        ASSERT_TRUE(SpinUntil([this] { return Listening(port); }));
    }
    int State() const { return CRuntimeState::Instance()->GetBackupState(); }
    int Breakdowns() const
    {
        int n = 0;
        for (const auto& p : prompts.Prompts())
            n += p.kind == CScriptedPrompts::Kind::Message && p.text.contains(QStringLiteral("backup"));
        return n;
    }

    CScriptedPrompts prompts;
    CClient client;
    quint16 port = 0;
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
    CManualClock clock;
    CClockOverride useClock(clock);
    bool killed = false;
    prompts.AnswerDialog([&](QDialog&) {
        // Nothing happens before the minute is over.
        ASSERT_TRUE(clock.WaitForSleepers(1, kWaitMs));
        clock.Advance(30000);
        ASSERT_TRUE(clock.WaitForSleepers(1, kWaitMs));
        EXPECT_TRUE(client.IsRunning());
        clock.Advance(31000);
        killed = SpinUntil([&] { return !client.IsRunning(); });
    });
    EXPECT_TRUE(client.StopBackup());
    EXPECT_TRUE(killed);
    EXPECT_EQ(State(), BACKUP_STATE_STOPPED);
    EXPECT_FALSE(client.IsWatchdogRunning());
    EXPECT_EQ(Breakdowns(), 0);
}

TEST_F(BackupClientTest, ACrashShowsTheBreakdownWarningAndAllowsANewStart)
{
    Start(true);
    ASSERT_GT(client.ProcessId(), 0);
    ::kill(static_cast<pid_t>(client.ProcessId()), SIGKILL);
    ASSERT_TRUE(SpinUntil([&] { return !client.IsRunning(); }));
    EXPECT_EQ(State(), BACKUP_STATE_STOPPED);
    EXPECT_EQ(Breakdowns(), 1);
    Start(true);
    EXPECT_EQ(State(), BACKUP_STATE_RUNNING);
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
        port = FreePort();
        client.SetPort(port);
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
