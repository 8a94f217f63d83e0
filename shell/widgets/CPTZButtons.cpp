/*
 * Lays out a round pad from buttons that all cover the full square and are cut to shape by masks.
 * RingPoints gives 16 points on a circle; the constructor calls it for the outer and inner radius,
 * joins both rings into eight sectors and uses the inner ring alone for the centre. As the buttons
 * share one size and origin, ring coordinates serve directly as mask coordinates, and each button
 * shows its own part of the same background picture.
 */
#include "shell/widgets/CPTZButtons.h"

#include "shell/widgets/CPushButton.h"

#include <QRegion>

#include <cmath>

std::array<QPoint, 16> CPTZButtons::RingPoints(int radius)
{
    // Points 0, 4, 8 and 12 lie on the axes; 1-3 run clockwise from the top, 5-7 upwards from
    // the bottom on the right, 9-11 anticlockwise from the bottom, 13-15 from the top on the left.
    constexpr double kStep = 3.1415927 / 8;
    std::array<QPoint, 16> p{};
    for (int j = 1; j <= 3; ++j) {
        // One offset pair is mirrored into all four quadrants. For radius 62 and j = 1, x = 24 and
        // y = 57, giving p[1] = (87, 6), p[5] = (87, 120), p[9] = (39, 120) and p[13] = (39, 6).
        const int x = static_cast<int>(std::lround(radius * std::sin(j * kStep)));
        const int y = static_cast<int>(std::lround(radius * std::cos(j * kStep)));
        p[j] = QPoint(kCentre + x, kCentre - y);
        p[4 + j] = QPoint(kCentre + x, kCentre + y);
        p[8 + j] = QPoint(kCentre - x, kCentre + y);
        p[12 + j] = QPoint(kCentre - x, kCentre - y);
    }
    p[0] = QPoint(kCentre, kCentre - radius);
    p[4] = QPoint(kCentre + radius, kCentre);
    p[8] = QPoint(kCentre, kCentre + radius);
    p[12] = QPoint(kCentre - radius, kCentre);
    return p;
}

CPTZButtons::CPTZButtons(QWidget* parent) : QWidget(parent)
{
    setStyleSheet(QStringLiteral(
        "QToolButton{border:0px;background-image:url(:/resources/images/PTZButton.png);}"
        "QToolButton:hover{background-image:url(:/resources/images/PTZButton_hover.png);}"
        "QToolButton:pressed,QToolButton:checked{background-image:url(:/resources/images/PTZButton_press.png);}"));
    setFixedSize(m_size);

    const auto outer = RingPoints(kOuterRadius);
    const auto inner = RingPoints(kInnerRadius);
    struct Sector {
        Direction direction;
        int a, b, c;
    };
    // Clockwise from the top; A and C are the points 22.5 degrees either side of B.
    static constexpr Sector kSectors[] = {
        {Up, 13, 0, 1},   {UpRight, 1, 2, 3},    {Right, 3, 4, 7},  {DownRight, 7, 6, 5},
        {Down, 5, 8, 9},  {DownLeft, 9, 10, 11}, {Left, 11, 12, 15}, {UpLeft, 15, 14, 13}};
    for (const Sector& sector : kSectors) {
        auto* button = new CPushButton(this);
        button->setFixedSize(m_size);
        button->setFocusPolicy(Qt::NoFocus);
        // Runs along the outer edge from a to c and back along the inner edge from c to a; keeping
        // the same order on both edges would make the outline cross itself.
        const QPolygon shape({outer[sector.a], outer[sector.b], outer[sector.c], inner[sector.c],
                              inner[sector.b], inner[sector.a]});
        button->setMask(QRegion(shape, Qt::OddEvenFill));
        // Stored by direction, since the enum order differs from the clockwise order of the table.
        m_buttons[sector.direction] = button;
    }

    // The ring's numbering is not clockwise on every quadrant: on the right, 4 is followed by 7,
    // 6, 5. Joining the points in plain numeric order would give a crossing outline.
    static constexpr int kClockwise[] = {0, 1, 2, 3, 4, 7, 6, 5, 8, 9, 10, 11, 12, 15, 14, 13};
    QPolygon centreShape;
    for (int index : kClockwise)
        centreShape << inner[index];
    m_centre = new CPushButton(this);
    m_centre->setFixedSize(m_size);
    m_centre->setMask(QRegion(centreShape, Qt::OddEvenFill));
    m_centre->setFocusPolicy(Qt::NoFocus);
    m_centre->setCheckable(true);
    m_centre->SetToggleMode(true);
}
