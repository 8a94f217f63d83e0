#include "WidgetTestSupport.h"

#include "shell/widgets/CPathListEditer.h"
#include "shell/widgets/CPictureButton.h"
#include "shell/widgets/CRollingSubtitles.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "shell/widgets/CTopMoveWiget.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// One ticker and label width in pixels, with the pass duration and repeat interval expected for
// them in milliseconds.
struct TickerCase {
    int width;
    int labelWidth;
    int passMs;
    int repeatMs;
};

class TickerTiming : public ::testing::TestWithParam<TickerCase> {};

// The label travels from just past the right edge to fully off the left edge, so the distance is
// the sum of both widths. The label is 16 high in a 24 high ticker, which centres it at y = 4.
TEST_P(TickerTiming, PassAndRepeatFollowTheWidths)
{
    CRollingSubtitles ticker;
    ticker.resize(GetParam().width, 24);
    ticker.TextLabel()->setFixedSize(GetParam().labelWidth, 16);
    ticker.Relayout();
    EXPECT_EQ(ticker.Animation()->duration(), GetParam().passMs);
    EXPECT_EQ(ticker.Animation()->startValue().toRect(), QRect(GetParam().width, 4, GetParam().labelWidth, 16));
    EXPECT_EQ(ticker.Animation()->endValue().toRect(), QRect(-GetParam().labelWidth, 4, GetParam().labelWidth, 16));
    ticker.Start();
    EXPECT_TRUE(ticker.IsRunning());
    EXPECT_EQ(ticker.RepeatInterval(), GetParam().repeatMs);
    ticker.Stop();
    EXPECT_FALSE(ticker.IsRunning());
}

// A pass costs 10 ms per pixel and the repeat interval is 1.2 times the pass. For 400 and 600 that
// is 1000 pixels, 10000 ms and 12000 ms.
INSTANTIATE_TEST_SUITE_P(Widths, TickerTiming,
                         ::testing::Values(TickerCase{400, 600, 10000, 12000},
                                           TickerCase{500, 600, 11000, 13200},
                                           TickerCase{100, 50, 1500, 1800}));

TEST(Ticker, ARunningTickerRestartsWithNewTimesAfterAResize)
{
    CRollingSubtitles ticker;
    ticker.resize(400, 24);
    ticker.TextLabel()->setFixedSize(600, 16);
    ticker.Relayout();
    ticker.Start();
    ticker.resize(500, 24);
    // Qt holds back the resize event of a widget that is not shown, so the test delivers one by
    // hand to trigger the new timing.
    QResizeEvent resize(QSize(500, 24), QSize(400, 24));
    QApplication::sendEvent(&ticker, &resize);
    EXPECT_TRUE(ticker.IsRunning());
    EXPECT_EQ(ticker.Animation()->duration(), 11000);
    EXPECT_EQ(ticker.RepeatInterval(), 13200);
    EXPECT_EQ(ticker.Animation()->state(), QAbstractAnimation::Running);
}

