/*
 * Checks a list of row widgets and a managed variant with its own add button, mostly through the
 * order of their signals. Rows leave the list in three ways: RemoveAt drops the row, the close
 * cross does so from a mouse release, and TakeAt or TakeItem hands the row to the caller, who then
 * owns it. When a removal touches the current row or shifts it, the tests expect the list to
 * settle on a new current row and announce it. Logs are attached after the rows are filled in, so
 * setup signals stay out of them.
 */
#include "WidgetTestSupport.h"

#include "core/lang/CInitLanguage.h"
#include "shell/widgets/CListManageBase.h"
#include "shell/widgets/CMyCtrlList.h"
#include "shell/widgets/CMyListItem.h"
#include "shell/widgets/CPushButton.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Records the list's signals in the order they go out.
struct ListLog {
    // Each entry is formatted while the signal is being delivered, so a row's text is read before
    // anything later can delete that row.
    QStringList events;
    explicit ListLog(CMyCtrlList& list)
    {
        QObject::connect(&list, qOverload<int>(&CMyCtrlList::itemClicked),
                         [this](int i) { events << QStringLiteral("clicked(%1)").arg(i); });
        QObject::connect(&list, qOverload<int>(&CMyCtrlList::currentItemChanged),
                         [this](int i) { events << QStringLiteral("changed(%1)").arg(i); });
        QObject::connect(&list, qOverload<CMyListItem*>(&CMyCtrlList::currentItemChanged),
                         [this](CMyListItem* row) {
                             events << QStringLiteral("changed(%1)").arg(row ? row->Text() : QStringLiteral("null"));
                         });
        QObject::connect(&list, &CMyCtrlList::itemRemoved,
                         [this](int i) { events << QStringLiteral("removed(%1)").arg(i); });
        QObject::connect(&list, &CMyCtrlList::currentItemRemoved,
                         [this](int i) { events << QStringLiteral("currentRemoved(%1)").arg(i); });
    }
};

void Fill(CMyCtrlList& list, int rows)
{
    for (int i = 0; i < rows; ++i)
        list.AddItem(QStringLiteral("row%1").arg(i));
}

} // namespace

struct RemovalCase {
    const char* name;
    int rows;
    int checked; // -1: none
    int removed;
    QStringList expected;
    int currentAfter;
};

class ListRemoval : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(ListRemoval, SignalsAndCurrentRow)
{
    const RemovalCase& c = GetParam();
    CMyCtrlList list;
    list.show();
    Fill(list, c.rows);
    // SetCurrentIndex clamps negative values to the first row, so passing -1 on would check a row
    // instead of leaving none checked.
    if (c.checked >= 0)
        list.SetCurrentIndex(c.checked);
    ListLog log(list);
    list.RemoveAt(c.removed);
    EXPECT_EQ(log.events, c.expected) << c.name;
    EXPECT_EQ(list.CurrentIndex(), c.currentAfter) << c.name;
    // The current index is available from two calls, and they must agree after every removal.
    EXPECT_EQ(list.StoredCurrentIndex(), c.currentAfter) << c.name;
    EXPECT_EQ(list.Count(), c.rows - 1);
    EXPECT_TRUE(list.isVisible()) << "a row's list is its associated widget and must end shown";
}

