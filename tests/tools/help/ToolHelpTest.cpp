/*
 * Starts each program listed in ORVANE_HELP_PROGRAMS, separated by '|', with --help in an
 * environment stripped of its display settings, and expects a normal exit with code 0 and
 * recognisable text on standard output.
 */
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(ToolHelp, EveryProgramPrintsItsHelpWithoutADisplay)
{
    const QStringList programs = QString::fromUtf8(ORVANE_HELP_PROGRAMS).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    // Guards the loop below: an empty or cut-short list would otherwise pass without starting a
    // single program.
    ASSERT_GE(programs.size(), 3);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    for (const QString& program : programs) {
        SCOPED_TRACE(program.toStdString());
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(program, {QStringLiteral("--help")});
        ASSERT_TRUE(run.waitForFinished(60000));
        const QByteArray out = run.readAllStandardOutput();
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << run.readAllStandardError().constData();
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().constData();
        EXPECT_TRUE(out.contains("Usage") || out.contains(QFileInfo(program).fileName().toUtf8())) << out.constData();
    }
}

}  // namespace
