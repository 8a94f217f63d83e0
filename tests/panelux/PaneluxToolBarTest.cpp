// The live grid's tool bar: its buttons act on the active window, its split buttons choose the
// shown count, its volume control follows the window's sound.

#include "PaneluxTestSupport.h"

#include <QAction>
#include <QGridLayout>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace panelux_test;

namespace {

// Exercises the tool bar of a live grid through its buttons and split actions and checks the
// signals, the checked marks and the enabled states that follow. Most tests share a fixture with
// 36 cells, 16 of them shown and window 5 active, so a report that names window 5 proves the bar
// used the active window. Control runs both ways: clicks on the bar emit signals, while calls on
// the grid update the bar. Tests that need another grid kind or cell count build their own.
QAction* SplitAction(CPanelux& grid, int number)
{
    for (QAction* action : ToolBar(grid)->findChildren<QAction*>()) {
        // An action without data reads as 0, so the lookup suits non-zero counts. The checkable
        // test keeps out actions that cannot carry the mark of the current split.
        if (action->isCheckable() && action->data().toInt() == number)
            return action;
    }
    // Callers use the result directly, so a count the bar does not offer would crash the test
    // instead of failing it.
    return nullptr;
}

class ToolBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Sixteen of 36 leaves cells that exist but are hidden, and still allows the 36 split to
        // be chosen.
        grid.SetShowWndNo(16);
        grid.SetActiveWnd(5);
    }

    CPanelux grid{nullptr, WND_TYPE_LIVE, 36};
};

TEST_F(ToolBarTest, OnlyTheLiveGridHasOne)
{
    EXPECT_NE(ToolBar(grid), nullptr);
    CPanelux alarm(nullptr, WND_TYPE_ALARM, 9);
    CPanelux playback(nullptr, WND_TYPE_PLAYBACK, 4);
    CPanelux unknown(nullptr, static_cast<_WND_TYPE>(7), 4);
    EXPECT_EQ(ToolBar(alarm), nullptr);
    EXPECT_EQ(ToolBar(playback), nullptr);
    EXPECT_EQ(ToolBar(unknown), nullptr);
    // Any kind above 1 builds playback cells.
    unknown.SetShowWndNo(4);
    EXPECT_NE(CellButton(unknown, 0, "playButton"), nullptr);
}

TEST_F(ToolBarTest, ButtonsReportTheActiveWindow)
{
    QSignalSpy clicks(&grid, &CPanelux::sig_OnWndBtnClick);
    // Listed in click order, which is not the order of the values: capture is 2 and record is 1.
    // Signal i is compared with entry i below.
    const std::pair<const char*, int> buttons[] = {
        {"stopButton", 0}, {"captureButton", 2}, {"recordButton", 1}, {"audioButton", 3}};
    for (const auto& [name, value] : buttons)
        ToolBarButton(grid, name)->click();
    // Stops the test on a wrong count, because the loop below indexes the recorded signals.
    ASSERT_EQ(clicks.count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(clicks.at(i).at(0).toInt(), 5);
        EXPECT_EQ(clicks.at(i).at(1).value<Btn_type_EX>(), buttons[i].second);
    }
}

TEST_F(ToolBarTest, ButtonsStaySilentWithoutAShownActiveWindow)
{
    QSignalSpy clicks(&grid, &CPanelux::sig_OnWndBtnClick);
    // Two separate cases stay silent: no active window at all, and an active window that is not
    // among the shown cells.
    grid.SetActiveWnd(-1);
    ToolBarButton(grid, "stopButton")->click();
    grid.SetActiveWnd(20);  // a cell beyond the 16 shown
    ToolBarButton(grid, "captureButton")->click();
    EXPECT_EQ(clicks.count(), 0);
}

// The click alone moves the bar: it flips the audio mark, enables or disables the volume button to
// match, and still reports the click.
TEST_F(ToolBarTest, AudioTogglesTheVolumeButton)
{
    QToolButton* audio = ToolBarButton(grid, "audioButton");
    QToolButton* volume = ToolBarButton(grid, "volumeButton");
    EXPECT_FALSE(volume->isEnabled());
    QSignalSpy clicks(&grid, &CPanelux::sig_OnWndBtnClick);

    audio->click();
    EXPECT_TRUE(audio->isChecked());
    EXPECT_TRUE(volume->isEnabled());
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(1).value<Btn_type_EX>(), WND_BTN_AUDIO);

    audio->click();
    EXPECT_FALSE(audio->isChecked());
    EXPECT_FALSE(volume->isEnabled());
}

