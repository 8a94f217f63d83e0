// The three kinds of cells: their buttons, the states the grid mirrors into them, messages,
// speed texts and the playback position.

#include "PaneluxTestSupport.h"

#include <QEnterEvent>
#include <QFrame>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace panelux_test;

namespace {

// Records activations and button clicks of a grid in the order they arrive.
struct EventLog
{
    // Both lambdas capture this and stay connected as long as the grid lives, so an EventLog must
    // not be copied or moved, and the grid must not emit these signals once the log is gone. The
    // connections are direct, which makes the order of entries the order of emission.
    explicit EventLog(CPanelux& grid)
    {
        QObject::connect(&grid, &CPanelux::sig_activeWnd,
                         [this](int w) { entries.push_back("active " + std::to_string(w)); });
        QObject::connect(&grid, &CPanelux::sig_OnWndBtnClick, [this](int w, Btn_type_EX b) {
            entries.push_back("button " + std::to_string(w) + " " + std::to_string(int(b)));
        });
    }
    std::vector<std::string> entries;
};

// One button of one kind of cell and the signals its click must cause. The same number can belong
// to different buttons: recordButton in a live cell and saveButton in a playback cell both report
// 1.
struct ButtonCase
{
    _WND_TYPE kind;
    const char* button;
    int value;
    // True when sig_activeWnd must arrive before the button signal, false when the click must
    // leave the active window alone.
    bool activatesFirst;
};

// The kind indexes the array directly, so the enum values have to run 0, 1, 2 in the order live,
// alarm, playback. The prefix keeps the names unique, since all three kinds have a stopButton: the
// results are Live_stopButton, Alarm_stopButton and Playback_stopButton.
std::string ButtonCaseName(const ::testing::TestParamInfo<ButtonCase>& info)
{
    const char* kinds[] = {"Live", "Alarm", "Playback"};
    return std::string(kinds[info.param.kind]) + "_" + info.param.button;
}

class CellButtons : public ::testing::TestWithParam<ButtonCase>
{};

// Window 0 is active and the click goes to window 2, so an activation cannot go unnoticed. The
// audioButton case must log "active 2" and then "button 2 3", while playButton must log "button 2
// 5" alone.
TEST_P(CellButtons, ClickReportsTheButtonWithTheWindow)
{
    const ButtonCase& c = GetParam();
    CPanelux grid(nullptr, c.kind, 4);
    grid.SetShowWndNo(4);
    EventLog log(grid);  // after the first activation of window 0
    QToolButton* button = CellButton(grid, 2, c.button);
    ASSERT_NE(button, nullptr) << c.button;

    button->click();

    // Comparing whole lists checks the order of the signals and also fails on a repeated or
    // additional one.
    std::vector<std::string> expected;
    if (c.activatesFirst)
        expected.push_back("active 2");
    expected.push_back("button 2 " + std::to_string(c.value));
    EXPECT_EQ(log.entries, expected);
}

// Live and alarm buttons activate their window first. In a playback cell only configButton does
// so; the other buttons there report the click without changing the active window.
INSTANTIATE_TEST_SUITE_P(
    Panelux, CellButtons,
    ::testing::Values(ButtonCase{WND_TYPE_LIVE, "audioButton", 3, true},
                      ButtonCase{WND_TYPE_LIVE, "recordButton", 1, true},
                      ButtonCase{WND_TYPE_LIVE, "stopButton", 0, true},
                      ButtonCase{WND_TYPE_LIVE, "captureButton", 2, true},
                      ButtonCase{WND_TYPE_ALARM, "stopButton", 0, true},
                      ButtonCase{WND_TYPE_PLAYBACK, "playButton", 5, false},
                      ButtonCase{WND_TYPE_PLAYBACK, "stopButton", 0, false},
                      ButtonCase{WND_TYPE_PLAYBACK, "fastButton", 6, false},
                      ButtonCase{WND_TYPE_PLAYBACK, "slowButton", 7, false},
                      ButtonCase{WND_TYPE_PLAYBACK, "saveButton", 1, false},
                      ButtonCase{WND_TYPE_PLAYBACK, "captureButton", 2, false},
                      ButtonCase{WND_TYPE_PLAYBACK, "openButton", 4, false},
                      ButtonCase{WND_TYPE_PLAYBACK, "configButton", 8, true}),
    ButtonCaseName);

TEST(PaneluxCell, LiveTitleBarIsHiddenAlarmAndPlaybackShowIt)
{
    for (_WND_TYPE kind : {WND_TYPE_LIVE, WND_TYPE_ALARM, WND_TYPE_PLAYBACK}) {
        CPanelux grid(nullptr, kind, 4);
        grid.SetShowWndNo(4);
        // isVisible is true only when the parents are shown too, so the grid has to be on screen
        // before the title bar can be judged.
        ShowAt(grid, 800, 600);
        auto* title = Cell(grid, 0)->findChild<QWidget*>(QStringLiteral("TitleWidget"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->isVisible(), kind != WND_TYPE_LIVE) << "kind " << kind;
    }
}

struct StateCase
{
    _WND_TYPE kind;
    Btn_type_EX type;
    const char* button;  // the cell button that shows it, or nullptr for none
};

// Runs once for each pair of cell kind and button state, including pairs for which the cell has
// nothing to show.
class MirroredStates : public ::testing::TestWithParam<StateCase>
{};

TEST_P(MirroredStates, SetWndBtnStateChecksOnlyTheMatchingCellButton)
{
    const StateCase& c = GetParam();
    CPanelux grid(nullptr, c.kind, 4);
    grid.SetShowWndNo(4);
    // All buttons of the cell are collected, not just the expected one, so a state that reaches a
    // wrong button is caught.
    const QList<QToolButton*> before = Cell(grid, 1)->findChildren<QToolButton*>();

    grid.SetWndBtnState(1, c.type, 1);

    for (QToolButton* button : before) {
        // With a null button name this is false for each button, which turns the loop into a check
        // that the cell ignored the state.
        const bool expected = c.button && button->objectName() == QLatin1String(c.button);
        EXPECT_EQ(button->isChecked(), expected) << button->objectName().toStdString();
    }
    // Switching off is tested only where switching on had an effect.
    if (c.button) {
        grid.SetWndBtnState(1, c.type, 0);
        EXPECT_FALSE(CellButton(grid, 1, c.button)->isChecked());
    }
}

// The same state lands on different buttons by kind: WND_BTN_RECORD checks recordButton in a live
// cell, saveButton in a playback cell and nothing in an alarm cell.
INSTANTIATE_TEST_SUITE_P(
    Panelux, MirroredStates,
    ::testing::Values(StateCase{WND_TYPE_LIVE, WND_BTN_AUDIO, "audioButton"},
                      StateCase{WND_TYPE_LIVE, WND_BTN_RECORD, "recordButton"},
                      StateCase{WND_TYPE_LIVE, WND_BTN_PLAY, nullptr},
                      StateCase{WND_TYPE_LIVE, WND_BTN_STOP, nullptr},
                      StateCase{WND_TYPE_ALARM, WND_BTN_AUDIO, nullptr},
                      StateCase{WND_TYPE_ALARM, WND_BTN_RECORD, nullptr},
                      StateCase{WND_TYPE_PLAYBACK, WND_BTN_AUDIO, nullptr},
                      StateCase{WND_TYPE_PLAYBACK, WND_BTN_RECORD, "saveButton"},
                      StateCase{WND_TYPE_PLAYBACK, WND_BTN_PLAY, "playButton"},
                      StateCase{WND_TYPE_PLAYBACK, WND_BTN_FAST, nullptr}));

// The number -1 stands neither for all windows nor for the active one: the call must leave the
// four cells and the tool bar as they were.
TEST(PaneluxCell, MinusOneChangesNoCell)
{
    CPanelux grid(nullptr, WND_TYPE_LIVE, 4);
    grid.SetShowWndNo(4);
    grid.SetWndBtnState(-1, WND_BTN_AUDIO, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(CellButton(grid, i, "audioButton")->isChecked());
    // Window 0 is active, so the tool bar did not follow either.
    EXPECT_FALSE(ToolBarButton(grid, "audioButton")->isChecked());
}

TEST(PaneluxCell, ResetReturnsTheLiveCellToItsIdleLook)
{
    CPanelux grid(nullptr, WND_TYPE_LIVE, 4);
    grid.SetShowWndNo(4);
    // Window 2 is given both button states, a message and a mouse mode first, so the reset has
    // something to undo.
    grid.SetWndBtnState(2, WND_BTN_AUDIO, 1);
    grid.SetWndBtnState(2, WND_BTN_RECORD, 1);
    grid.SetMessage(2, QStringLiteral("Connecting"));
    grid.SetFunctionParam(2, WND_MOUSE_RECTANGLE);

    grid.ResetWnd(2);

    EXPECT_FALSE(CellButton(grid, 2, "audioButton")->isChecked());
    EXPECT_FALSE(CellButton(grid, 2, "recordButton")->isChecked());
    // Mouse mode off: a double click maximises again instead of being reported.
    QSignalSpy dbClick(&grid, &CPanelux::sig_DbClickWnd);
    // The grid is shown only now because the last check depends on real visibility.
    ShowAt(grid, 800, 600);
    DoubleClick(Picture(grid, 2), QPoint(5, 5));
    EXPECT_EQ(dbClick.count(), 0);
    // Cell 0 disappearing is the sign that cell 2 was maximised.
    EXPECT_FALSE(Cell(grid, 0)->isVisible());
}

// The tool bar follows the active window, so resetting window 3 must leave it enabled while
// resetting window 1, the active one, must disable it.
TEST(PaneluxCell, ResetOfTheActiveWindowDisablesTheToolBar)
{
    CPanelux grid(nullptr, WND_TYPE_LIVE, 4);
    grid.SetShowWndNo(4);
    grid.SetActiveWnd(1);
    // Enabled explicitly after the activation, so that the disabled buttons at the end can only
    // come from the reset.
    grid.SetToolBtnEnable(true);

    grid.ResetWnd(3);  // not the active window
    EXPECT_TRUE(ToolBarButton(grid, "stopButton")->isEnabled());

    grid.ResetWnd(1);
    for (const char* name : {"stopButton", "captureButton", "recordButton", "audioButton", "volumeButton"})
        EXPECT_FALSE(ToolBarButton(grid, name)->isEnabled()) << name;
}

TEST(PaneluxCell, PlaybackResetClearsPositionSpeedAndButtons)
{
    CPanelux grid(nullptr, WND_TYPE_PLAYBACK, 4);
    grid.SetShowWndNo(4);
    auto* slider = Cell(grid, 1)->findChild<QSlider*>(QStringLiteral("positionSlider"));
    auto* speed = Cell(grid, 1)->findChild<QLabel*>(QStringLiteral("speedLabel"));
    // Written as every other speed is.
    EXPECT_EQ(speed->text(), QStringLiteral("1X"));
    grid.SetProgressValue(1, 640);
    // 1024 is normal speed, so 2048 reads as 2X.
    grid.SetSpeedInfo(1, 2048);
    grid.SetWndBtnState(1, WND_BTN_PLAY, 1);
    grid.SetWndBtnState(1, WND_BTN_RECORD, 1);
    EXPECT_EQ(slider->value(), 640);
    EXPECT_EQ(speed->text(), QStringLiteral("2X"));

    grid.ResetWnd(1);

    EXPECT_EQ(slider->value(), 0);
    // A reset leaves the speed label empty; it does not go back to the 1X that a new cell shows.
    EXPECT_EQ(speed->text(), QString());
    EXPECT_FALSE(CellButton(grid, 1, "playButton")->isChecked());
    EXPECT_FALSE(CellButton(grid, 1, "saveButton")->isChecked());
}

// The text is the value divided by 1024, written only for powers of two from 1/8 to 8: 256 gives
// 1/4X and 4096 gives 4X. A value between the steps such as 1536, zero or a negative one gives no
// text.
TEST(PaneluxCell, SpeedTexts)
{
    const std::pair<int, const char*> cases[] = {
        {128, "1/8X"}, {256, "1/4X"}, {512, "1/2X"}, {1024, "1X"}, {2048, "2X"},
        {4096, "4X"},  {8192, "8X"},  {1536, ""},    {0, ""},      {-1024, ""}};
    CPanelux grid(nullptr, WND_TYPE_PLAYBACK, 4);
    grid.SetShowWndNo(4);
    auto* speed = Cell(grid, 0)->findChild<QLabel*>(QStringLiteral("speedLabel"));
    // One label is reused in table order, so 1536 coming after 8192 also proves that an unknown
    // speed clears the old 8X instead of leaving it.
    for (const auto& [value, text] : cases) {
        grid.SetSpeedInfo(0, value);
        EXPECT_EQ(speed->text().toStdString(), text) << value;
    }
}

TEST(PaneluxCell, ProgressIsDroppedWhileTheOperatorHoldsTheSlider)
{
    CPanelux grid(nullptr, WND_TYPE_PLAYBACK, 4);
    grid.SetShowWndNo(4);
    // The slider report carries the active window's number, so window 3 has to be active for the 3
    // expected below.
    grid.SetActiveWnd(3);
    auto* slider = Cell(grid, 3)->findChild<QSlider*>(QStringLiteral("positionSlider"));
    QSignalSpy moved(&grid, &CPanelux::sig_SliderMoved);

    grid.SetProgressValue(3, 100);
    slider->setSliderDown(true);  // the operator grabs the handle
    slider->setValue(700);
    // While the handle is down the update to 120 must be dropped, otherwise playback would pull
    // the slider away from the 700 the operator chose.
    grid.SetProgressValue(3, 120);
    EXPECT_EQ(slider->value(), 700);
    EXPECT_EQ(moved.count(), 0);

    // Releasing the handle is what sends the report, once, with the final position. The earlier
    // setValue while it was held sent nothing.
    slider->setSliderDown(false);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toInt(), 3);
    EXPECT_EQ(moved.at(0).at(1).toInt(), 700);

    // After the release updates are accepted again, and moving the slider this way must not be
    // reported, or playback progress would look like a seek.
    grid.SetProgressValue(3, 130);
    EXPECT_EQ(slider->value(), 130);
    EXPECT_EQ(moved.count(), 1) << "a progress update is no operator move";
}

// The slider belongs to cell 2 but window 1 is active, and the report must name window 1 with
// position 250. setSliderDown involves no mouse press, so handling the slider here does not
// activate cell 2.
TEST(PaneluxCell, SliderReleaseReportsTheGridsActiveWindow)
{
    CPanelux grid(nullptr, WND_TYPE_PLAYBACK, 4);
    grid.SetShowWndNo(4);
    grid.SetActiveWnd(1);
    auto* slider = Cell(grid, 2)->findChild<QSlider*>(QStringLiteral("positionSlider"));
    QSignalSpy moved(&grid, &CPanelux::sig_SliderMoved);
    slider->setSliderDown(true);
    slider->setValue(250);
    slider->setSliderDown(false);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toInt(), 1);
    EXPECT_EQ(moved.at(0).at(1).toInt(), 250);
}

// The setters can be called on any kind of grid. An alarm cell has no slider, so the calls must
// pass without a report.
TEST(PaneluxCell, AlarmCellIgnoresProgressAndSpeed)
{
    CPanelux grid(nullptr, WND_TYPE_ALARM, 9);
    grid.SetShowWndNo(9);
    QSignalSpy moved(&grid, &CPanelux::sig_SliderMoved);
    grid.SetProgressValue(0, 500);
    grid.SetSpeedInfo(0, 1024);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_TRUE(Cell(grid, 0)->findChildren<QSlider*>().isEmpty());
}

TEST(PaneluxCell, PlaybackToolBarsShowOnlyForTheActiveCell)
{
    CPanelux grid(nullptr, WND_TYPE_PLAYBACK, 4);
    grid.SetShowWndNo(4);  // window 0 becomes active, which shows its bars
    ShowAt(grid, 800, 600);
    QWidget* cell = Cell(grid, 1);
    auto* top = cell->findChild<QWidget*>(QStringLiteral("topToolBar"));
    auto* bottom = cell->findChild<QWidget*>(QStringLiteral("playToolBar"));
    ASSERT_TRUE(top && bottom);

    // The event is built and sent by hand, so the test does not depend on where the real mouse
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), cell->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(cell, &enter);
    // Hovering alone is not enough: window 0 is still active, so the bars of cell 1 stay hidden.
    EXPECT_FALSE(top->isVisible());
    EXPECT_FALSE(bottom->isVisible());

