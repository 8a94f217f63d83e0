/*
 * Computes each window position from the two points recorded at the press, not from the previous
 * move, so skipped events add no drift.
 */
#include "shell/widgets/CWindowDrag.h"

#include <QMouseEvent>
#include <QWidget>

bool CWindowDrag::Press(const QMouseEvent& event, const QWidget* window)
{
    if (event.button() != Qt::LeftButton)
        return false;
    if (event.position().y() < kBand)
        m_dragging = true;
    if (window)
        m_windowPosAtPress = window->pos();
    m_cursorAtPress = event.globalPosition().toPoint();
    return true;
}

void CWindowDrag::Move(const QMouseEvent& event, QWidget* window) const
{
    // Window at (100, 80), cursor from (300, 90) to (310, 95): the window goes to (110, 85).
    if (m_dragging && window)
        window->move(m_windowPosAtPress + (event.globalPosition().toPoint() - m_cursorAtPress));
}

bool CWindowDrag::Release(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton)
        return false;
    m_dragging = false;
    return true;
}