TEST_F(ToolBarTest, RecordIsAToggle)
{
    QToolButton* record = ToolBarButton(grid, "recordButton");
    // The mark flips on the click itself, without a SetWndBtnState call to confirm it.
    record->click();
    EXPECT_TRUE(record->isChecked());
    record->click();
    EXPECT_FALSE(record->isChecked());
}

// Volume needs both the bar enabled and audio checked. Enabling the bar with audio off brings back
// four buttons, and volume joins them after audio is set to 1.
TEST_F(ToolBarTest, EnableKeepsVolumeOffWhileAudioIsOff)
{
    grid.SetToolBtnEnable(false);
    for (const char* name : {"stopButton", "captureButton", "recordButton", "audioButton", "volumeButton"})
        EXPECT_FALSE(ToolBarButton(grid, name)->isEnabled()) << name;

    grid.SetToolBtnEnable(true);
    for (const char* name : {"stopButton", "captureButton", "recordButton", "audioButton"})
        EXPECT_TRUE(ToolBarButton(grid, name)->isEnabled()) << name;
    EXPECT_FALSE(ToolBarButton(grid, "volumeButton")->isEnabled());

    grid.SetWndBtnState(5, WND_BTN_AUDIO, 1);
    grid.SetToolBtnEnable(true);
    EXPECT_TRUE(ToolBarButton(grid, "volumeButton")->isEnabled());
}

TEST_F(ToolBarTest, ActiveWindowStateIsMirroredIntoTheBar)
{
    grid.SetWndBtnState(4, WND_BTN_RECORD, 1);  // not the active window
    EXPECT_FALSE(ToolBarButton(grid, "recordButton")->isChecked());
    // A state for the active window reaches both its cell button and the bar, whereas the one for
    // window 4 above leaves the bar alone.
    grid.SetWndBtnState(5, WND_BTN_RECORD, 1);
    EXPECT_TRUE(ToolBarButton(grid, "recordButton")->isChecked());
    EXPECT_TRUE(CellButton(grid, 5, "recordButton")->isChecked());
    grid.SetWndBtnState(5, WND_BTN_RECORD, 0);
    EXPECT_FALSE(ToolBarButton(grid, "recordButton")->isChecked());

    // With no active window, -1 addresses the bar alone.
    grid.SetActiveWnd(-1);
    grid.SetWndBtnState(-1, WND_BTN_AUDIO, 1);
    EXPECT_TRUE(ToolBarButton(grid, "audioButton")->isChecked());
    EXPECT_TRUE(ToolBarButton(grid, "volumeButton")->isEnabled());
}

TEST_F(ToolBarTest, ChoosingASplitRelaysTheCountAfterReLaying)
{
    // Starts at a value no layout count can have, so a signal that did not come cannot pass for a
    // correct count.
    int laidOutWhenSignalled = -1;
    QObject::connect(&grid, &CPanelux::sig_wndNumberChanged, [&](int) {
        // Looked up inside the slot, because the relayout replaces the layout object. The count
        // seen here shows that the new cells were in place before the signal went out.
        laidOutWhenSignalled = grid.findChild<QGridLayout*>()->count();
    });
    QSignalSpy changed(&grid, &CPanelux::sig_wndNumberChanged);

    SplitAction(grid, 36)->trigger();  // picked from More
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 36);
    EXPECT_EQ(laidOutWhenSignalled, 36);

    ToolBarButton(grid, "split6Button")->click();
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).toInt(), 6);
    EXPECT_EQ(laidOutWhenSignalled, 6);
    // Six shown cells are numbered 0 to 5, so window 5 is the last one that still fits and stays
    // active.
    EXPECT_EQ(grid.GetCurrentWnd(), 5);
}