// The indexes in the removed signals are those from before the removal, and those in the changed
// signals are from after it. With row 2 checked and row 1 removed, row2 slides to index 1 and is
// announced again although it is still the same row. Removing the checked last row falls back to
// the one before it, and removing the only row gives null and -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListRemoval,
    ::testing::Values(
        RemovalCase{"other row before the checked one", 3, 2, 1,
                    {"removed(1)", "changed(row2)", "changed(1)"}, 1},
        RemovalCase{"checked middle row", 3, 1, 1,
                    {"currentRemoved(1)", "removed(1)", "changed(row2)", "changed(1)"}, 1},
        RemovalCase{"checked last row", 3, 2, 2,
                    {"currentRemoved(2)", "removed(2)", "changed(row1)", "changed(1)"}, 1},
        RemovalCase{"only row", 1, 0, 0,
                    {"currentRemoved(0)", "removed(0)", "changed(null)", "changed(-1)"}, -1},
        RemovalCase{"nothing checked", 3, -1, 0, {"removed(0)", "changed(row1)", "changed(0)"}, 0}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(ListControls, SetCurrentIndexClampsAndClickOnCurrentRowIsSilent)
{
    CMyCtrlList list;
    list.resize(220, 200);
    list.show();
    Fill(list, 3);
    // Pairs of index asked for and index expected, with three rows. The pair {1, 1} must stay
    // last, because the clicks below rely on row 1 being current.
    const std::pair<int, int> clamps[] = {{-5, 0}, {3, 2}, {7, 2}, {1, 1}};
    for (auto [asked, expected] : clamps) {
        list.SetCurrentIndex(asked);
        EXPECT_EQ(list.CurrentIndex(), expected) << asked;
    }

    ListLog log(list);
    // A click on the current row sends nothing at all, not even the clicked signal.
    QTest::mouseClick(list.Item(1), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(log.events.isEmpty());
    QTest::mouseClick(list.Item(0), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(log.events, (QStringList{"clicked(0)", "changed(row0)", "changed(0)"}));
    EXPECT_EQ(list.CurrentIndex(), 0);
}

TEST(ListControls, CloseCrossRemovesOnlyWhenReleasedOnIt)
{
    CMyCtrlList list;
    list.resize(220, 200);
    list.show();
    Fill(list, 2);
    QCoreApplication::sendPostedEvents(); // lays the rows out
    CMyListItem* row = list.Item(0);
    const QPoint cross = row->CloseRect().center();
    // The cross has no rectangle until the rows are laid out. Without this guard the mouse events
    // below would aim at a meaningless point.
    ASSERT_FALSE(row->CloseRect().isNull());
    int clicks = 0;
    QObject::connect(&list, qOverload<int>(&CMyCtrlList::itemClicked), [&clicks](int) { ++clicks; });

    // Pressed on the cross, moved off it, released: nothing.
    SendMouse(row, QEvent::MouseMove, cross, Qt::NoButton, Qt::NoButton);
    SendMouse(row, QEvent::MouseButtonPress, cross, Qt::LeftButton, Qt::LeftButton);
    // The left button is passed as still held, which makes this move a drag off the cross.
    SendMouse(row, QEvent::MouseMove, QPoint(30, 10), Qt::NoButton, Qt::LeftButton);
    SendMouse(row, QEvent::MouseButtonRelease, QPoint(30, 10), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(clicks, 0);

    // Pressed and released on it: the row goes (the deletion waits for the event to end).
    QPointer<CMyListItem> guard(row);
    SendMouse(row, QEvent::MouseMove, cross, Qt::NoButton, Qt::NoButton);
    SendMouse(row, QEvent::MouseButtonPress, cross, Qt::LeftButton, Qt::LeftButton);
    SendMouse(row, QEvent::MouseButtonRelease, cross, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(list.Count(), 1);
    // The count drops as soon as the release is handled, and the second row moves up to index 0.
    EXPECT_EQ(list.Item(0)->Text(), QStringLiteral("row1"));
    // No event loop is running here, so the deferred deletion has to be asked for by its event
    // type; a plain sendPostedEvents() would leave it pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(clicks, 0);
}

TEST(ListControls, RowDataAndTakeAt)
{
    CMyCtrlList list;
    Fill(list, 2);
    CMyListItem* row = list.Item(1);
    EXPECT_FALSE(row->Data(34).isValid());
    row->SetData(34, 5);
    row->SetData(34, 7);
    EXPECT_EQ(row->Data(34).toInt(), 7);
    // TakeAt passes ownership to the caller, so the unique_ptr deletes the row. The row is still
    // alive at the IndexOf call below, which finds it gone from the list.
    std::unique_ptr<CMyListItem> taken(list.TakeAt(1));
    EXPECT_EQ(taken.get(), row);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.IndexOf(row), -1);
    EXPECT_EQ(list.Item(5), nullptr);
}

TEST(ListControls, ManagedListPlacesItsAddButtonAndCreatesRows)
{
    CListManageBase list;
    // With no scroll bars and no frame the viewport is the full 220 by 200, so the button
    // positions below can be worked out from the list's own height.
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.setFrameShape(QFrame::NoFrame);
    list.resize(220, 200);
    list.show();
    // Integer division gives 200 / 26 = 7, less one makes a capacity of 6.
    EXPECT_EQ(list.Capacity(), 200 / 26 - 1);
    EXPECT_EQ(list.AddButton()->y(), 0);
    EXPECT_EQ(list.AddButton()->toolTip(), CInitLanguage::Instance()->Translate(QStringLiteral("List.Add")));

    QStringList events;
    QObject::connect(&list, &CListManageBase::itemCreated,
                     [&] { events << QStringLiteral("created rows=%1").arg(list.Count()); });
    QObject::connect(&list, qOverload<int>(&CMyCtrlList::currentItemChanged),
                     [&](int i) { events << QStringLiteral("changed(%1)").arg(i); });
    QTest::mouseClick(list.AddButton(), Qt::LeftButton);
    // The creation signal goes out while the list still has no rows. The row is added after it and
    // becomes the current one.
    EXPECT_EQ(events, (QStringList{"created rows=0", "changed(0)"}));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Item(0)->Text(), CInitLanguage::Instance()->Translate(QStringLiteral("List.new Item")));
    EXPECT_EQ(list.AddButton()->y(), CListManageBase::kRowStep);

    // Seven more rows make eight, beyond the capacity of 6, so the add button stops following the
    // last row and stays at the bottom edge.
    for (int i = 0; i < 7; ++i)
        list.AddItem(QStringLiteral("more"));
    EXPECT_EQ(list.AddButton()->y(), 200 - CListManageBase::kAddButtonHeight);
    list.resize(220, 200); // no change
    // One pixel more height must move the pinned button down by one.
    list.resize(220, 201);
    EXPECT_EQ(list.AddButton()->y(), 201 - CListManageBase::kAddButtonHeight);
    // Back at two rows the button leaves the bottom edge and sits right below the last row again.
    while (list.Count() > 2)
        list.RemoveAt(list.Count() - 1);
    EXPECT_EQ(list.AddButton()->y(), 2 * CListManageBase::kRowStep);
    list.Clear();
    EXPECT_EQ(list.AddButton()->pos(), QPoint(0, 0));
    EXPECT_EQ(list.StoredCurrentIndex(), -1);
}

TEST(ListControls, TakeItemHandsTheRowBackAndMovesTheCurrentRow)
{
    CMyCtrlList list;
    list.show();
    Fill(list, 3);
    list.SetCurrentIndex(1);
    // Fetched before the call because TakeItem returns the position of the following row, not the
    // row it took out.
    CMyListItem* taken = list.Item(1);
    ListLog log(list);
    auto next = list.TakeItem(list.Rows().begin() + 1);
    std::unique_ptr<CMyListItem> owned(taken);
    ASSERT_NE(next, list.Rows().end());
    EXPECT_EQ((*next)->Text(), QStringLiteral("row2"));
    // Unlike RemoveAt, taking a row sends no removed signal, only the one for the current row.
    EXPECT_EQ(log.events, (QStringList{"currentRemoved(1)", "changed(row2)", "changed(1)"}));
    EXPECT_EQ(list.Count(), 2);
    // A row still parented to the list would be deleted by the list as well as by the unique_ptr.
    EXPECT_EQ(taken->parent(), nullptr);
}
