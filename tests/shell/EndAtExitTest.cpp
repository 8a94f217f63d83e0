// The end-at-exit guard in a process of its own: exit() called from the event loop, as Qt's
// display plugin calls it when the display is lost.

#include "tests/support/TestWait.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

QByteArray RunChild(const char* mode, int* exitCode)
{
    QProcess child;
    child.start(QStringLiteral(SHELL_TEST_CHILD), {QStringLiteral("exit-end"), QString::fromLatin1(mode)});
    if (!child.waitForFinished(testwait::kLongWaitMs))
        return "still running";
    *exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return child.readAllStandardOutput();
}

TEST(EndAtExit, ExitOnTheGuiThreadRunsTheEndBeforeTheThreadLocalsAndStaticsMadeEarlierGo)
{
    int exitCode = 0;
    const QByteArray out = RunChild("armed", &exitCode);
    EXPECT_EQ(exitCode, 5) << out.constData();
    // The end runs once, with both objects still there, and they go after it.
    EXPECT_EQ(out, "end ran, display lost 0, thread-local there, static there\nthread-local gone\nstatic gone\n");
}

TEST(EndAtExit, AGuardThatIsGoneRunsNothing)
{
    int exitCode = 0;
    const QByteArray out = RunChild("disarmed", &exitCode);
    EXPECT_EQ(exitCode, 5) << out.constData();
    EXPECT_EQ(out, "thread-local gone\nstatic gone\n");
}

}  // namespace
