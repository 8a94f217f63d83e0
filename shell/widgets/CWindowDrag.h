#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

// Moving a borderless window by a left-button drag that starts in the upper band of the widget
// that receives the mouse. Every left press records where the window and the cursor were, a
// press in the band arms the drag, moves follow the cursor, a left release ends it.
class CWindowDrag {
public:
    static constexpr int kBand = 50;

    // False for any other button (the press is then ignored).
    bool Press(const QMouseEvent& event, const QWidget* window);
    void Move(const QMouseEvent& event, QWidget* window) const;
    // False for any other button.
    bool Release(const QMouseEvent& event);
    bool IsDragging() const { return m_dragging; }

private:
    bool m_dragging = false;
    QPoint m_windowPosAtPress;
    QPoint m_cursorAtPress;
};
