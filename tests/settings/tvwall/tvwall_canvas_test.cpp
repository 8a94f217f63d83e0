// The TV-wall canvas driven with the mouse and keys: monitors drawn with a rubber band, moved
// and resized on the grid without overlapping, decoders bound by drops, screens selected in
// locked mode and monitors removed.
#include "TVWallFixture.h"

#include "settings/tvwall/CGridPanel.h"
#include "settings/tvwall/CGridPanelItem.h"
#include "settings/tvwall/CMyLabel.h"
#include "settings/tvwall/CTVWall.h"
#include "settings/tvwall/FormResizer.h"
#include "settings/tvwall/SizeHandleRect.h"

#include <QApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// Drives a shown wall with synthetic mouse, key and drop events and checks the monitors that
// result. The tests draw their monitors with Band, then compare geometry, the canvas's item map,
// the wall's decoder index and the wall's signals. These have to agree: a monitor that moves,
// loses its decoder or is removed must show it in the map or the index too. Edit mode allows
// drawing and moving, locked mode allows selecting screens, so the order of the changeEditMode
// calls decides what a gesture does.
class TVWallCanvasTest : public TVWallFixture {
protected:
    void SetUp() override
    {
        TVWallFixture::SetUp();
        m_wall = std::make_unique<CTVWall>();
        m_wall->resize(900, 700);
        m_wall->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_wall.get()));
        m_canvas = m_wall->canvas();
    }
    // The wall goes before the fixture's own TearDown, so no widget outlives what the fixture set
    // up.
    void TearDown() override
    {
        m_wall.reset();
        TVWallFixture::TearDown();
    }
    // Centre of a 20-pixel grid cell: Cell(2, 3) is (50, 70), well away from the grid lines that
    // part one cell from the next.
    static QPoint Cell(int cx, int cy) { return QPoint(cx * 20 + 10, cy * 20 + 10); }
    // A rubber band from one cell to another, as the operator drags it.
    CGridPanelItem* Band(int x1, int y1, int x2, int y2)
    {
        // The count tells whether a monitor was made; its top left corner, which must be the press
        // cell's, tells which one it is.
        const int before = m_canvas->items().size();
        QTest::mousePress(m_canvas, Qt::LeftButton, {}, Cell(x1, y1));
        QTest::mouseMove(m_canvas, Cell(x2, y2));
        QTest::mouseRelease(m_canvas, Qt::LeftButton, {}, Cell(x2, y2));
        if (m_canvas->items().size() == before)
            return nullptr;
        for (CGridPanelItem* item : m_canvas->items().keys())
            if (item->geometry().topLeft() == QPoint(x1 * 20, y1 * 20))
                return item;
        return nullptr;
    }
    static Tree_Item_Node Node(int device) { return MakeTreeNode(TREE_NODE_DEVICE, device, -1, 1); }

    std::unique_ptr<CTVWall> m_wall;
    CGridPanel* m_canvas = nullptr;
};

