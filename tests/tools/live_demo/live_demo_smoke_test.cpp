// Runs the staged demo program as a newcomer would (headless): live video of the embedded
// devsim in every cell, a clean exit on SIGTERM, and nothing left behind.
#include "tests/support/TestWait.h"

#include <QDir>
#include <QTcpServer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace {

constexpr int kRunLimitMs = 100000;  // a failure bound only; a healthy run takes seconds

// Gives each test its own folders and its own demo process. SetUp only prepares the process; the
// test sets the arguments and starts it. The process member is declared after the two folders, so
// it is destroyed before they are removed.
class LiveDemoSmokeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Kept apart from m_dir because one test compares the full listing of m_dir, where runtime
        // files would show up as leftovers.
        ASSERT_TRUE(m_runtime.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("tmp")));
        // Starts from the caller's environment so that settings such as library paths survive; the
        // inserts below replace just the named variables.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The demo's operator folder goes under TMPDIR: the test sees whether it is removed.
        env.insert(QStringLiteral("TMPDIR"), TempFolder());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());  // Qt's, not the demo's
        m_demo.setProcessEnvironment(env);
        m_demo.setWorkingDirectory(m_dir.path());
        m_demo.setProgram(QStringLiteral(ORVANE_LIVE_DEMO));
    }
    // A failed ASSERT can leave a test while the demo is still running. It is killed and waited
    // for here, so that it does not outlive the test or keep writing to folders about to be
    // deleted.
    void TearDown() override
    {
        if (m_demo.state() != QProcess::NotRunning) {
            m_demo.kill();
            m_demo.waitForFinished(10000);
        }
    }
    QString TempFolder() const { return m_dir.filePath(QStringLiteral("tmp")); }
    std::string Output() { return (m_out + m_demo.readAllStandardOutput() + m_demo.readAllStandardError()).toStdString(); }

    // Reads standard output until `line` appears or the bound passes.
    bool WaitForLine(const QByteArray& line) { return testwait::ReadUntil(m_demo, line, m_out, kRunLimitMs); }

    QTemporaryDir m_dir;
    QTemporaryDir m_runtime;
    QProcess m_demo;
    QByteArray m_out;
};

// Fractions of a region's pixels in each of the test pattern's saturated colours.
struct Bars {
    int yellow = 0, cyan = 0, magenta = 0, blue = 0, samples = 0;
    bool AllPresent() const
    {
        // Two percent of the samples, well under the 12.5 percent of a whole bar, which leaves
        // room for the tool bar, borders and blurred edges. With 40000 samples a colour needs more
        // than 800 hits, while a full bar would give about 5000.
        const int minimum = samples / 50;  // each bar covers an eighth of the picture
        return samples > 0 && yellow > minimum && cyan > minimum && magenta > minimum && blue > minimum;
    }
};

// Looks at every second pixel in both directions, about a quarter of the region. The image must
// have 32 bits per pixel, because its rows are read as QRgb, and the region must lie inside it.
// QRect's bottom() and right() are the last row and column that belong to it, hence the <= in the
// loops.
Bars CountBars(const QImage& image, const QRect& region)
{
    Bars b;
    for (int y = region.top(); y <= region.bottom(); y += 2) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = region.left(); x <= region.right(); x += 2) {
            const int r = qRed(row[x]), g = qGreen(row[x]), bl = qBlue(row[x]);
            // Each comparison adds 0 or 1. Channels between 90 and 140 match nothing, so blended
            // edge pixels are not counted, and no pixel counts for two colours: (200, 200, 40) is
            // yellow, (200, 200, 120) is none of the four.
            b.yellow += r > 140 && g > 140 && bl < 90;
            b.cyan += g > 140 && bl > 140 && r < 90;
            b.magenta += r > 140 && bl > 140 && g < 90;
            b.blue += bl > 140 && r < 90 && g < 90;
            ++b.samples;
        }
    }
    return b;
}

