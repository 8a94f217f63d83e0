/*
 * Tests the frameless-style title dialog, which is dragged by its upper band, and the tip that
 * slides up from the bottom corner of the screen area. Drags are played with made-up global
 * positions, and the slide is advanced by calling its timer slot directly, so no test waits for
 * real time. Closing differs between the two: the dialog is only hidden and can be shown again,
 * while the tip deletes itself and must live on the heap.
 */
#include "WidgetTestSupport.h"

#include "shell/widgets/CPromptService.h"
#include "shell/widgets/CTipMessageWidget.h"
#include "shell/widgets/CTitleDialog.h"

#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// A press height and button, and whether that press should start a drag.
struct DragCase {
    int pressY;
    Qt::MouseButton button;
    bool moves;
};

class TitleDialogDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P(TitleDialogDrag, OnlyALeftPressInTheUpperBandDragsTheWindow)
{
    CTitleDialog dialog;
    dialog.resize(300, 200);
    dialog.move(100, 100);
    const QPoint start = dialog.pos();
    const QPoint pressGlobal(400, 400);
    SendMouse(&dialog, QEvent::MouseButtonPress, QPointF(10, GetParam().pressY), QPointF(pressGlobal),
              GetParam().button, GetParam().button);
    EXPECT_EQ(dialog.IsDragging(), GetParam().moves);
    // The pointer moves by (30, 20) globally, so an accepted drag takes the window from its start
    // by just that much.
    SendMouse(&dialog, QEvent::MouseMove, QPointF(40, GetParam().pressY + 20),
              QPointF(pressGlobal + QPoint(30, 20)), Qt::NoButton, GetParam().button);
    EXPECT_EQ(dialog.pos(), GetParam().moves ? start + QPoint(30, 20) : start);
    // The release lies at y = 70, below the band, and must still end the drag: the band matters
    // only for the press.
    SendMouse(&dialog, QEvent::MouseButtonRelease, QPointF(40, 70), QPointF(pressGlobal + QPoint(30, 20)),
              GetParam().button, Qt::NoButton);
    EXPECT_FALSE(dialog.IsDragging());
}

// The band is the top 50 pixels: y = 49 drags and y = 50 does not. A right press fails even inside
// it.
INSTANTIATE_TEST_SUITE_P(Band, TitleDialogDrag,
                         ::testing::Values(DragCase{0, Qt::LeftButton, true},
                                           DragCase{49, Qt::LeftButton, true},
                                           DragCase{50, Qt::LeftButton, false},
                                           DragCase{120, Qt::LeftButton, false},
                                           DragCase{10, Qt::RightButton, false}));

TEST(TitleDialog, CloseButtonOnlyHidesTheDialog)
{
    CTitleDialog dialog;
    dialog.SetTitle(QStringLiteral("Preset"));
    dialog.show();
    QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);
    // Hiding keeps the object and its title, so the same dialog can be shown again. The hidden
    // close button stays hidden through that next show.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.Title(), QStringLiteral("Preset"));
    dialog.SetCloseButtonVisible(false);
    dialog.show();
    EXPECT_FALSE(dialog.CloseButton()->isVisible());
}

TEST(TipMessageWidget, RisesAStepAtATimeAndStopsAfterTwenty)
{
    QWidget owner;
    auto* tip = new CTipMessageWidget(&owner);
    tip->SetText(QStringLiteral("Device offline"));
    tip->resize(300, 160);
    const QRect area = tip->AvailableArea();
    tip->move(area.right(), area.bottom());
    tip->show();
    EXPECT_TRUE(tip->IsSliding());
    // The frame's title bar makes the tip taller than its 160-pixel content.
    const int w = tip->width();
    const int h = tip->height();
    // Integer division drops the remainder, so the tip rises by slightly less than its height when
    // that is not a multiple of the step count.
    const int step = h / CTipMessageWidget::kSteps;
    // The first tick also pulls the tip left by its own width, so it is checked apart. No event
    // loop runs here, so the real timer adds no ticks.
    tip->slot_TimerOut();
    EXPECT_EQ(tip->pos(), QPoint(area.right() - w, area.bottom() - step));
    for (int tick = 2; tick <= CTipMessageWidget::kSteps; ++tick) {
        EXPECT_TRUE(tip->IsSliding());
        tip->slot_TimerOut();
    }
    EXPECT_FALSE(tip->IsSliding());
    // The unrisen remainder stays below the edge. A height of 190 in 20 steps gives 9 pixels a
    // step and 180 in all, leaving 10; QRect's bottom is top + height - 1, which accounts for the
    // -1.
    EXPECT_EQ(tip->geometry().bottom(), area.bottom() - 1 + h % CTipMessageWidget::kSteps);
    EXPECT_EQ(tip->geometry().right(), area.right() - 1);
    EXPECT_EQ(tip->Text(), QStringLiteral("Device offline"));
}

TEST(TipMessageWidget, CloseButtonClosesAndDeletesTheTip)
{
    QWidget owner;
    // The guarded pointer shows the tip's self-deletion, which happens only when deferred
    // deletions are delivered below.
    QPointer<CTipMessageWidget> tip = new CTipMessageWidget(&owner);
    tip->show();
    int result = -1;
    QObject::connect(tip.data(), &QDialog::finished, [&result](int code) { result = code; });
    QTest::mouseClick(tip->CloseButton(), Qt::LeftButton);
    // The close button ends the dialog with 0, the value of QDialog::Rejected.
    EXPECT_EQ(result, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tip.isNull());
}

TEST(TipMessageWidget, RealPromptServiceShowsATipOwnedByTheAnchorsWindow)
{
    ASSERT_EQ(CPromptService::Installed(), nullptr);
    QWidget window;
    auto* anchor = new QWidget(&window);
    CPromptService::Instance().ShowTip(anchor, QStringLiteral("Recording stopped"));
    // The tip was requested for the nested widget but is found under its window, so it is
    // destroyed with that window if it is still open.
    const auto tips = window.findChildren<CTipMessageWidget*>();
    ASSERT_EQ(tips.size(), 1);
    EXPECT_EQ(tips[0]->Text(), QStringLiteral("Recording stopped"));
    EXPECT_TRUE(tips[0]->isVisible());
    EXPECT_TRUE(tips[0]->IsSliding());
}
