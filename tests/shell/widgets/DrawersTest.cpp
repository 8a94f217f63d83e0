/*
 * Checks three folding controls: a tool box that keeps one page open, a panel that folds under its
 * title, and the title's triangle. Presses go straight to the header or title widget, and the
 * tests then compare page visibility, checked state and signals. In the panel test the title's
 * state and the panel's state are checked separately, because a locked panel lets them drift
 * apart.
 */
#include "WidgetTestSupport.h"

#include "shell/widgets/CElasticWnd.h"
#include "shell/widgets/CEladticTitle.h"
#include "shell/widgets/CMyToolBox.h"
#include "shell/widgets/CToolBoxItem.h"

#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// Writes both overloads of both signals into one list, so their order relative to each other can
// be checked. The lambdas capture this, so the log must stay where it was built; a copy would
// receive nothing.
struct BoxLog {
    QStringList events;
    explicit BoxLog(CMyToolBox& box)
    {
        QObject::connect(&box, qOverload<QWidget*>(&CMyToolBox::currentItemChanging), [this](QWidget* page) {
            events << QStringLiteral("changing(%1)").arg(page ? page->objectName() : QStringLiteral("null"));
        });
        QObject::connect(&box, qOverload<int>(&CMyToolBox::currentItemChanging),
                         [this](int i) { events << QStringLiteral("changing(%1)").arg(i); });
        QObject::connect(&box, qOverload<QWidget*>(&CMyToolBox::currentItemChanged), [this](QWidget* page) {
            events << QStringLiteral("changed(%1)").arg(page ? page->objectName() : QStringLiteral("null"));
        });
        QObject::connect(&box, qOverload<int>(&CMyToolBox::currentItemChanged),
                         [this](int i) { events << QStringLiteral("changed(%1)").arg(i); });
    }
};

} // namespace