TEST_F(LiveDemoSmokeTest, ScreenshotShowsTheColourBarsInEveryCellAndLeavesNothingBehind)
{
    const QString grab = m_dir.filePath(QStringLiteral("grab.png"));
    m_demo.setArguments({QStringLiteral("--cells"), QStringLiteral("4"), QStringLiteral("--screenshot"), grab,
                         QStringLiteral("--after-ms"), QStringLiteral("0"), QStringLiteral("--verbose")});
    m_demo.start();
    ASSERT_TRUE(m_demo.waitForStarted(30000));
    ASSERT_TRUE(m_demo.waitForFinished(kRunLimitMs)) << Output();
    ASSERT_EQ(m_demo.exitStatus(), QProcess::NormalExit) << Output();
    ASSERT_EQ(m_demo.exitCode(), 0) << Output();
    EXPECT_NE(Output().find("4 of 4 windows show live video"), std::string::npos) << Output();

    QImage image(grab);
    ASSERT_FALSE(image.isNull()) << Output();
    // CountBars reads the rows as QRgb, and a loaded PNG may come in another pixel format.
    image = image.convertToFormat(QImage::Format_RGB32);
    // The four cells fill the window's quarters (the tool bar takes a thin strip of the top).
    const int w = image.width() / 2, h = image.height() / 2;
    for (int cell = 0; cell < 4; ++cell) {
        // Cells run row by row, the remainder giving the column and the quotient the row: with w =
        // 640 and h = 360, cell 3 starts at (640, 360).
        const QRect quarter((cell % 2) * w, (cell / 2) * h, w, h);
        EXPECT_TRUE(CountBars(image, quarter).AllPresent()) << "cell " << cell << " does not show the test pattern";
    }
    // Its temporary operator folder is gone and nothing else was written.
    EXPECT_TRUE(QDir(TempFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << QDir(TempFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    // An exact comparison, so any extra visible file in the working folder fails the test. QDir
    // sorts by name by default, which puts the grab before tmp.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("grab.png"), QStringLiteral("tmp")}));
}

TEST_F(LiveDemoSmokeTest, EmbeddedDevicesAreEachServedAndStoredOnTheirOwnAddress)
{
    const QString grab = m_dir.filePath(QStringLiteral("grab.png"));
    m_demo.setArguments({QStringLiteral("--devices"), QStringLiteral("2"), QStringLiteral("--channels"),
                         QStringLiteral("1"), QStringLiteral("--cells"), QStringLiteral("4"), QStringLiteral("--sub"),
                         QStringLiteral("--screenshot"), grab, QStringLiteral("--after-ms"), QStringLiteral("0"),
                         QStringLiteral("--verbose")});
    m_demo.start();
    ASSERT_TRUE(m_demo.waitForStarted(30000));
    ASSERT_TRUE(m_demo.waitForFinished(kRunLimitMs)) << Output();
    ASSERT_EQ(m_demo.exitStatus(), QProcess::NormalExit) << Output();
    ASSERT_EQ(m_demo.exitCode(), 0) << Output();
    // One copy serves all the searches below: Output() drains the process's buffers, so a second
    // call would not return the same text.
    const std::string out = Output();
    // The search text stops at the colon, so the port may be any number while the address must
    // match exactly.
    EXPECT_NE(out.find("logged in to Sim DVR 1 (127.0.0.1:"), std::string::npos) << out;
    EXPECT_NE(out.find("logged in to Sim DVR 2 (127.0.0.2:"), std::string::npos) << out;
    // Two devices with one channel each fill two of the four cells; the empty cells are not part
    // of the total.
    EXPECT_NE(out.find("2 of 2 windows show live video"), std::string::npos) << out;
    EXPECT_TRUE(QDir(TempFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST_F(LiveDemoSmokeTest, TerminationStopsTheVideoAndExitsCleanly)
{
    m_demo.setArguments({QStringLiteral("--cells"), QStringLiteral("1"), QStringLiteral("--sub"), QStringLiteral("--verbose")});
    m_demo.start();
    ASSERT_TRUE(m_demo.waitForStarted(30000));
    // Waiting for live video first makes the signal hit a running stream and not a program that is
    // still starting up.
    ASSERT_TRUE(WaitForLine("1 of 1 windows show live video")) << Output();
    m_demo.terminate();  // SIGTERM
    ASSERT_TRUE(m_demo.waitForFinished(kRunLimitMs)) << Output();
    EXPECT_EQ(m_demo.exitStatus(), QProcess::NormalExit) << Output();
    EXPECT_EQ(m_demo.exitCode(), 0) << Output();
    EXPECT_TRUE(QDir(TempFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST_F(LiveDemoSmokeTest, DeviceThatCannotBeReachedFailsTheRunAndSaysWhich)
{
    // A loopback port that nothing listens on any more.
    quint16 port = 0;
    {
        // Listening on port 0 lets the system pick a free port. The inner block matters: the probe
        // is destroyed at its end and closes the port before the demo tries to connect.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const QString grab = m_dir.filePath(QStringLiteral("grab.png"));
    m_demo.setArguments({QStringLiteral("--devsim"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--cells"),
                         QStringLiteral("4"), QStringLiteral("--channels"), QStringLiteral("2"),
                         QStringLiteral("--screenshot"), grab, QStringLiteral("--after-ms"), QStringLiteral("0"),
                         QStringLiteral("--verbose")});
    m_demo.start();
    ASSERT_TRUE(m_demo.waitForFinished(kRunLimitMs)) << Output();
    EXPECT_EQ(m_demo.exitStatus(), QProcess::NormalExit) << Output();
    // Code 1 stands for a run that started but could not show its video; a refused command line
    // gives 2, as the next test checks.
    EXPECT_EQ(m_demo.exitCode(), 1) << Output();
    const std::string out = Output();
    // The total is 2, not 4: the device has two channels, and only windows with a channel are
    // counted or reported as failed.
    EXPECT_NE(out.find("0 of 2 windows show live video"), std::string::npos) << out;
    EXPECT_NE(out.find("window 1: devsim 1 (127.0.0.1:"), std::string::npos) << out;
    EXPECT_NE(out.find("window 2: devsim 1"), std::string::npos) << out;
    EXPECT_EQ(out.find("window 3:"), std::string::npos) << "a window without a channel is no failure\n" << out;
    EXPECT_FALSE(QImage(grab).isNull()) << "the grab still shows what there is";
}

TEST_F(LiveDemoSmokeTest, RefusesANonLoopbackDeviceBeforeStartingAnything)
{
    m_demo.setArguments({QStringLiteral("--devsim"), QStringLiteral("192.0.2.1:37777")});
    m_demo.start();
    ASSERT_TRUE(m_demo.waitForFinished(kRunLimitMs));
    EXPECT_EQ(m_demo.exitCode(), 2);
    EXPECT_NE(Output().find("not a loopback address"), std::string::npos) << Output();
    EXPECT_TRUE(QDir(TempFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

}  // namespace