    grid.SetActiveWnd(1);
    EXPECT_TRUE(top->isVisible());
    EXPECT_TRUE(bottom->isVisible());
    // The lower bar spans the cell and takes its last 25 pixels: in a cell 300 high it starts at y
    // 275.
    EXPECT_EQ(bottom->geometry(), QRect(0, cell->height() - 25, cell->width(), 25));
    // The upper bar is placed 61 pixels left of the middle and 24 down, so in a cell 400 wide its
    // left edge is at x 139.
    EXPECT_EQ(top->pos(), QPoint(cell->width() / 2 - 61, 24));

    // Deactivation leaves them; leaving the cell hides them.
    grid.SetActiveWnd(0);
    EXPECT_TRUE(top->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(cell, &leave);
    EXPECT_FALSE(top->isVisible());
    EXPECT_FALSE(bottom->isVisible());
}

TEST(PaneluxCell, MessageIsDrawnOverThePicture)
{
    CPanelux grid(nullptr, WND_TYPE_LIVE, 4);
    grid.SetShowWndNo(1);
    ShowAt(grid, 400, 300);
    QWidget* picture = Picture(grid, 0);
    // The idle rendering is the reference for both comparisons, so nothing else about the picture
    // may change between the grabs.
    const QImage idle = picture->grab().toImage();

    grid.SetMessage(0, QStringLiteral("No video"));
    const QImage withText = picture->grab().toImage();
    EXPECT_NE(idle, withText);

    // An empty text removes the message, and the picture must match the idle one pixel for pixel.
    grid.SetMessage(0, QString());
    EXPECT_EQ(picture->grab().toImage(), idle);
}

// Pixels of a strong red in a picture: the recording mark.
int RedPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The comparison adds 1 or 0. The limits leave room for shades of red: (200, 60, 60)
            // counts, (200, 90, 60) does not.
            n += c.red() > 180 && c.green() < 80 && c.blue() < 80;
        }
    return n;
}

