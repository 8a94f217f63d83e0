// Channels dragged from the live page's device tree onto its video windows, through Qt's own
// drag-and-drop loop: the pointer pressed on the tree entry, moved across the page and released
// over a cell, as a person drags. Qt's offscreen platform leaves that loop out; this program runs
// on the minimal one, which keeps it and is as headless.
#include "../LivePageFixture.h"

#if defined(ORVANE_ENGINE_E2E)

#include <QTimer>
#include <QWindow>

#include <cstdlib>

namespace {

// Run directly, the program picks the platform its drags need; a caller may still choose.
[[maybe_unused]] const bool kPlatformChosen = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "minimal");
    return true;
}();

class LiveDragTest : public LivePageFixture {
protected:
    // Presses on the tree entry, moves past the drag distance and, inside the drag's own loop,
    // moves over `dropAt` (page coordinates) and lets go there.
    void DragFromTree(QTreeWidgetItem* item, const QPoint& dropAt)
    {
        ASSERT_NE(item, nullptr);
        QTreeWidget* view = Tree()->View();
        view->scrollToItem(item);
        QWindow* window = m_page->windowHandle();
        ASSERT_NE(window, nullptr);
        const QPoint start = view->viewport()->mapTo(m_page.get(), view->visualItemRect(item).center());
        const QPoint past(start.x() + 2 * QApplication::startDragDistance(), start.y());
        m_dropped = false;
        QTest::mousePress(window, Qt::LeftButton, {}, start);
        QTest::mouseMove(window, start + QPoint(1, 0));
        QTimer::singleShot(0, m_page.get(), [this, window, past, dropAt] {
            QTest::mouseMove(window, (past + dropAt) / 2);
            QTest::mouseMove(window, dropAt);
            QTest::mouseRelease(window, Qt::LeftButton, {}, dropAt);
            m_dropped = true;
        });
        QTest::mouseMove(window, past);
        ASSERT_TRUE(WaitUntil([&] { return m_dropped; }, 10000)) << "the drag never ended";
    }
    QPoint CentreOf(QWidget* widget) const { return widget->mapTo(m_page.get(), widget->rect().center()); }

    bool m_dropped = false;
};

TEST_F(LiveDragTest, AChannelDroppedOnAVideoWindowOpensInThatWindow)
{
    const int device = AddSimDevice("dvr1", 4);
    MakePage();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
    ASSERT_NO_FATAL_FAILURE(LogInFromTree(device));
    CRuntimeState* hub = CRuntimeState::Instance();
    ASSERT_EQ(hub->GetActiveLiveWnd(), 0);

    // Channel 3 onto window 2, which is not the active one: it opens there.
    ASSERT_NO_FATAL_FAILURE(DragFromTree(Tree()->ChannelItem(device, 2), CentreOf(Cell(2))));
    ASSERT_TRUE(WaitUntil([&] { return Window(2).state == WND_STATE_LIVE; })) << "nothing opened in window 3";
    EXPECT_EQ(Window(2).deviceId, device);
    EXPECT_EQ(Window(2).channel, 2);
    EXPECT_TRUE(WaitUntil([&] { return ShowsColourBars(Cell(2)); })) << "window 3 shows no picture";
    EXPECT_EQ(Window(0).state, WND_STATE_IDLE) << "not the active window";
    EXPECT_EQ(hub->GetActiveLiveWnd(), 2) << "the window it went to is the active one";
    // The entry stays in the tree: a drag copies.
    EXPECT_NE(Tree()->ChannelItem(device, 2), nullptr);

    // Dropped on the grid's tool bar, a channel opens nowhere.
    QWidget* toolBar = Display()->Grid()->findChild<QWidget*>("monitorToolBar");
    ASSERT_NE(toolBar, nullptr);
    ASSERT_NO_FATAL_FAILURE(DragFromTree(Tree()->ChannelItem(device, 1), CentreOf(toolBar)));
    QCoreApplication::processEvents();
    for (int window = 0; window < 4; ++window)
        EXPECT_TRUE(window == 2 || Window(window).state == WND_STATE_IDLE) << "window " << window + 1;
}

}  // namespace

#endif
