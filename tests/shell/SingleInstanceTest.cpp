#include "shell/CCrashHandler.h"
#include "shell/CSingleInstance.h"
#include "tests/support/TestWait.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Only a failing test waits this long: each step waits behind another process's start or end,
// which a loaded machine (and the sanitizer build the more) takes long over.
constexpr int kWaitMs = testwait::kProgramWaitMs;

QString UniqueName()
{
    return QStringLiteral("orvane-test-%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
}

// The user's runtime folder the children keep their lock files in, the test's own.
QString RuntimeFolder()
{
    static QTemporaryDir folder;
    return folder.path();
}

struct Child {
    QProcess process;
    QByteArray out;
    // `merged`: what the child logs comes with what it prints.
    Child(const QString& name, const QStringList& args, bool merged = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeFolder());
        process.setProcessEnvironment(env);
        if (merged)
            process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(SHELL_TEST_CHILD), QStringList{QStringLiteral("instance"), name} + args);
    }
    ~Child()
    {
        process.kill();
        process.waitForFinished(kWaitMs);
    }
};

TEST(SingleInstance, SecondStartWithoutArgumentsRaisesTheFirstAndEndsWith123)
{
    const QString name = UniqueName();
    Child first(name, {QStringLiteral("--serve"), QStringLiteral("-x")});
    ASSERT_TRUE(testwait::ReadUntil(first.process, "listening", first.out, kWaitMs)) << first.out.constData();

    Child second(name, {});
    ASSERT_TRUE(second.process.waitForFinished(kWaitMs));
    EXPECT_EQ(second.process.exitCode(), CSingleInstance::kHandOverExitCode);
    EXPECT_FALSE(second.process.readAllStandardOutput().contains("running"));
    EXPECT_TRUE(testwait::ReadUntil(first.process, "raised", first.out, kWaitMs)) << first.out.constData();
}

TEST(SingleInstance, RestartWithAutoGoesOnAndDoesNotRaiseTheFirst)
{
    const QString name = UniqueName();
    Child first(name, {QStringLiteral("--serve"), QStringLiteral("-x")});
    ASSERT_TRUE(testwait::ReadUntil(first.process, "listening", first.out, kWaitMs));

    Child restarted(name, {QStringLiteral("-Auto")});
    ASSERT_TRUE(restarted.process.waitForFinished(kWaitMs));
    EXPECT_EQ(restarted.process.exitCode(), 0);
    EXPECT_TRUE(restarted.process.readAllStandardOutput().contains("running"));
    // Other arguments go on as well, and a plain second start then still raises the first:
    // "-Auto" never raised it, so "raised" appears exactly once.
    Child other(name, {QStringLiteral("--screenshot"), QStringLiteral("x.png")});
    ASSERT_TRUE(other.process.waitForFinished(kWaitMs));
    EXPECT_EQ(other.process.exitCode(), 0);
    Child plain(name, {});
    ASSERT_TRUE(plain.process.waitForFinished(kWaitMs));
    ASSERT_TRUE(testwait::ReadUntil(first.process, "raised", first.out, kWaitMs));
    first.process.waitForReadyRead(200);
    first.out += first.process.readAllStandardOutput();
    EXPECT_EQ(first.out.count("raised"), 1) << first.out.constData();
}

TEST(SingleInstance, AStartWithArgumentsLeavesTheRunningInstancesGuardAndTakesItOverOnlyWhenItEnds)
{
    const QString name = UniqueName();
    Child first(name, {QStringLiteral("--serve"), QStringLiteral("-x")});
    ASSERT_TRUE(testwait::ReadUntil(first.process, "listening", first.out, kWaitMs)) << first.out.constData();

    // A start with arguments runs on, as a full instance would, but finds the name held.
    Child second(name, {QStringLiteral("--serve"), QStringLiteral("--screenshot"), QStringLiteral("x.png")});
    ASSERT_TRUE(testwait::ReadUntil(second.process, "without the guard", second.out, kWaitMs))
        << second.out.constData();

    // A plain start still reaches the first instance and hands over to it.
    {
        Child plain(name, {});
        ASSERT_TRUE(plain.process.waitForFinished(kWaitMs));
        EXPECT_EQ(plain.process.exitCode(), CSingleInstance::kHandOverExitCode);
    }
    EXPECT_TRUE(testwait::ReadUntil(first.process, "raised", first.out, kWaitMs)) << first.out.constData();
    EXPECT_FALSE(second.out.contains("raised")) << second.out.constData();

    // Once the first instance is gone, the running second one holds the guard.
    first.process.kill();
    ASSERT_TRUE(first.process.waitForFinished(kWaitMs));
    ASSERT_TRUE(testwait::ReadUntil(second.process, "listening", second.out, kWaitMs)) << second.out.constData();
    Child plain(name, {});
    ASSERT_TRUE(plain.process.waitForFinished(kWaitMs));
    EXPECT_EQ(plain.process.exitCode(), CSingleInstance::kHandOverExitCode);
    EXPECT_TRUE(testwait::ReadUntil(second.process, "raised", second.out, kWaitMs)) << second.out.constData();
}

