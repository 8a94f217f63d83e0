#pragma once

#include <QPolygon>
#include <QSize>
#include <QWidget>

#include <array>

class CPushButton;

// The round PTZ pad: eight direction sectors between radius 25 and 62 around a centre button,
// each a CPushButton masked to its shape and laid over the others; the masks decide which one a
// click reaches. The owner gives each button its command as identifier.
class CPTZButtons : public QWidget {
public:
    enum Direction { Up, UpRight, UpLeft, Right, Down, DownLeft, DownRight, Left, DirectionCount };

    static constexpr int kSize = 127;
    static constexpr int kCentre = 63;
    static constexpr int kOuterRadius = 62;
    static constexpr int kInnerRadius = 25;

    explicit CPTZButtons(QWidget* parent = nullptr);

    CPushButton* Button(Direction direction) const { return m_buttons[direction]; }
    CPushButton* Centre() const { return m_centre; }
    // The ring's 16 points P0..P15 in the pad's numbering (see the source).
    static std::array<QPoint, 16> RingPoints(int radius);

private:
    std::array<CPushButton*, DirectionCount> m_buttons{};
    CPushButton* m_centre = nullptr;
    QSize m_size{kSize, kSize};
};
