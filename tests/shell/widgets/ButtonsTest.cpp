/*
 * Checks a ring-shaped button pad, a single push button and a slider by feeding them mouse input
 * and comparing the signals that come back. The pad tests settle which button owns which point,
 * and the later clicks reuse those coordinates. A held button reports a start at the press and a
 * stop when the hold ends, while a toggling one reports once per click. Spies and lists are
 * emptied between steps so that counting starts again from zero.
 */
#include "WidgetTestSupport.h"

#include "shell/widgets/CMySlider.h"
#include "shell/widgets/CPTZButtons.h"
#include "shell/widgets/CPushButton.h"

#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A point 45 pixels out from the centre (inside the ring between 25 and 62), clockwise from up.
QPoint OnRing(double degrees)
{
    // Sine gives x and cosine is subtracted from y because widget y grows downwards. At 45 degrees
    // both offsets are 31.8, rounded to 32, so the point lies 32 right of the centre and 32 above
    // it.
    const double a = degrees * 3.14159265358979 / 180.0;
    return QPoint(CPTZButtons::kCentre + static_cast<int>(std::lround(45 * std::sin(a))),
                  CPTZButtons::kCentre - static_cast<int>(std::lround(45 * std::cos(a))));
}

} // namespace

struct HitCase {
    const char* name;
    QPoint point;
    int target; // a direction, 100 for the centre, -1 for none
};

class PtzPadHitTest : public ::testing::TestWithParam<HitCase> {};

TEST_P(PtzPadHitTest, ThePointReachesItsButton)
{
    CPTZButtons pad;
    pad.show();
    // Each direction button gets its own enum value as its id, so the id of the button that was
    // hit compares directly with the case's target.
    for (int d = 0; d < CPTZButtons::DirectionCount; ++d)
        pad.Button(static_cast<CPTZButtons::Direction>(d))->SetId(d);
    pad.Centre()->SetId(100);
    // childAt finds visible children only, hence the show() above. A null result means the point
    // falls on no child at all, which is what the two outside cases expect.
    QWidget* hit = pad.childAt(GetParam().point);
    if (GetParam().target < 0) {
        EXPECT_EQ(hit, nullptr) << GetParam().name;
        return;
    }
    auto* button = qobject_cast<CPushButton*>(hit);
    ASSERT_NE(button, nullptr) << GetParam().name;
    EXPECT_EQ(button->Id(), GetParam().target) << GetParam().name;
}

// The suite numbers its cases because gtest accepts only letters, digits and underscores in a
// parameter name, and the case names hold spaces, commas and hyphens.
INSTANTIATE_TEST_SUITE_P(
    Sectors, PtzPadHitTest,
    ::testing::Values(HitCase{"up", OnRing(0), CPTZButtons::Up},
                      HitCase{"up at 63,10", QPoint(63, 10), CPTZButtons::Up},
                      HitCase{"up-right", OnRing(45), CPTZButtons::UpRight},
                      HitCase{"right", OnRing(90), CPTZButtons::Right},
                      HitCase{"down-right", OnRing(135), CPTZButtons::DownRight},
                      HitCase{"down", OnRing(180), CPTZButtons::Down},
                      HitCase{"down-left", OnRing(225), CPTZButtons::DownLeft},
                      HitCase{"left", OnRing(270), CPTZButtons::Left},
                      HitCase{"up-left", OnRing(315), CPTZButtons::UpLeft},
                      HitCase{"centre", QPoint(63, 63), 100},
                      HitCase{"corner outside", QPoint(0, 0), -1},
                      HitCase{"outside the ring", QPoint(120, 120), -1}),
    [](const auto& info) { return "P" + std::to_string(info.index); });

TEST(PtzPad, RingPointsMatchTheDrawing)
{
    // Points are 22.5 degrees apart, starting straight up. For point 1 the offsets are 62 * sin
    // 22.5 = 23.7 and 62 * cos 22.5 = 57.3, rounded to 24 and 57, which gives (63 + 24, 63 - 57) =
    // (87, 6).
    const auto outer = CPTZButtons::RingPoints(CPTZButtons::kOuterRadius);
    EXPECT_EQ(outer[0], QPoint(63, 1));
    EXPECT_EQ(outer[1], QPoint(87, 6));
    EXPECT_EQ(outer[2], QPoint(107, 19));
    EXPECT_EQ(outer[3], QPoint(120, 39));
    const auto inner = CPTZButtons::RingPoints(CPTZButtons::kInnerRadius);
    EXPECT_EQ(inner[0], QPoint(63, 38));
    EXPECT_EQ(inner[1], QPoint(73, 40));
    EXPECT_EQ(inner[2], QPoint(81, 45));
    EXPECT_EQ(inner[3], QPoint(86, 53));
}

