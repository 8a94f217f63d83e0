// PTZ and rectangle mouse modes, driven with the mouse on a shown grid.

#include "PaneluxTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

using namespace panelux_test;

namespace {

using Command = std::pair<int, int>;  // zone, 0 start / 1 stop

// Drives the mouse modes of one picture on a live grid and records what the grid emits. The
// fixture shows four of sixteen cells and aims at cell 2; each test picks a mode with
// SetFunctionParam, sends synthetic mouse events and compares the resulting signals. PTZ commands
// collect in a shared list in the order they are emitted, while rectangle reports are read through
// signal spies. The rectangle reports come from a timer, so those tests must let the event loop
// run.
class MouseModes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The count comes before ShowAt and the picture is measured after it, because the centre
        // depends on the size the layout gives the cell.
        grid.SetShowWndNo(4);
        ShowAt(grid, 800, 600);
        picture = Picture(grid, 2);
        centre = QPoint(picture->width() / 2, picture->height() / 2);
        // The window number is checked on arrival, so the list needs to hold just zone and type.
        QObject::connect(&grid, &CPanelux::sig_SendPtzCommand, [this](int wnd, int zone, int type) {
            EXPECT_EQ(wnd, 2);
            commands.emplace_back(zone, type);
        });
    }

    // A point well inside a zone: dx, dy in units of a third of the half extents.
    QPoint At(int dx, int dy) const
    {
        // Multiplies before dividing to lose less to rounding. On a 400 x 300 picture At(2, 1) is
        // 133 right and 50 down of the centre.
        return centre + QPoint(dx * picture->width() / 6, dy * picture->height() / 6);
    }

    CPanelux grid{nullptr, WND_TYPE_LIVE, 16};
    QWidget* picture = nullptr;
    QPoint centre;
    std::vector<Command> commands;
};

TEST_F(MouseModes, PressAndReleaseInTheCentreStartAndStopZoneZero)
{
    grid.SetFunctionParam(2, WND_MOUSE_PTZ);
    Enter(picture, centre);
    Move(picture, centre, false);
    Press(picture, centre);
    Release(picture, centre);
    EXPECT_EQ(commands, (std::vector<Command>{{0, 0}, {0, 1}}));
}

TEST_F(MouseModes, PressActivatesTheCellBeforeTheFirstCommand)
{
    grid.SetFunctionParam(2, WND_MOUSE_PTZ);
    std::vector<std::string> log;
    // Both slots run directly inside the emission and write to one log, so the log's order is the
    // order of the signals.
    QObject::connect(&grid, &CPanelux::sig_activeWnd, [&](int) { log.push_back("active"); });
    QObject::connect(&grid, &CPanelux::sig_SendPtzCommand, [&](int, int, int) { log.push_back("ptz"); });
    Move(picture, At(2, 0), false);
    Press(picture, At(2, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"active", "ptz"}));
}

TEST_F(MouseModes, DraggingAcrossZonesStopsTheOldAndStartsTheNew)
{
    grid.SetFunctionParam(2, WND_MOUSE_PTZ);
    Move(picture, At(2, 0), false);
    Press(picture, At(2, 0));            // right
    // The slope must stay below that of 22.5 degrees, about 0.41, to remain in the right zone. On
    // a 400 x 300 picture it is 50 / 133, about 0.38, so no command is expected.
    Move(picture, At(2, 1), true);       // still right
    Move(picture, At(2, -2), true);      // right-up
    Release(picture, At(2, -2));
    EXPECT_EQ(commands, (std::vector<Command>{{4, 0}, {4, 1}, {7, 0}, {7, 1}}));
}

TEST_F(MouseModes, TheCentreStopsAndTheNextZoneStarts)
{
    grid.SetFunctionParam(2, WND_MOUSE_PTZ);
    Press(picture, At(2, 0));
    // Reached by dragging, the centre ends the running zone but starts nothing, unlike a press
    // there, which starts zone 0.
    Move(picture, centre, true);
    Move(picture, centre + QPoint(1, 1), true);
    Move(picture, At(-2, 0), true);
    Release(picture, At(-2, 0));
    EXPECT_EQ(commands, (std::vector<Command>{{4, 0}, {4, 1}, {3, 0}, {3, 1}}));
}

TEST_F(MouseModes, DraggingOutOfThePictureStopsAndComingBackStartsAgain)
{
    grid.SetFunctionParam(2, WND_MOUSE_PTZ);
    Press(picture, At(0, -2));  // up
    // Events go straight to the widget, so the position can lie outside it, as it does when a held
    // button keeps the mouse grabbed.
    Move(picture, QPoint(-5, 10), true);
    EXPECT_EQ(picture->cursor().shape(), Qt::ArrowCursor);
    Move(picture, QPoint(-8, 10), true);
    Move(picture, At(0, 2), true);  // back in, down
    Release(picture, At(0, 2));
    // Between the stop of up and the start of down comes a stop for zone 0 that has no start, so a
    // receiver must accept unpaired stops.
    EXPECT_EQ(commands, (std::vector<Command>{{1, 0}, {1, 1}, {0, 1}, {2, 0}, {2, 1}}));
}