TEST(PaneluxCell, ARecordingWindowShowsARedMarkUntilItStopsOrResets)
{
    for (_WND_TYPE kind : {WND_TYPE_LIVE, WND_TYPE_PLAYBACK}) {
        SCOPED_TRACE(int(kind));
        CPanelux grid(nullptr, kind, 4);
        grid.SetShowWndNo(4);
        ShowAt(grid, 800, 600);
        QWidget* picture = Picture(grid, 1);
        // The picture must hold no red before recording, or the later counts would prove nothing
        // about the mark.
        EXPECT_EQ(RedPixels(picture->grab().toImage()), 0);
        grid.SetWndBtnState(1, WND_BTN_RECORD, 1);
        // More than 40 pixels asks for a mark of visible size, not a few stray dots.
        EXPECT_GT(RedPixels(picture->grab().toImage()), 40) << "the mark shows while recording";
        EXPECT_EQ(RedPixels(Picture(grid, 0)->grab().toImage()), 0) << "only on its own window";
        grid.SetWndBtnState(1, WND_BTN_RECORD, 0);
        EXPECT_EQ(RedPixels(picture->grab().toImage()), 0);
        // Recording is switched on again so that the reset, not the earlier switch-off, has to
        // remove the mark.
        grid.SetWndBtnState(1, WND_BTN_RECORD, 1);
        grid.ResetWnd(1);
        EXPECT_EQ(RedPixels(picture->grab().toImage()), 0) << "a reset window records nothing";
    }
}