TEST_F(TVWallCanvasTest, RubberBandsMakeMonitorsOnTheGridThatNeverOverlap)
{
    CGridPanelItem* a = Band(2, 3, 5, 6);
    ASSERT_NE(a, nullptr);
    // The two cells' corners are (40, 60) and (100, 120) and both end pixels count: (5 - 2) x 20 +
    // 1 = 61.
    EXPECT_EQ(a->geometry(), QRect(40, 60, 61, 61));
    EXPECT_EQ(a->title()->text(), Tr("TVWall.Monitor"));
    EXPECT_FALSE(a->splitButton()->isEnabled());
    EXPECT_EQ(a->screenNum(), 1);

    struct Case {
        const char* name;
        int x1, y1, x2, y2;  // press cell and release cell
        bool made;
    };
    // The rows share one canvas, so a monitor made by one row is in the way of the next. The first
    // row spans (4 - 2) x 20 + 1 = 41 pixels, too narrow, while 61 was accepted above. The fifth
    // starts at x = 100, which is also the first monitor's last pixel column (40 + 61 - 1): a
    // shared border line is no overlap.
    const Case cases[] = {
        {"only 3 cells wide", 2, 12, 4, 18, false},
        {"dragged to the left", 12, 3, 9, 6, false},
        {"dragged upwards", 12, 9, 15, 6, false},
        {"one cell into the first monitor", 4, 3, 8, 6, false},
        {"meeting it at its right grid line", 5, 3, 8, 6, true},
        {"meeting it at its bottom grid line", 2, 6, 5, 9, true},
    };
    for (const Case& c : cases) {
        CGridPanelItem* item = Band(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(item != nullptr, c.made) << c.name;
    }
    EXPECT_EQ(m_canvas->items().size(), 3);
    m_canvas->setPixelSelection(QRect(99, 200, 61, 61));
    EXPECT_NE(m_canvas->addItem(false), nullptr) << "the file reader has no minimum size";
    // Columns 120 to 139 and rows 250 to 269 cut into the monitor just added, which covers 99 to
    // 159 and 200 to 260.
    m_canvas->setPixelSelection(QRect(120, 250, 20, 20));
    EXPECT_EQ(m_canvas->addItem(false), nullptr) << "but the overlap rule holds";
    m_canvas->clearSelection();
}

TEST_F(TVWallCanvasTest, MovesSnapToTheGridAndResizesFollowTheHandles)
{
    CGridPanelItem* a = Band(2, 3, 5, 6);
    CGridPanelItem* b = Band(10, 3, 13, 6);
    ASSERT_TRUE(a && b);
    auto drag = [&](QWidget* w, QPoint from, QPoint by) {
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        QTest::mouseMove(w, from + by);
        QTest::mouseRelease(w, Qt::LeftButton, {}, from + by);
    };
    // 40 + 13 = 53 goes back to 40 although 60 is nearer: the corner snaps down. The next drag
    // gives 40 + 27 = 67, which snaps down to 60.
    drag(a, QPoint(30, 40), QPoint(13, 0));
    EXPECT_EQ(a->geometry(), QRect(40, 60, 61, 61));
    drag(a, QPoint(30, 40), QPoint(27, 0));
    EXPECT_EQ(a->geometry(), QRect(60, 60, 61, 61)) << "width stays 20 x n + 1 until resized";
    // 60 + 120 = 180 would cover columns 180 to 240, and b starts at 200.
    drag(a, QPoint(30, 40), QPoint(120, 0));
    EXPECT_EQ(a->geometry(), QRect(60, 60, 61, 61)) << "a move onto the other monitor is dropped";
    EXPECT_EQ(m_canvas->items().value(a).boundingRect(), QRect(60, 60, 61, 61));

    // The right handle: live resize, snapped to 20 on release.
    SizeHandleRect* right = a->handles().at(SizeHandleRect::Right);
    QTest::mousePress(a, Qt::LeftButton, {}, QPoint(30, 40));  // shows the handles
    QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(30, 40));
    ASSERT_TRUE(right->isVisible());
    // 61 + 34 = 95 while dragging. The release snaps the height as well as the width, so 61
    // becomes 60 although the drag was horizontal.
    drag(right, QPoint(5, 5), QPoint(34, 0));
    EXPECT_EQ(a->geometry(), QRect(60, 60, 80, 60)) << "95 wide snaps down to 80";
    drag(right, QPoint(5, 5), QPoint(200, 0));
    EXPECT_EQ(a->geometry(), QRect(60, 60, 80, 60)) << "a resize onto the other monitor is undone";
    // A working handle would pull the corner to 20, 20, which is free space, so an unchanged
    // rectangle means that these three handles do not resize.
    for (int fixed : {SizeHandleRect::LeftTop, SizeHandleRect::Top, SizeHandleRect::Left}) {
        drag(a->handles().at(fixed), QPoint(5, 5), QPoint(-40, -40));
        EXPECT_EQ(a->geometry(), QRect(60, 60, 80, 60)) << "handle " << fixed;
    }
    // Locked: no moves, no bands.
    m_wall->changeEditMode(false);
    // The target, 120, 120 with size 80 by 60, ends at column 199, just before b, so only the lock
    // holds the monitor back.
    drag(a, QPoint(30, 40), QPoint(60, 60));
    EXPECT_EQ(a->geometry(), QRect(60, 60, 80, 60));
    EXPECT_EQ(Band(2, 15, 8, 20), nullptr);
    EXPECT_FALSE(m_wall->wallFrame()->handles().at(SizeHandleRect::RightBottom)->isVisible());
}