TEST(Drawers, ToolBoxSignalsInOrderAndOnePageOpen)
{
    CMyToolBox box;
    QWidget* pages[3];
    for (int i = 0; i < 3; ++i) {
        pages[i] = new QWidget;
        pages[i]->setObjectName(QStringLiteral("p%1").arg(i));
        box.AddItem(QStringLiteral("Section %1").arg(i), pages[i]);
    }
    box.show();
    EXPECT_EQ(box.CurrentIndex(), -1);
    for (QWidget* page : pages)
        EXPECT_FALSE(page->isVisible());

    // Attached after the pages are added and the box is shown, so the log holds only what the
    // following calls cause.
    BoxLog log(box);
    box.setCurrentItem(1);
    // The changing signals carry the page being left and the changed signals the page being
    // opened. Nothing was open before, hence null and -1.
    EXPECT_EQ(log.events, (QStringList{"changing(null)", "changing(-1)", "changed(p1)", "changed(1)"}));
    log.events.clear();

    // A left press on a header opens it; a right press does nothing.
    SendMouse(box.Header(2), QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(log.events.isEmpty());
    // No release is sent, so this also shows that the page opens at the press.
    SendMouse(box.Header(2), QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(log.events, (QStringList{"changing(p1)", "changing(1)", "changed(p2)", "changed(2)"}));
    EXPECT_FALSE(pages[1]->isVisible());
    EXPECT_TRUE(pages[2]->isVisible());
    EXPECT_TRUE(box.Header(2)->isChecked());
    EXPECT_TRUE(box.Header(2)->font().bold());
    log.events.clear();

    // An index of -1 closes the open page without any signal, and CurrentIndex() still names the
    // page that was last open.
    box.setCurrentItem(-1);
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_FALSE(pages[2]->isVisible());
    EXPECT_EQ(box.CurrentIndex(), 2);
}

TEST(Drawers, ElasticPanelFoldsOnTitlePressesUnlessLocked)
{
    CElasticWnd panel;
    auto* title = new CEladticTitle(QStringLiteral("PTZ"), false);
    auto* content = new QLabel(QStringLiteral("content"));
    panel.SetTitleWidget(title);
    panel.SetContentWidget(content);
    panel.SetExpanded(false);
    panel.show();
    int active = 0;
    int expandedSignals = 0;
    QObject::connect(&panel, &CElasticWnd::sig_activeWidget, [&active] { ++active; });
    QObject::connect(&panel, &CElasticWnd::expanded, [&expandedSignals](QWidget*) { ++expandedSignals; });

    // The panel starts folded, so the first press unfolds it. Each press or double-click event
    // raises the active count by one, locked or not: 1 here, 3 after the double-click, 4 after the
    // locked press.
    SendMouse(title, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(panel.IsExpanded());
    EXPECT_TRUE(content->isVisible());
    EXPECT_TRUE(title->IsChecked());
    EXPECT_EQ(expandedSignals, 1);

    // A double-click is a press and a double-click: two flips, back where it was.
    SendMouse(title, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    SendMouse(title, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
    SendMouse(title, QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(panel.IsExpanded());
    EXPECT_TRUE(title->IsChecked());
    EXPECT_EQ(active, 3);

    panel.SetLockExpanded(true);
    SendMouse(title, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(content->isVisible());
    EXPECT_FALSE(title->IsChecked()) << "the title still flips its own triangle";
    EXPECT_EQ(active, 4);

    // A QPointer turns null when its object is destroyed. No events run before the check, so the
    // panel must delete the old title inside SetTitleWidget, and the raw title pointer must not be
    // used after that.
    QPointer<CEladticTitle> first(title);
    panel.SetTitleWidget(new CEladticTitle(QStringLiteral("Other"), true));
    EXPECT_TRUE(first.isNull());
}

TEST(Drawers, NotCollapsiblePanelStaysOpen)
{
    CElasticWnd panel;
    auto* content = new QLabel(QStringLiteral("content"));
    panel.SetContentWidget(content);
    panel.SetCollapsible(false);
    panel.show();
    // Passing false does not fold the panel: the call returns true and the content is still
    // visible afterwards.
    EXPECT_TRUE(panel.isExpanding(false));
    EXPECT_TRUE(content->isVisible());
}

struct TriangleCase {
    bool plain;
    bool checked;
    QPolygon corners; // for width 100
};

class ElasticTitleTriangle : public ::testing::TestWithParam<TriangleCase> {};

TEST_P(ElasticTitleTriangle, PointsRightWhenFoldedAndDownWhenOpen)
{
    CEladticTitle title(QStringLiteral("t"), GetParam().plain);
    title.resize(100, CEladticTitle::kHeight);
    title.setChecked(GetParam().checked);
    // QPolygon compares point by point, so the order of the corners matters as well as their
    // positions.
    EXPECT_EQ(title.Triangle(), GetParam().corners);
}

// The plain look sits one pixel higher than the other. An open title has a flat top edge with the
// tip 4 below it; a folded one has its edge at x 86 and the tip at x 90.
INSTANTIATE_TEST_SUITE_P(
    Looks, ElasticTitleTriangle,
    ::testing::Values(TriangleCase{true, true, QPolygon({{84, 8}, {91, 8}, {87, 12}})},
                      TriangleCase{true, false, QPolygon({{90, 9}, {86, 5}, {86, 13}})},
                      TriangleCase{false, true, QPolygon({{84, 9}, {91, 9}, {87, 13}})},
                      TriangleCase{false, false, QPolygon({{90, 10}, {86, 6}, {86, 14}})}));

TEST(Drawers, SetTextMakesTheTitlePlainAndFitsItsWidth)
{
    CEladticTitle title(QStringLiteral("x"), false);
    title.SetText(QStringLiteral("Preset points"));
    // The title was built with false for plain, so SetText itself must have switched the look.
    // Equal minimum and maximum widths mean the width is fixed to the text.
    EXPECT_TRUE(title.IsPlain());
    EXPECT_GT(title.width(), 18);
    EXPECT_EQ(title.minimumWidth(), title.maximumWidth());
}