TEST(Ticker, LeftPressIsReported)
{
    CRollingSubtitles ticker;
    QSignalSpy spy(&ticker, &CRollingSubtitles::sig_mousePress);
    // The right press comes first and must not be counted, so the final count of one belongs to
    // the left press.
    SendMouse(&ticker, QEvent::MouseButtonPress, QPoint(1, 1), Qt::RightButton, Qt::RightButton);
    SendMouse(&ticker, QEvent::MouseButtonPress, QPoint(1, 1), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
}

TEST(TopMoveStrip, MovesTheWindowTwoLevelsUpUnlessFullScreen)
{
    QWidget window;
    window.setGeometry(50, 50, 400, 300);
    auto* frame = new QWidget(&window);
    auto* strip = new CTopMoveWiget(frame);
    strip->resize(400, 80);
    window.show();
    EXPECT_EQ(strip->MovedWindow(), &window);

    // Drags by global positions, from (300, 300) to (320, 310), so a drag that is accepted shifts
    // the window by (20, 10). Only the press height varies between calls.
    auto drag = [&](int pressY) {
        SendMouse(strip, QEvent::MouseButtonPress, QPointF(10, pressY), QPointF(300, 300), Qt::LeftButton,
                  Qt::LeftButton);
        SendMouse(strip, QEvent::MouseMove, QPointF(30, pressY), QPointF(320, 310), Qt::NoButton, Qt::LeftButton);
        SendMouse(strip, QEvent::MouseButtonRelease, QPointF(30, pressY), QPointF(320, 310), Qt::LeftButton,
                  Qt::NoButton);
    };
    const QPoint start = window.pos();
    // A press at y = 60 lies inside the 80 pixel strip but still too low to start a drag; the
    // later press at y = 10 does start one.
    drag(60);
    EXPECT_EQ(window.pos(), start);
    window.showFullScreen();
    const QPoint full = window.pos();
    drag(10);
    EXPECT_EQ(window.pos(), full);
    window.showNormal();
    // Puts the window back to the known position, so the last drag is measured from there and not
    // from wherever leaving full screen put it.
    window.move(start);
    drag(10);
    EXPECT_EQ(window.pos(), start + QPoint(20, 10));
}

TEST(PathListEditor, SplitsJoinsAndAddsFoldersThroughThePrompt)
{
    CScriptedPrompts prompts;
    CPathListEditer editor;
    editor.SetPathList(QStringLiteral("/a;;/b"));
    // The empty piece between the two semicolons keeps a row of its own, but joining skips it and
    // ends each path with a semicolon.
    EXPECT_EQ(editor.Table()->rowCount(), 3);
    EXPECT_EQ(editor.PathList(), QStringLiteral("/a;/b;"));

    prompts.AnswerExistingDirectory(QStringLiteral("/records"));
    // Row 2 holds "/b". The new folder goes in at the current row, which is why "/records" lands
    // before "/b" in the joined list.
    editor.Table()->setCurrentCell(2, 0);
    QTest::mouseClick(editor.findChild<QToolButton*>(QStringLiteral("m_btnPlus")), Qt::LeftButton);
    EXPECT_EQ(editor.PathList(), QStringLiteral("/a;/records;/b;"));
    EXPECT_EQ(prompts.Count(CScriptedPrompts::Kind::ExistingDirectory), 1);

    // Cancelled folder prompt: nothing added.
    QTest::mouseClick(editor.findChild<QToolButton*>(QStringLiteral("m_btnPlus")), Qt::LeftButton);
    // Three original rows plus "/records" make four; the only scripted answer was already used by
    // the first click.
    EXPECT_EQ(editor.Table()->rowCount(), 4);

    editor.Table()->setCurrentCell(0, 0);
    QTest::mouseClick(editor.findChild<QToolButton*>(QStringLiteral("m_btnDiv")), Qt::LeftButton);
    EXPECT_EQ(editor.PathList(), QStringLiteral("/records;/b;"));
}

TEST(PictureButton, ShowsThePictureOfItsState)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString dir = QDir::tempPath() + QStringLiteral("/orvane_picture_button_test");
    QDir().mkpath(dir);
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        paths << dir + QStringLiteral("/p%1.png").arg(i);
        ASSERT_TRUE(image.save(paths.last()));
    }
    CPictureButton button;
    button.resize(20, 20);
    // Three pictures are not a full set, so nothing is shown and the state reads -1. The fourth
    // picture makes the set usable.
    button.SetPictures(paths.mid(0, 3));
    EXPECT_EQ(button.Shown(), -1);
    button.SetPictures(paths);
    EXPECT_EQ(button.Shown(), CPictureButton::Normal);
    SendMouse(&button, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(button.Shown(), CPictureButton::Pressed);
    SendMouse(&button, QEvent::MouseButtonRelease, QPoint(2, 2), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(button.Shown(), CPictureButton::Normal);
    button.SetDisabledLook(true);
    EXPECT_EQ(button.Shown(), CPictureButton::Disabled);
    QDir(dir).removeRecursively();
}