// A decoder is shown by one monitor at a time, and the wall's index maps its id to that monitor.
// The steps build on each other: a takes the decoder, b is refused it, then b takes it over.
TEST_F(TVWallCanvasTest, DecodersAreBoundByDropsAndTakenOverOnlyWhenConfirmed)
{
    const int dec7 = Decoder("Dec07");
    const int dvr = Store("dvr", DEVICE_TYPE_DVR, 4);
    CGridPanelItem* a = Band(2, 3, 5, 6);
    CGridPanelItem* b = Band(10, 3, 13, 6);
    ASSERT_TRUE(a && b);

    EXPECT_FALSE(a->bindDropped({Node(dvr)})) << "not a decoder";
    EXPECT_FALSE(a->bindDropped({Node(999)})) << "not in the data store";
    EXPECT_EQ(a->decoderId(), 0u);

    // Not logged in: bound, one screen, split button disabled.
    ASSERT_TRUE(a->bindDropped({Node(dec7)}));
    EXPECT_EQ(a->decoderId(), static_cast<ulong>(dec7));
    EXPECT_EQ(a->title()->text(), "Dec07");
    EXPECT_FALSE(a->splitButton()->isEnabled());
    EXPECT_EQ(m_wall->decoderIndex().value(dec7), a);

    // Another monitor asks first; Cancel keeps both as they were.
    m_prompts.AnswerMessage(QMessageBox::Cancel);
    EXPECT_FALSE(b->bindDropped({Node(dec7)}));
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, Tr("TVWall.This device has been occupied by other window!"));
    EXPECT_EQ(a->decoderId(), static_cast<ulong>(dec7));
    EXPECT_EQ(b->decoderId(), 0u);
    // OK: A is unbound, B shows it, the index maps it to B.
    m_store->SetDeviceState(dec7, DEVICE_STATE_LOGGED_IN);
    m_store->SetDecoderScreenNum(dec7, 4);
    m_prompts.AnswerMessage(QMessageBox::Ok);
    ASSERT_TRUE(b->bindDropped({Node(dec7)}));
    EXPECT_EQ(a->decoderId(), 0u);
    // A monitor that lost its decoder is titled differently from a newly drawn one, which reads
    // TVWall.Monitor.
    EXPECT_EQ(a->title()->text(), Tr("TVWall.No Device"));
    EXPECT_EQ(b->decoderId(), static_cast<ulong>(dec7));
    EXPECT_EQ(b->screenNum(), 4) << "a logged-in decoder comes with its division";
    EXPECT_TRUE(b->splitButton()->isChecked());
    EXPECT_EQ(m_wall->decoderIndex().size(), 1);
    EXPECT_EQ(m_wall->decoderIndex().value(dec7), b);
    // Dropped again on the monitor that shows it: nothing asked.
    const int asked = m_prompts.Count(CScriptedPrompts::Kind::Message);
    EXPECT_TRUE(b->bindDropped({Node(dec7)}));
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), asked);

    // A drop from outside the program (no drag source) carries nothing.
    QMimeData data;
    data.setData(QString::fromLatin1(kTreeNodeMimeType), QByteArray("forged"));
    QDragEnterEvent enter(QPoint(30, 40), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(a, &enter);
    EXPECT_FALSE(enter.isAccepted());
    // sendEvent delivers the drop even though the enter was refused, so the drop handler has to
    // turn it away by itself.
    QDropEvent drop(QPointF(30, 40), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(a, &drop);
    EXPECT_EQ(a->decoderId(), 0u);

    // The split button announces a division only for a bound decoder.
    QSignalSpy division(m_wall.get(), &CTVWall::screenNumChanged);
    QTest::mouseClick(b->splitButton(), Qt::LeftButton);
    // b showed four screens, so the click asks for one: the signal carries the decoder id and the
    // new division 1.
    ASSERT_EQ(division.count(), 1);
    EXPECT_EQ(division.at(0).at(0).value<ulong>(), static_cast<ulong>(dec7));
    EXPECT_EQ(division.at(0).at(1).toInt(), 1);
    EXPECT_FALSE(b->screen(1)->isVisible());
}

TEST_F(TVWallCanvasTest, LockedScreensReportTheirOutputAndDeleteRemovesMonitors)
{
    const int dec5 = Decoder("Dec05");
    CGridPanelItem* a = Band(2, 3, 7, 8);
    CGridPanelItem* b = Band(10, 3, 15, 8);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->bindDropped({Node(dec5)}));
    // Dec05 is not logged in and so was bound with one screen; the division is forced to get four
    // cells to click.
    a->setScreenNum(4);
    QSignalSpy focused(m_wall.get(), &CTVWall::channelFocused);
    QTest::mouseClick(a->screen(1), Qt::LeftButton);
    EXPECT_EQ(focused.count(), 0) << "edit mode selects nothing";

    m_wall->changeEditMode(false);
    for (int cell = 0; cell < 4; ++cell) {
        QTest::mouseClick(a->screen(cell), Qt::LeftButton);
        ASSERT_EQ(focused.count(), cell + 1);
        EXPECT_EQ(focused.last().at(0).toInt(), dec5);
        EXPECT_EQ(focused.last().at(1).toInt(), cell);
    }
    QTest::mouseClick(b->screen(0), Qt::LeftButton);
    EXPECT_EQ(focused.last().at(0).toInt(), 0) << "a monitor without a decoder reports id 0";

    // Delete on a focused cell in locked mode removes the monitor and its index entry.
    QTest::mouseClick(a->screen(2), Qt::LeftButton);
    QTest::keyClick(a->screen(2), Qt::Key_Delete);
    EXPECT_FALSE(m_canvas->items().contains(a));
    EXPECT_FALSE(m_wall->decoderIndex().contains(dec5));
    // Deferred deletes are handled only from the event loop or when asked for by type. a may be
    // gone after this, so it must not be used below.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The close button works in edit mode only.
    QTest::mouseClick(b->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(m_canvas->items().contains(b));
    m_wall->changeEditMode(true);
    QTest::mouseClick(b->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(m_canvas->items().isEmpty());
}

}  // namespace