// The program's end closes its server at once but may take a while (its devices' calls given up,
// its files written): a start meanwhile neither hands over to the window that is going (an
// exit 123 that shows nothing) nor runs beside the instance still writing. It waits for the end
// and comes up; one that the end outlasts says so.
TEST(SingleInstance, AStartWhileAnInstanceIsEndingWaitsForItsEnd)
{
    const QString name = UniqueName();
    Child ending(name, {QStringLiteral("--ending"), QStringLiteral("-x")});
    ASSERT_TRUE(testwait::ReadUntil(ending.process, "ending", ending.out, kWaitMs)) << ending.out.constData();

    {
        Child outlasted(name, {QStringLiteral("--end-wait"), QStringLiteral("200")});
        ASSERT_TRUE(outlasted.process.waitForFinished(kWaitMs));
        EXPECT_EQ(outlasted.process.exitCode(), 1);
        EXPECT_EQ(outlasted.process.readAllStandardOutput(), "still ending\n");
    }

    Child waiting(name, {}, true);
    ASSERT_TRUE(testwait::ReadUntil(waiting.process, "still ending; this start waits", waiting.out, kWaitMs))
        << waiting.out.constData();
    EXPECT_FALSE(waiting.out.contains("running")) << "it ran beside the instance that is ending";
    ending.process.closeWriteChannel();
    ASSERT_TRUE(ending.process.waitForFinished(kWaitMs));
    ASSERT_TRUE(waiting.process.waitForFinished(kWaitMs));
    waiting.out += waiting.process.readAll();
    EXPECT_EQ(waiting.process.exitCode(), 0) << waiting.out.constData();
    EXPECT_TRUE(waiting.out.contains("running")) << waiting.out.constData();
}

// A start that reached the server just before the instance's end began, and was not served yet,
// is told that the instance ends: it waits for that end as any start beside an ending instance
// does, rather than take its exit for a hand-over that no window follows.
TEST(SingleInstance, AStartThatReachedTheServerJustBeforeTheEndBeganWaitsForThatEnd)
{
    const QString name = UniqueName();
    // Listens, but serves no one until the test lets its end begin.
    Child ending(name, {QStringLiteral("--ending"), QStringLiteral("--hold"), QStringLiteral("-x")});
    ASSERT_TRUE(testwait::ReadUntil(ending.process, "listening", ending.out, kWaitMs)) << ending.out.constData();

    Child start(name, {}, true);
    ASSERT_TRUE(testwait::ReadUntil(start.process, "asked the other instance to show itself", start.out, kWaitMs))
        << start.out.constData();
    ending.process.write("\n");
    ASSERT_TRUE(testwait::ReadUntil(ending.process, "ending", ending.out, kWaitMs)) << ending.out.constData();
    ASSERT_TRUE(testwait::ReadUntil(start.process, "still ending; this start waits", start.out, kWaitMs))
        << start.out.constData();
    EXPECT_FALSE(start.out.contains("running")) << "it ran beside the instance that is ending";

    ending.process.closeWriteChannel();
    ASSERT_TRUE(ending.process.waitForFinished(kWaitMs));
    ASSERT_TRUE(start.process.waitForFinished(kWaitMs));
    start.out += start.process.readAll();
    EXPECT_EQ(start.process.exitCode(), 0) << start.out.constData();
    EXPECT_TRUE(start.out.contains("running")) << start.out.constData();
}

TEST(SingleInstance, AStaleSocketLeftByACrashIsRecovered)
{
    const QString name = UniqueName();
    // A socket file nobody listens on any more, as a killed instance leaves it.
    const QString path = QDir::tempPath() + QLatin1Char('/') + name;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    ASSERT_LT(static_cast<size_t>(bytes.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));

    {
        CSingleInstance instance(name);
        EXPECT_EQ(instance.HandOver({}), CSingleInstance::Outcome::Run);
        EXPECT_TRUE(instance.Listen());
        EXPECT_TRUE(instance.IsListening());
    }
    QFile::remove(CSingleInstance::LockPath(name));
}

TEST(SingleInstance, ServerNameIsPerUser)
{
    qunsetenv("ORVANE_INSTANCE_NAME");
    EXPECT_EQ(CSingleInstance::ServerName(), QStringLiteral("Orvane3.0-%1").arg(::getuid()));
}

TEST(CrashHandler, AFaultingChildWritesItsReport)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString report = dir.filePath(QStringLiteral("Test.dmp"));
    QProcess child;
    // In a sanitizer build the sanitizer's own fault handler would take the fault and end the
    // child before the program's handler, which is the one under test, could run.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), sanitizer + (sanitizer.isEmpty() ? "" : ":") +
                                                           QStringLiteral("handle_segv=0:allow_user_segv_handler=1"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(SHELL_TEST_CHILD), {QStringLiteral("crash"), report});
    ASSERT_TRUE(child.waitForFinished(kWaitMs));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);  // the signal still ends the process

    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("signal 11 (SIGSEGV)")) << text.constData();
    EXPECT_TRUE(text.contains("address 0x0\n")) << text.constData();
    EXPECT_TRUE(text.contains("backtrace:\n")) << text.constData();
    EXPECT_GT(text.count('\n'), 5) << "the backtrace has frames";
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

}  // namespace