// A count set by code moves the mark but is not reported, so a slot of sig_wndNumberChanged can
// call SetShowWndNo without setting off the signal again.
TEST_F(ToolBarTest, SetShowWndNoMarksTheSplitWithoutEmitting)
{
    QSignalSpy changed(&grid, &CPanelux::sig_wndNumberChanged);
    grid.SetShowWndNo(4);
    grid.SetShowWndNo(9);
    EXPECT_EQ(changed.count(), 0);
    for (const char* name : {"split1Button", "split4Button", "split6Button", "split8Button", "split16Button"})
        EXPECT_FALSE(ToolBarButton(grid, name)->isChecked()) << name;
    EXPECT_TRUE(ToolBarButton(grid, "split9Button")->isChecked());

    grid.SetShowWndNo(25);
    EXPECT_TRUE(SplitAction(grid, 25)->isChecked());
    // The plain buttons and the actions under More share one mark: choosing 25 clears 9.
    EXPECT_FALSE(ToolBarButton(grid, "split9Button")->isChecked());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ToolBarTest, SplitWithoutAButtonLeavesNoneChecked)
{
    grid.SetShowWndNo(4);
    // The bar has no button for 2, so the mark left by 4 must go, yet the grid still lays out two
    // cells.
    grid.SetShowWndNo(2);
    for (const char* name :
         {"split1Button", "split4Button", "split6Button", "split8Button", "split9Button", "split16Button"})
        EXPECT_FALSE(ToolBarButton(grid, name)->isChecked()) << name;
    EXPECT_EQ(grid.findChild<QGridLayout*>()->count(), 2);
}

// The layout keeps its 16 cells because 25 is more than the grid has, so the bar's mark and the
// laid out count can differ.
TEST(PaneluxToolBar, TwentyFiveOnASixteenCellGridOnlyMarksTheBar)
{
    CPanelux grid(nullptr, WND_TYPE_LIVE, 16);
    grid.SetShowWndNo(16);
    grid.SetShowWndNo(25);
    EXPECT_EQ(grid.findChild<QGridLayout*>()->count(), 16);
    EXPECT_TRUE(SplitAction(grid, 25)->isChecked());
}

// On a live grid SetProgressValue sets the volume and disregards its window argument; the signal
// names active window 5 whichever number is passed. Values are clamped before they are reported,
// so 55 arrives as 10 and -4 as 1.
TEST_F(ToolBarTest, VolumeFollowsProgressOnTheLiveGrid)
{
    QSignalSpy moved(&grid, &CPanelux::sig_SliderMoved);
    grid.SetProgressValue(-1, 6);  // whatever the window
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toInt(), 5);
    EXPECT_EQ(moved.at(0).at(1).toInt(), 6);

    grid.SetProgressValue(3, 6);  // unchanged: nothing reported
    EXPECT_EQ(moved.count(), 1);

    // The slider never leaves 1 to 10.
    grid.SetProgressValue(0, 55);
    ASSERT_EQ(moved.count(), 2);
    EXPECT_EQ(moved.at(1).at(1).toInt(), 10);
    grid.SetProgressValue(0, -4);
    ASSERT_EQ(moved.count(), 3);
    EXPECT_EQ(moved.at(2).at(1).toInt(), 1);
}

TEST(PaneluxToolBar, PlaybackGridProgressOfMinusOneDoesNothing)
{
    CPanelux grid(nullptr, WND_TYPE_PLAYBACK, 4);
    grid.SetShowWndNo(4);
    QSignalSpy moved(&grid, &CPanelux::sig_SliderMoved);
    // A playback grid does use the window number, and -1 names no cell.
    grid.SetProgressValue(-1, 400);
    EXPECT_EQ(moved.count(), 0);
}

TEST(PaneluxToolBar, ButtonsTakeNoFocusAndKeepTheirSizes)
{
    CPanelux grid(nullptr, WND_TYPE_LIVE, 36);
    const std::pair<const char*, QSize> sizes[] = {
        {"stopButton", {75, 25}},   {"captureButton", {80, 25}}, {"recordButton", {75, 25}},
        {"audioButton", {75, 25}},  {"volumeButton", {15, 25}},  {"moreButton", {50, 25}},
        {"split1Button", {41, 25}}, {"split16Button", {41, 25}}};
    for (const auto& [name, size] : sizes) {
        QToolButton* button = ToolBarButton(grid, name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << name;
        // Equal minimum and maximum sizes fix the button, so a layout cannot stretch or shrink it.
        EXPECT_EQ(button->minimumSize(), size) << name;
        EXPECT_EQ(button->maximumSize(), size) << name;
    }
}

} // namespace
