// The grid's own state: shown count, active window, maximise and restore, window handles and
// out-of-range window numbers.

#include "PaneluxTestSupport.h"

#include <QGridLayout>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace panelux_test;

namespace {

// Window 9 is outside the range 0 to 3 that four cells leave, so the active window falls back to 0
// and listeners hear of it exactly once.
TEST(PaneluxGrid, ShrinkingMovesAnActiveWindowThatFallsOutsideToZeroWithOneSignal)
{
    CPanelux grid(nullptr, WND_TYPE_LIVE, 36);
    grid.SetShowWndNo(16);
    grid.SetActiveWnd(9);
    // The spy is created after the set-up calls, so it counts only what the shrinking sends.
    QSignalSpy active(&grid, &CPanelux::sig_activeWnd);

    grid.SetShowWndNo(4);

    ASSERT_EQ(active.count(), 1);
    EXPECT_EQ(active.at(0).at(0).toInt(), 0);
    EXPECT_EQ(grid.GetCurrentWnd(), 0);
}

// Window 2 is below the new count of 4, so it stays active and no signal may suggest a change.
TEST(PaneluxGrid, ShrinkingKeepsAnActiveWindowThatStaysShownWithoutASignal)
{
    CPanelux grid(nullptr, WND_TYPE_LIVE, 36);
    grid.SetShowWndNo(16);
    grid.SetActiveWnd(2);
    QSignalSpy active(&grid, &CPanelux::sig_activeWnd);

    grid.SetShowWndNo(4);

    EXPECT_EQ(active.count(), 0);
    EXPECT_EQ(grid.GetCurrentWnd(), 2);
}

// Listeners learn the first active window through the signal: the first layout must send it once,
// with 0.
TEST(PaneluxGrid, FirstCountActivatesWindowZero)
{
    CPanelux grid(nullptr, WND_TYPE_PLAYBACK, 4);
    QSignalSpy active(&grid, &CPanelux::sig_activeWnd);
    grid.SetShowWndNo(4);
    ASSERT_EQ(active.count(), 1);
    EXPECT_EQ(active.at(0).at(0).toInt(), 0);
}

TEST(PaneluxGrid, SameCountDoesNotRelayOrMoveTheActiveWindow)
{
    CPanelux grid(nullptr, WND_TYPE_LIVE, 16);
    grid.SetShowWndNo(9);
    // The layout object serves as the marker of a re-layout: the same pointer afterwards means the
    // grid was not laid out again.
    QGridLayout* before = grid.findChild<QGridLayout*>();
    grid.SetActiveWnd(5);
    QSignalSpy active(&grid, &CPanelux::sig_activeWnd);

    // The slot takes the same path as SetShowWndNo: repeating the current count of 9 must leave
    // window 5 active and send nothing.
    grid.slot_changePageNo(9);

    EXPECT_EQ(grid.findChild<QGridLayout*>(), before);
    EXPECT_EQ(active.count(), 0);
    EXPECT_EQ(grid.GetCurrentWnd(), 5);
}

// A count of 25 on a grid of 16 cells is refused as a whole, leaving the previous layout with its
// 16 items in place.
TEST(PaneluxGrid, CountAboveTheCellCountIsIgnored)
{
    CPanelux grid(nullptr, WND_TYPE_LIVE, 16);
    grid.SetShowWndNo(16);
    QGridLayout* before = grid.findChild<QGridLayout*>();

    grid.SetShowWndNo(25);

    EXPECT_EQ(grid.findChild<QGridLayout*>(), before);
    EXPECT_EQ(before->count(), 16);
    // isVisibleTo asks whether the cell would show if the grid did, so this works on a grid that
    // was never shown.
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(Cell(grid, i)->isVisibleTo(&grid));
}

// Setting the window that is already active sends the signal again, so listeners must cope with
// repeats. Setting -1 is accepted, stored and reported like any other number.
TEST(PaneluxGrid, SetActiveWndRepeatsTheSignalAndMinusOneLeavesNoActiveWindow)
{
    CPanelux grid(nullptr, WND_TYPE_LIVE, 16);
    grid.SetShowWndNo(4);
    grid.SetActiveWnd(1);
    QSignalSpy active(&grid, &CPanelux::sig_activeWnd);

    grid.SetActiveWnd(1);
    ASSERT_EQ(active.count(), 1);
    EXPECT_EQ(active.at(0).at(0).toInt(), 1);
    EXPECT_EQ(grid.GetCurrentWnd(), 1);

    grid.SetActiveWnd(-1);
    ASSERT_EQ(active.count(), 2);
    EXPECT_EQ(active.at(1).at(0).toInt(), -1);
    EXPECT_EQ(grid.GetCurrentWnd(), -1);
}

// The number is stored unchecked, so GetCurrentWnd can return one for which no cell exists, here
// 40 with nine cells; callers must not use it as an index untested.
TEST(PaneluxGrid, SetActiveWndStoresANumberWithoutACell)
{
    CPanelux grid(nullptr, WND_TYPE_ALARM, 9);
    grid.SetShowWndNo(9);
    grid.SetActiveWnd(40);
    EXPECT_EQ(grid.GetCurrentWnd(), 40);
    // The next re-layout brings it back among the shown cells.
    grid.SetShowWndNo(4);
    EXPECT_EQ(grid.GetCurrentWnd(), 0);
}

// With 16 cells the valid numbers are 0 to 15, and 16 is the first that gives null. A handle can
// be fetched before the first layout and stays the same while its cell is hidden and shown again.
TEST(PaneluxGrid, GetHwndIsNullOutOfRangeAndStableForHiddenCells)
{
    CPanelux grid(nullptr, WND_TYPE_LIVE, 16);
    EXPECT_EQ(grid.GetHWND(-1), nullptr);
    EXPECT_EQ(grid.GetHWND(16), nullptr);
    EXPECT_EQ(grid.GetHWND(1000), nullptr);

    void* handle = grid.GetHWND(12);
    ASSERT_NE(handle, nullptr);
    grid.SetShowWndNo(4);  // cell 12 is hidden now
    EXPECT_FALSE(Cell(grid, 12)->isVisibleTo(&grid));
    EXPECT_EQ(grid.GetHWND(12), handle);
    grid.SetShowWndNo(16);
    EXPECT_EQ(grid.GetHWND(12), handle);

    // Every cell has its own target, and it is a widget of this grid.
    auto* widget = static_cast<QWidget*>(handle);
    EXPECT_TRUE(grid.isAncestorOf(widget));
    EXPECT_NE(grid.GetHWND(11), handle);
}

TEST(PaneluxGrid, PictureAreaCanBeGivenANativeWindow)
{
    CPanelux grid(nullptr, WND_TYPE_PLAYBACK, 4);
    grid.SetShowWndNo(4);
    ShowAt(grid, 640, 480);
    auto* picture = static_cast<QWidget*>(grid.GetHWND(3));
    // winId makes Qt create a native window for the picture. GetHWND returns the widget pointer,
    // not that window id, so the result must be the same afterwards.
    EXPECT_NE(picture->winId(), WId(0));
    EXPECT_EQ(static_cast<QWidget*>(grid.GetHWND(3)), picture);
}

TEST(PaneluxGrid, DoubleClickMaximisesAndASecondOneRestores)
{
    CPanelux grid(nullptr, WND_TYPE_ALARM, 16);
    grid.SetShowWndNo(9);
    ShowAt(grid, 900, 900);
    // The size is taken in the nine-cell layout as the measure for the maximised cell.
    const QSize smallSize = Cell(grid, 3)->size();

    DoubleClick(Picture(grid, 3), QPoint(5, 5));
    // Pending layout events have to run first, or the cell would still have its old size.
    QApplication::processEvents();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(Cell(grid, i)->isVisible(), i == 3) << "cell " << i;
    // More than double, not an exact width, leaves room for margins and spacing.
    EXPECT_GT(Cell(grid, 3)->width(), smallSize.width() * 2) << "the cell fills the grid";

    DoubleClick(Picture(grid, 3), QPoint(5, 5));
    QApplication::processEvents();
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(Cell(grid, i)->isVisible()) << "cell " << i;
    // Restoring brings back only the nine cells shown before, not all 16.
    EXPECT_FALSE(Cell(grid, 9)->isVisible());
}

TEST(PaneluxGrid, ReLayoutEndsAMaximisedView)
{
    CPanelux grid(nullptr, WND_TYPE_ALARM, 16);
    grid.SetShowWndNo(9);
    ShowAt(grid, 900, 900);
    DoubleClick(Picture(grid, 2), QPoint(5, 5));
    // A new count while window 2 is maximised must also clear the maximised state, or the next
    // double click would restore instead of maximise.
    grid.SetShowWndNo(4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Cell(grid, i)->isVisible()) << "cell " << i;
    // Back in the normal state: the next double click maximises again.
    DoubleClick(Picture(grid, 1), QPoint(5, 5));
    EXPECT_FALSE(Cell(grid, 0)->isVisible());
    EXPECT_TRUE(Cell(grid, 1)->isVisible());
}

// With one window there is nothing to maximise, so a double click in PTZ mode has no effect at
// all. Rectangle mode still reports it, whatever the count.
TEST(PaneluxGrid, SingleWindowIgnoresDoubleClicksOutsideRectangleMode)
{
    CPanelux grid(nullptr, WND_TYPE_LIVE, 16);
    grid.SetShowWndNo(1);
    ShowAt(grid, 400, 300);
    QSignalSpy dbClick(&grid, &CPanelux::sig_DbClickWnd);
    grid.SetFunctionParam(0, WND_MOUSE_PTZ);

    DoubleClick(Picture(grid, 0), QPoint(5, 5));

    EXPECT_TRUE(Cell(grid, 0)->isVisible());
    EXPECT_EQ(dbClick.count(), 0);

    grid.SetFunctionParam(0, WND_MOUSE_RECTANGLE);
    DoubleClick(Picture(grid, 0), QPoint(5, 5));
    ASSERT_EQ(dbClick.count(), 1);
    EXPECT_EQ(dbClick.at(0).at(0).toInt(), 0);
}

TEST(PaneluxGrid, RectangleModeDoubleClickReportsInsteadOfMaximising)
{
    CPanelux grid(nullptr, WND_TYPE_LIVE, 16);
    grid.SetShowWndNo(4);
    ShowAt(grid, 800, 600);
    grid.SetFunctionParam(2, 7);  // any value other than 0 and 1 is rectangle mode
    QSignalSpy dbClick(&grid, &CPanelux::sig_DbClickWnd);
    // In rectangle mode only sig_DbClickWnd reports the double click; this second signal must stay
    // silent.
    QSignalSpy never(&grid, &CPanelux::sig_OnDbWndClick);

    DoubleClick(Picture(grid, 2), QPoint(5, 5));

    ASSERT_EQ(dbClick.count(), 1);
    EXPECT_EQ(dbClick.at(0).at(0).toInt(), 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Cell(grid, i)->isVisible()) << "cell " << i;
    EXPECT_EQ(never.count(), 0);
}

TEST(PaneluxGrid, OutOfRangeWindowNumbersAreNoOps)
{
    for (_WND_TYPE type : {WND_TYPE_LIVE, WND_TYPE_ALARM, WND_TYPE_PLAYBACK}) {
        CPanelux grid(nullptr, type, 4);
        grid.SetShowWndNo(4);
        grid.SetActiveWnd(1);
        QSignalSpy anything(&grid, &CPanelux::sig_activeWnd);
        // One number below the range, the first one past the end of four cells, and one far beyond
        // it.
        for (int wnd : {-1, 4, 99}) {
            grid.ResetWnd(wnd);
            grid.SetFunctionParam(wnd, WND_MOUSE_PTZ);
            grid.SetMessage(wnd, QStringLiteral("lost"));
            grid.SetSpeedInfo(wnd, 1024);
            grid.SetWndBtnState(wnd, WND_BTN_AUDIO, 1);
            if (type != WND_TYPE_LIVE)
                grid.SetProgressValue(wnd, 500);
        }
        // Neither a signal nor a changed active window: a wrong number must not touch window 1.
        EXPECT_EQ(anything.count(), 0);
        EXPECT_EQ(grid.GetCurrentWnd(), 1);
    }
}

// A negative count is still laid out, unlike one above the cell count: the layout exists but holds
// no items, and all four cells are hidden.
TEST(PaneluxGrid, NegativeCountsPlaceNothing)
{
    CPanelux grid(nullptr, WND_TYPE_ALARM, 4);
    grid.SetShowWndNo(-3);
    EXPECT_EQ(grid.findChild<QGridLayout*>()->count(), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(Cell(grid, i)->isVisibleTo(&grid));
}

TEST(PaneluxGrid, RightPressActivatesThenReports)
{
    CPanelux grid(nullptr, WND_TYPE_LIVE, 16);
    grid.SetShowWndNo(4);
    ShowAt(grid, 800, 600);
    // Both signals write to one log because two separate spies could count them but not show which
    // came first. A handler of the right click can thus rely on GetCurrentWnd already naming the
    // clicked window.
    std::vector<std::string> log;
    QObject::connect(&grid, &CPanelux::sig_activeWnd, [&](int w) { log.push_back("active " + std::to_string(w)); });
    QObject::connect(&grid, &CPanelux::sig_OnRightMouseClick,
                     [&](int w) { log.push_back("right " + std::to_string(w)); });

    Press(Picture(grid, 3), QPoint(10, 10), Qt::RightButton);
    Release(Picture(grid, 3), QPoint(10, 10), Qt::RightButton);

    EXPECT_EQ(log, (std::vector<std::string>{"active 3", "right 3"}));
    EXPECT_EQ(grid.GetCurrentWnd(), 3);
}

TEST(PaneluxGrid, LeftPressActivatesTheCell)
{
    CPanelux grid(nullptr, WND_TYPE_PLAYBACK, 4);
    grid.SetShowWndNo(4);
    ShowAt(grid, 800, 600);
    QSignalSpy active(&grid, &CPanelux::sig_activeWnd);
    Press(Picture(grid, 2), QPoint(10, 10));
    Release(Picture(grid, 2), QPoint(10, 10));
    // The press alone activates; a count of 1 after the release shows that the release adds no
    // second signal.
    ASSERT_EQ(active.count(), 1);
    EXPECT_EQ(active.at(0).at(0).toInt(), 2);
    EXPECT_EQ(grid.GetCurrentWnd(), 2);
}

// The grid is deleted before its parent page, and Qt takes a deleted child off its parent's list,
// so the page does not delete it again.
TEST(PaneluxGrid, DeletingTheGridWithItsPageReleasesEverything)
{
    QWidget page;
    QPointer<QWidget> picture;
    {
        auto* grid = new CPanelux(&page, WND_TYPE_LIVE, 36);
        grid->SetShowWndNo(36);
        // The last of the 36 cells is watched. QPointer becomes null when its widget is destroyed,
        // which shows that the picture went with the grid.
        picture = static_cast<QWidget*>(grid->GetHWND(35));
        delete grid;
    }
    EXPECT_TRUE(picture.isNull());
}

} // namespace
