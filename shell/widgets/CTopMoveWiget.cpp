/*
 * Hands the strip's mouse events to CWindowDrag, which keeps the drag state, and names the
 * grandparent widget as the window to move.
 */
#include "shell/widgets/CTopMoveWiget.h"

#include <QMouseEvent>

CTopMoveWiget::CTopMoveWiget(QWidget* parent) : QFrame(parent) {}

// Null without a parent or grandparent; nothing is moved then.
QWidget* CTopMoveWiget::MovedWindow() const
{
    QWidget* parent = parentWidget();
    return parent ? parent->parentWidget() : nullptr;
}

void CTopMoveWiget::mousePressEvent(QMouseEvent* event)
{
    m_drag.Press(*event, MovedWindow());
}

void CTopMoveWiget::mouseMoveEvent(QMouseEvent* event)
{
    QWidget* window = MovedWindow();
    if (window && !window->isFullScreen())
        m_drag.Move(*event, window);
}

void CTopMoveWiget::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_drag.Release(*event))
        QWidget::mouseReleaseEvent(event);
}
