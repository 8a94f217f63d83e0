/*
 * Checks a table built from splitters, whose rows are widgets that follow the column widths of a
 * header. Moving or resizing the header makes the table compute row widths and emit them. Rows are
 * found by ids that are not renumbered when another row goes, so callers can hold on to an id. The
 * table also handles the release on a row's delete button itself, and a row can swap its cells for
 * a details view.
 */
#include "WidgetTestSupport.h"

#include "shell/widgets/CMyCtrlTable.h"
#include "shell/widgets/CMyHeaderLabel.h"
#include "shell/widgets/CMyTableItem.h"
#include "shell/widgets/CSplitter.h"

#include <QLabel>
#include <QPointer>
#include <QSplitter>
#include <QToolButton>

#include <gtest/gtest.h>

// Header column widths and the row column widths that must come out of them, in pixels.
struct WidthCase {
    QList<int> header;
    QList<int> rows;
};

class SplitterWidthRule : public ::testing::TestWithParam<WidthCase> {};

TEST_P(SplitterWidthRule, RowsAreThreePixelsNarrowerAtEachEnd)
{
    EXPECT_EQ(CMyCtrlTable::RowSizes(GetParam().header), GetParam().rows);
}

// Only the first and last columns lose three pixels: 100, 80, 120 become 97, 80, 117. With two
// columns both are ends; a single column or an empty list is left as it is.
INSTANTIATE_TEST_SUITE_P(Sizes, SplitterWidthRule,
                         ::testing::Values(WidthCase{{100, 80, 120}, {97, 80, 117}},
                                           WidthCase{{50, 60}, {47, 57}},
                                           WidthCase{{150}, {150}},
                                           WidthCase{{}, {}}));

TEST(SplitterTable, RowsFollowTheHeaderWhenItMoves)
{
    CMyCtrlTable table;
    table.resize(320, 240);
    table.SetHeaderLabels({QStringLiteral("Device"), QStringLiteral("Channel"), QStringLiteral("Stay")});
    auto* row = new CMyTableItem;
    table.AddRow(row);
    table.show();
    QList<int> sent;
    // The signal carries a reference to the list, so the sizes are copied for the checks that
    // follow.
    QObject::connect(&table, &CMyCtrlTable::splitterMoved, [&sent](QList<int>& sizes) { sent = sizes; });
    table.HeaderSplitter()->setSizes({100, 80, 120});
    // A splitter may share out the requested sizes differently to fill its width, so the
    // expectation uses what it really applied.
    const QList<int> header = table.HeaderSplitter()->sizes();
    table.moveSplitter(0, 1); // as a drag of a header separator reports it
    EXPECT_EQ(sent, CMyCtrlTable::RowSizes(header));
    EXPECT_EQ(row->Cells().size(), 3);

    // The header's own report on a resize goes to the rows adjusted once.
    sent.clear();
    table.resize(400, 240);
    // Delivers pending events, so that the layout work caused by the resize is done before the
    // sizes are read.
    QCoreApplication::sendPostedEvents();
    const QList<int> resized = table.HeaderSplitter()->sizes();
    ASSERT_EQ(resized.size(), 3);
    // Adjusting twice would take six pixels off each end column instead of three, and this
    // comparison would fail.
    EXPECT_EQ(sent, CMyCtrlTable::RowSizes(resized));
}

// Ids count up from 0 as rows are added. The return value and the output flag of remove() always
// agree in these cases.
TEST(SplitterTable, RemoveAnswersByIdAndIdsStaySparse)
{
    CMyCtrlTable table;
    table.SetHeaderLabels({QStringLiteral("A"), QStringLiteral("B")});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(table.AddRow(new CMyTableItem), i);

    struct Case {
        int id;
        bool answer;
    };
    // With three rows the next id is 3. That id is still accepted although no row has it, while -1
    // and 4 fall outside the range and are refused. None of the three changes the row count.
    const Case cases[] = {{-1, false}, {4, false}, {3, true} /* the next id: nothing to remove */};
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so the check passes only if remove()
        // really writes the flag.
        bool done = !c.answer;
        EXPECT_EQ(table.remove(c.id, done), c.answer) << c.id;
        EXPECT_EQ(done, c.answer) << c.id;
    }
    EXPECT_EQ(table.Rows().size(), 3);

    bool done = false;
    EXPECT_TRUE(table.remove(0, done));
    EXPECT_EQ(table.Row(0), nullptr);
    ASSERT_NE(table.Row(2), nullptr);
    EXPECT_EQ(table.Row(2)->Id(), 2);
    // The freed id 0 is not given out again; the new row gets 3. Only Clear() starts the count
    // afresh at 0.
    EXPECT_EQ(table.AddRow(new CMyTableItem), 3);
    EXPECT_NE(table.Row(3), nullptr);

    table.Clear();
    EXPECT_TRUE(table.Rows().isEmpty());
    EXPECT_EQ(table.AddRow(new CMyTableItem), 0);
}

TEST(SplitterTable, ReleaseOnTheDeleteButtonRemovesTheRowAndTheButtonSeesNoRelease)
{
    CMyCtrlTable table;
    table.resize(320, 240);
    table.SetHeaderLabels({QStringLiteral("A"), QStringLiteral("B")});
    QList<QPointer<CMyTableItem>> rows;
    for (int i = 0; i < 3; ++i) {
        rows << new CMyTableItem;
        table.AddRow(rows.last());
    }
    table.show();
    // The button belongs to row 1 and goes with it, so it must not be used once the deferred
    // deletion below has run.
    QToolButton* cross = rows[1]->DeleteButton();
    int buttonClicks = 0;
    QObject::connect(cross, &QToolButton::clicked, [&buttonClicks] { ++buttonClicks; });
    SendMouse(cross, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    SendMouse(cross, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(buttonClicks, 0);
    EXPECT_EQ(table.Rows().keys(), (QList<int>{0, 2}));
    // The row leaves the table at once but is deleted later, which keeps it alive while its own
    // button's event is still being handled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(rows[1].isNull());
    EXPECT_EQ(rows[0]->Id(), 0);
    EXPECT_EQ(rows[2]->Id(), 2);
}

TEST(SplitterTable, CellsAndDetailsSwapOnClicks)
{
    CMyTableItem row;
    row.SetColumnCount(3);
    // With a single text the details caption takes that one; with three, as below, it takes the
    // second, which is the name in this layout.
    row.SetTexts({QStringLiteral("Gate")});
    EXPECT_EQ(row.Cells()[0]->Text(), QStringLiteral("Gate"));
    EXPECT_EQ(row.DetailsCaption()->text(), QStringLiteral("Gate"));
    row.SetTexts({QStringLiteral("1"), QStringLiteral("Gate"), QStringLiteral("10")});
    EXPECT_EQ(row.DetailsCaption()->text(), QStringLiteral("Gate"));
    row.SetDetails({QStringLiteral("NVR"), QStringLiteral("127.0.0.1"), QStringLiteral("8000")});
    // Texts() joins the three cells and the three details, in that order.
    EXPECT_EQ(row.Texts(), (QStringList{"1", "Gate", "10", "NVR", "127.0.0.1", "8000"}));

    // The row has to be shown first, since isVisible() is false for every child of a hidden
    // widget.
    row.show();
    SendMouse(row.Cells()[1], QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(row.IsShowingDetails());
    EXPECT_FALSE(row.CellSplitter()->isVisible());
    SendMouse(row.DetailsCaption(), QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(row.IsShowingDetails());
    EXPECT_TRUE(row.CellSplitter()->isVisible());
}