TEST(PushButton, HeldButtonStartsAndStopsAndCentreToggles)
{
    CPTZButtons pad;
    pad.show();
    CPushButton* up = pad.Button(CPTZButtons::Up);
    up->SetId(21);
    pad.Centre()->SetId(30);
    QList<std::pair<int, int>> clicks;
    auto record = [&clicks](int id, int action) { clicks.append({id, action}); };
    QObject::connect(up, &CPushButton::sig_btnClick, record);
    QObject::connect(pad.Centre(), &CPushButton::sig_btnClick, record);

    // The list is checked between press and release to prove that the start goes out at the press
    // and does not wait for a full click.
    QTest::mousePress(up, Qt::LeftButton, {}, QPoint(63, 10));
    EXPECT_EQ(clicks, (QList<std::pair<int, int>>{{21, 0}}));
    QTest::mouseRelease(up, Qt::LeftButton, {}, QPoint(63, 10));
    EXPECT_EQ(clicks.last(), std::make_pair(21, 1));
    clicks.clear();

    // Comparing the whole list shows that a full click on the centre sends one signal, not a start
    // and stop pair: action 0 for the first click, 1 for the second.
    QTest::mouseClick(pad.Centre(), Qt::LeftButton, {}, QPoint(63, 63));
    QTest::mouseClick(pad.Centre(), Qt::LeftButton, {}, QPoint(63, 63));
    EXPECT_EQ(clicks, (QList<std::pair<int, int>>{{30, 0}, {30, 1}}));
}

TEST(PushButton, WithoutAnIdNothingIsReported)
{
    // Both modes are tried, since a held button and a toggling one report at different moments.
    for (bool toggle : {false, true}) {
        CPushButton button;
        button.setCheckable(toggle);
        button.SetToggleMode(toggle);
        button.resize(20, 20);
        QSignalSpy spy(&button, &CPushButton::sig_btnClick);
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_EQ(spy.count(), 0) << toggle;
    }
}

struct ReleaseCase {
    const char* name;
    // Ends the hold by some means other than a mouse release; it runs while the button is pressed.
    std::function<void(CPushButton&)> interrupt;
};

class HeldButtonInterrupted : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(HeldButtonInterrupted, StillSendsItsStopOnce)
{
    QWidget panel;
    auto* button = new CPushButton(&panel);
    button->resize(20, 20);
    button->SetId(7);
    panel.show();
    QSignalSpy spy(button, &CPushButton::sig_btnClick);
    QTest::mousePress(button, Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    // No event loop runs between this call and the count, so the stop must be sent from inside the
    // interruption itself.
    GetParam().interrupt(*button);
    ASSERT_EQ(spy.count(), 2) << GetParam().name;
    EXPECT_EQ(spy.at(1).at(0).toInt(), 7);
    EXPECT_EQ(spy.at(1).at(1).toInt(), CPushButton::Stopped);
    EXPECT_FALSE(button->IsHeld());
    // Showing and enabling the button again must not repeat the stop. The count is checked before
    // the closing release, so that release plays no part in it.
    button->show();
    button->setEnabled(true);
    EXPECT_EQ(spy.count(), 2) << "no second stop";
    QTest::mouseRelease(button, Qt::LeftButton); // leaves QTest's button state clean
}

INSTANTIATE_TEST_SUITE_P(
    Interruptions, HeldButtonInterrupted,
    ::testing::Values(ReleaseCase{"hidden", [](CPushButton& b) { b.hide(); }},
                      ReleaseCase{"parent hidden", [](CPushButton& b) { b.parentWidget()->hide(); }},
                      ReleaseCase{"disabled", [](CPushButton& b) { b.setEnabled(false); }},
                      ReleaseCase{"toggle mode", [](CPushButton& b) { b.SetToggleMode(true); }}));

TEST(Slider, ButtonsAndGrooveReportAndSetValueDoesNot)
{
    CMySlider slider;
    slider.SetRange(1, 15);
    slider.setValue(15);
    slider.show();
    QSignalSpy spy(&slider, &CMySlider::valueChanged);
    slider.setValue(14);
    EXPECT_EQ(spy.count(), 0);
    slider.setValue(15);

    // The value is already at the top of the range, yet the click still reports once, with 15. The
    // minus button does the same at 1.
    QTest::mouseClick(slider.PlusButton(), Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), 15);
    EXPECT_EQ(slider.Value(), 15);

    slider.setValue(1);
    QTest::mouseClick(slider.SubButton(), Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), 1);

    // Starting from 1, a page step of 5 lands on 6 and is reported, while the single step that
    // follows stays silent.
    slider.Slider()->setPageStep(5);
    slider.Slider()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), 6);
    slider.Slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(spy.count(), 0);
}