TEST(PaneluxCell, ACaptureFlashesItsWindowBriefly)
{
    CPanelux grid(nullptr, WND_TYPE_LIVE, 4);
    grid.SetShowWndNo(4);
    ShowAt(grid, 800, 600);
    QWidget* picture = Picture(grid, 2);
    // Both pictures are taken before the flash: one to see it come and go on window 2, the other
    // to see that window 0 stays untouched.
    const QImage idle = picture->grab().toImage();
    const QImage other = Picture(grid, 0)->grab().toImage();
    grid.ShowCaptureSign(2);
    EXPECT_NE(picture->grab().toImage(), idle);
    EXPECT_EQ(Picture(grid, 0)->grab().toImage(), other) << "only on its own window";
    // It goes by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return picture->grab().toImage() == idle; }, 5000));
}

TEST(PaneluxCell, EveryToolBarButtonSaysWhatItDoes)
{
    CPanelux grid(nullptr, WND_TYPE_LIVE, 4);
    grid.SetShowWndNo(4);
    ShowAt(grid, 800, 600);
    auto* bar = grid.findChild<QFrame*>(QStringLiteral("monitorToolBar"));
    ASSERT_NE(bar, nullptr);
    const QList<QToolButton*> buttons = bar->findChildren<QToolButton*>();
    // Without a minimum count the loop below would pass on an empty list.
    ASSERT_GE(buttons.size(), 12);
    for (const QToolButton* button : buttons)
        EXPECT_FALSE(button->toolTip().isEmpty()) << button->objectName().toStdString();
    EXPECT_EQ(ToolBarButton(grid, "captureButton")->toolTip(), ToolBarButton(grid, "captureButton")->text());
}

TEST(PaneluxCell, EveryPictureButtonOfAPlaybackOrAlarmCellSaysWhatItDoes)
{
    for (_WND_TYPE kind : {WND_TYPE_PLAYBACK, WND_TYPE_ALARM}) {
        CPanelux grid(nullptr, kind, 4);
        grid.SetShowWndNo(4);
        const QList<QToolButton*> buttons = Cell(grid, 0)->findChildren<QToolButton*>();
        // Guards against a loop over no buttons, which would check nothing.
        ASSERT_FALSE(buttons.isEmpty());
        for (const QToolButton* button : buttons)
            EXPECT_FALSE(button->toolTip().isEmpty()) << int(kind) << " " << button->objectName().toStdString();
    }
}

} // namespace
