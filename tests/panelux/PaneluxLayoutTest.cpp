// The layout table: for each shown count, where every shown cell sits and what it spans.

#include "PaneluxTestSupport.h"

#include <QGridLayout>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace panelux_test;

namespace {

// Checks where CPanelux puts its cells by reading the positions back from its live QGridLayout. A
// parameterised test sets a shown count, turns each shown cell into a Place and compares the list
// with a written table or with the square rule. The remaining tests build their own grids to cover
// a count of zero, the state before a count is set, the tool bar's position and equal cell sizes.
// The layout object is replaced when the count changes, so it has to be looked up after
// SetShowWndNo.
struct Place
{
    int row, column, rows, columns;
    bool operator==(const Place&) const = default;
};

void PrintTo(const Place& p, std::ostream* os)
{
    *os << "(" << p.row << "," << p.column << " " << p.rows << "x" << p.columns << ")";
}

struct LayoutCase
{
    // Also used to name the test instance, so two cases cannot share a count.
    int shown;
    std::vector<Place> places;  // empty: the square rule, side = trunc(sqrt(n))
};

// Fills row by row with a truncated side, so a count that is not a square runs on into extra rows.
// With n = 0 the loop does not run, and the zero side is not used as a divisor.
std::vector<Place> SquareRule(int n)
{
    std::vector<Place> places;
    const int side = static_cast<int>(std::sqrt(static_cast<double>(n)));
    for (int i = 0; i < n; ++i)
        places.push_back({i / side, i % side, 1, 1});
    return places;
}

QGridLayout* GridLayoutOf(CPanelux& grid)
{
    return grid.findChild<QGridLayout*>();
}

// Entry i belongs to cell i, so comparing the vectors checks which cell sits where as well as the
// set of positions.
std::vector<Place> PlacesOf(CPanelux& grid, int shown)
{
    std::vector<Place> places;
    QGridLayout* layout = GridLayoutOf(grid);
    for (int i = 0; i < shown; ++i) {
        const int index = layout->indexOf(Cell(grid, i));
        // indexOf gives -1 for a widget outside the layout. This placeholder then stays and
        // matches no expected place, so a missing cell shows up as (-1,-1 0x0).
        Place p{-1, -1, 0, 0};
        if (index >= 0)
            layout->getItemPosition(index, &p.row, &p.column, &p.rows, &p.columns);
        places.push_back(p);
    }
    return places;
}

class LayoutTable : public ::testing::TestWithParam<LayoutCase>
{};

TEST_P(LayoutTable, PlacesShownCellsAndHidesTheRest)
{
    const LayoutCase& c = GetParam();
    CPanelux grid(nullptr, WND_TYPE_ALARM, 64);
    grid.SetShowWndNo(c.shown);

    const std::vector<Place> expected = c.places.empty() ? SquareRule(c.shown) : c.places;
    EXPECT_EQ(PlacesOf(grid, c.shown), expected);
    EXPECT_EQ(GridLayoutOf(grid)->count(), c.shown) << "only the shown cells are laid out";
    // The grid itself is not shown here, so isVisible would be false for all cells. isVisibleTo
    // asks whether a cell would appear if the grid did.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(Cell(grid, i)->isVisibleTo(&grid), i < c.shown) << "cell " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Panelux, LayoutTable,
    ::testing::Values(
        LayoutCase{1, {{0, 0, 1, 1}}},
        // Two rows of one cell: the square rule with side 1.
        LayoutCase{2, {{0, 0, 1, 1}, {1, 0, 1, 1}}},
        LayoutCase{4, {}},
        LayoutCase{5, {{1, 0, 1, 4}, {0, 0, 1, 1}, {0, 1, 1, 1}, {0, 2, 1, 1}, {0, 3, 1, 1}}},
        LayoutCase{6,
                   {{0, 0, 2, 2}, {0, 2, 1, 1}, {1, 2, 1, 1}, {2, 0, 1, 1}, {2, 1, 1, 1}, {2, 2, 1, 1}}},
        // Three rows of two and a fourth row with one.
        LayoutCase{7,
                   {{0, 0, 1, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}, {2, 0, 1, 1}, {2, 1, 1, 1},
                    {3, 0, 1, 1}}},
        LayoutCase{8,
                   {{0, 0, 3, 3}, {0, 3, 1, 1}, {1, 3, 1, 1}, {2, 3, 1, 1}, {3, 0, 1, 1}, {3, 1, 1, 1},
                    {3, 2, 1, 1}, {3, 3, 1, 1}}},
        LayoutCase{9, {}},
        LayoutCase{13,
                   {{1, 1, 2, 2}, {0, 0, 1, 1}, {0, 1, 1, 1}, {0, 2, 1, 1}, {0, 3, 1, 1}, {1, 0, 1, 1},
                    {1, 3, 1, 1}, {2, 0, 1, 1}, {2, 3, 1, 1}, {3, 0, 1, 1}, {3, 1, 1, 1}, {3, 2, 1, 1},
                    {3, 3, 1, 1}}},
        LayoutCase{16, {}},
        LayoutCase{20,
                   [] {
                       // Two 3x3 cells side by side fill rows 0 to 2. The other 18 follow in rows
                       // of six: i = 2 lands on (3,0) and i = 19 on (5,5).
                       std::vector<Place> p{{0, 0, 3, 3}, {0, 3, 3, 3}};
                       for (int i = 2; i < 20; ++i)
                           p.push_back({3 + (i - 2) / 6, (i - 2) % 6, 1, 1});
                       return p;
                   }()},
        LayoutCase{25, {}},
        LayoutCase{36, {}},
        LayoutCase{64, {}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) {
        return "Shown" + std::to_string(info.param.shown);
    });

TEST(PaneluxLayout, SquareRuleSpotChecks)
{
    // The rule itself, checked against hand-worked positions.
    EXPECT_EQ(SquareRule(16)[5], (Place{1, 1, 1, 1}));
    EXPECT_EQ(SquareRule(36)[35], (Place{5, 5, 1, 1}));
    // Side is 3, so index 9 gives row 9 / 3 = 3 and column 9 % 3 = 0, a fourth row.
    EXPECT_EQ(SquareRule(10)[9], (Place{3, 0, 1, 1}));
}

TEST(PaneluxLayout, ShownCountZeroHidesEveryCellAndActivatesWindowZero)
{
    CPanelux grid(nullptr, WND_TYPE_LIVE, 16);
    grid.SetShowWndNo(4);
    grid.SetActiveWnd(3);
    // Created after window 3 is made active, so the count covers just the change caused by
    // SetShowWndNo(0).
    QSignalSpy active(&grid, &CPanelux::sig_activeWnd);

    grid.SetShowWndNo(0);

    EXPECT_EQ(GridLayoutOf(grid)->count(), 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_FALSE(Cell(grid, i)->isVisibleTo(&grid));
    EXPECT_EQ(grid.GetCurrentWnd(), 0);
    ASSERT_EQ(active.count(), 1);
    EXPECT_EQ(active.at(0).at(0).toInt(), 0);
}

TEST(PaneluxLayout, NoCellIsShownBeforeTheFirstCount)
{
    CPanelux grid(nullptr, WND_TYPE_PLAYBACK, 4);
    ShowAt(grid, 400, 300);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(Cell(grid, i)->isVisible());
    EXPECT_EQ(grid.GetCurrentWnd(), -1);
}

TEST(PaneluxLayout, ToolBarSitsAboveTheCells)
{
    CPanelux grid(nullptr, WND_TYPE_LIVE, 16);
    grid.SetShowWndNo(4);
    grid.SetShowWndNo(9);  // a second re-layout replaces the grid layout again
    ShowAt(grid, 800, 600);
    QFrame* bar = ToolBar(grid);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry().top(), 0);
    EXPECT_EQ(bar->height(), 25);
    EXPECT_GE(Cell(grid, 0)->geometry().top(), bar->geometry().bottom());
    EXPECT_EQ(grid.findChildren<QGridLayout*>().size(), 1) << "the old grid layout is gone";
}

TEST(PaneluxLayout, SquareCellsShareTheGridEvenly)
{
    CPanelux grid(nullptr, WND_TYPE_ALARM, 16);
    grid.SetShowWndNo(16);
    ShowAt(grid, 804, 604);
    const QSize first = Cell(grid, 0)->size();
    for (int i = 1; i < 16; ++i) {
        // One pixel of slack, because the layout has to hand out whole pixels when the space does
        // not divide by four.
        EXPECT_NEAR(Cell(grid, i)->width(), first.width(), 1) << "cell " << i;
        EXPECT_NEAR(Cell(grid, i)->height(), first.height(), 1) << "cell " << i;
    }
}

} // namespace
