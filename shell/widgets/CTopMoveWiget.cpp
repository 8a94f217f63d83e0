#include "shell/widgets/CTopMoveWiget.h"

#include <QMouseEvent>

CTopMoveWiget::CTopMoveWiget(QWidget* parent) : QFrame(parent) {}

QWidget* CTopMoveWiget::MovedWindow() const
{
    QWidget* parent = parentWidget();
    return parent ? parent->parentWidget() : nullptr;
}

void CTopMoveWiget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (event->position().y() < kDragBand)
        m_dragging = true;
    if (QWidget* window = MovedWindow())
        m_windowPosAtPress = window->pos();
    m_cursorAtPress = event->globalPosition().toPoint();
}

void CTopMoveWiget::mouseMoveEvent(QMouseEvent* event)
{
    QWidget* window = MovedWindow();
    if (!m_dragging || !window || window->isFullScreen())
        return;
    window->move(m_windowPosAtPress + (event->globalPosition().toPoint() - m_cursorAtPress));
}

void CTopMoveWiget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}