TEST_F(MouseModes, HoveringInPtzModeOnlyChangesTheCursor)
{
    grid.SetFunctionParam(2, WND_MOUSE_PTZ);
    Enter(picture, At(2, 2));
    EXPECT_TRUE(picture->hasMouseTracking());
    EXPECT_EQ(picture->cursor().shape(), Qt::PointingHandCursor);
    Move(picture, At(2, 2), false);
    // BitmapCursor is the shape Qt reports for a cursor made from an image, so this shows that a
    // picture cursor replaced the hand.
    EXPECT_EQ(picture->cursor().shape(), Qt::BitmapCursor);
    Move(picture, At(-2, 0), false);
    EXPECT_TRUE(commands.empty());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(picture, &leave);
    EXPECT_FALSE(picture->hasMouseTracking());
}

TEST_F(MouseModes, NoModeSendsNothing)
{
    Press(picture, At(2, 0));
    Move(picture, At(-2, 0), true);
    Release(picture, At(-2, 0));
    EXPECT_TRUE(commands.empty());
}

TEST_F(MouseModes, RectangleDragIsReportedWhileHeldAndOnRelease)
{
    grid.SetFunctionParam(2, WND_MOUSE_RECTANGLE);
    QSignalSpy rectangle(&grid, &CPanelux::sig_RectanglePoint);
    QSignalSpy region(&grid, &CPanelux::sig_SelectRegion);

    const QPoint start(10, 12);
    Press(picture, start);
    Move(picture, QPoint(60, 50), true);
    // The limit is generous for slow machines; wait returns as soon as a report arrives.
    ASSERT_TRUE(rectangle.wait(20000)) << "the 10 ms report did not come";
    EXPECT_EQ(rectangle.last().at(0).toInt(), 2);
    EXPECT_EQ(rectangle.last().at(1).toPoint(), start);
    EXPECT_EQ(rectangle.last().at(2).toPoint(), QPoint(60, 50));

    // Past the edge the point is held on the picture.
    Move(picture, QPoint(picture->width() + 50, picture->height() + 70), true);
    Release(picture, QPoint(picture->width() + 50, picture->height() + 70));

    ASSERT_EQ(region.count(), 1);
    EXPECT_EQ(region.at(0).at(0).toInt(), 2);
    EXPECT_EQ(region.at(0).at(1).toPoint(), start);
    // The far corner is twice the integer half extent, so an odd size loses a pixel: width 401
    // gives 400, and width 400 stays 400.
    const QPoint clamped(2 * (picture->width() / 2), 2 * (picture->height() / 2));
    EXPECT_EQ(region.at(0).at(2).toPoint(), clamped);
    // The release sends one last report with both points at zero, after the region itself has been
    // clamped.
    EXPECT_EQ(rectangle.last().at(1).toPoint(), QPoint(0, 0));
    EXPECT_EQ(rectangle.last().at(2).toPoint(), QPoint(0, 0));

    // The timer stopped with the release: no further reports.
    const int reported = rectangle.count();
    // Long enough for several 10 ms periods, so a timer still running would be noticed.
    EXPECT_FALSE(rectangle.wait(50));
    EXPECT_EQ(rectangle.count(), reported);
}

TEST_F(MouseModes, RectangleClickWithoutMovementEndsAtMinusOne)
{
    grid.SetFunctionParam(2, WND_MOUSE_RECTANGLE);
    QSignalSpy region(&grid, &CPanelux::sig_SelectRegion);
    Press(picture, QPoint(30, 30));
    Release(picture, QPoint(30, 30));
    ASSERT_EQ(region.count(), 1);
    // With no move between press and release there is no end point, and (-1, -1) tells the
    // receiver so.
    EXPECT_EQ(region.at(0).at(2).toPoint(), QPoint(-1, -1));
}

TEST_F(MouseModes, ModeChangeDuringADragLetsTheNewModeHandleTheRelease)
{
    grid.SetFunctionParam(2, WND_MOUSE_RECTANGLE);
    QSignalSpy region(&grid, &CPanelux::sig_SelectRegion);
    Press(picture, QPoint(30, 30));
    grid.SetFunctionParam(2, WND_MOUSE_PTZ);
    Release(picture, QPoint(30, 30));
    EXPECT_EQ(region.count(), 0);
    // The release goes to the mode in force at that moment: PTZ sends a stop for zone 0 although
    // nothing was started, and the rectangle is dropped without a region.
    EXPECT_EQ(commands, (std::vector<Command>{{0, 1}}));
}

} // namespace
