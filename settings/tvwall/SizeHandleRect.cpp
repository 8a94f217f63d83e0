/*
 * Lets the user resize another widget by dragging a small square. A left press records the
 * widget's size and the pointer position, each move turns the distance from that press into a new
 * size, and the release emits a signal if the size differs. Positions are taken in the resized
 * widget's coordinates, so they stay valid while the handle itself moves.
 */
#include "settings/tvwall/SizeHandleRect.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

Qt::CursorShape CursorFor(int position)
{
    switch (position) {
    case SizeHandleRect::RightTop:
    case SizeHandleRect::Right:
        return Qt::SizeHorCursor;
    case SizeHandleRect::RightBottom:
        return Qt::SizeFDiagCursor;
    case SizeHandleRect::Bottom:
    case SizeHandleRect::LeftBottom:
        return Qt::SizeVerCursor;
    default:
        return Qt::ArrowCursor;
    }
}

}  // namespace

SizeHandleRect::SizeHandleRect(QWidget* parent, int position, QWidget* resizable)
    : QWidget(parent), m_position(position), m_resizable(resizable)
{
    setBackgroundRole(QPalette::Text);
    setAutoFillBackground(true);
    setFixedSize(10, 10);
    setMouseTracking(false);
    setCursor(CursorFor(position));
    hide();
}

void SizeHandleRect::setState(int state)
{
    if (state == m_state)
        return;
    // Any state other than Hidden shows the handle, but paintEvent draws the blue frame only for
    // Shown.
    if (state == Hidden) {
        hide();
    } else {
        show();
        raise();
    }
    m_state = state;
}

void SizeHandleRect::tryResize(const QSize& delta)
{
    // Counting from the size at press keeps rounding and clamping from adding up over moves. With
    // 200 wide at press, a delta of -150 and a minimum of 80, 50 becomes 80. The maximum is
    // applied last, so it wins over a larger minimum.
    QSize size = m_startSize + delta;
    size = size.expandedTo(m_resizable->minimumSizeHint()).expandedTo(m_resizable->minimumSize());
    size = size.boundedTo(m_resizable->maximumSize());
    if (size == m_curSize)
        return;
    m_resizable->resize(size);
    // Read back because the widget may settle on another size than the one asked for.
    m_curSize = m_resizable->size();
}

void SizeHandleRect::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    m_startSize = m_curSize = m_resizable->size();
    m_startPos = m_curPos = m_resizable->mapFromGlobal(event->globalPosition().toPoint());
}

void SizeHandleRect::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_curPos = m_resizable->mapFromGlobal(event->globalPosition().toPoint());
    QSize delta(m_curPos.x() - m_startPos.x(), m_curPos.y() - m_startPos.y());
    switch (m_position) {
    case RightTop:
    case Right:
        delta.setHeight(0);
        break;
    case Bottom:
    case LeftBottom:
        delta.setWidth(0);
        break;
    case RightBottom:
        break;
    default:
        delta = QSize(0, 0);
        break;
    }
    if (delta != QSize(0, 0))
        tryResize(delta);
}

void SizeHandleRect::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    event->accept();
    // QRect takes its second point as the inclusive corner: a press at (99, 49) is reported as 100
    // x 50.
    if (m_startSize != m_curSize)
        emit mouseButtonReleased(QRect(QPoint(0, 0), m_startPos), QRect(QPoint(0, 0), m_curPos));
}

void SizeHandleRect::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_state != Shown)
        return;
    QPainter painter(this);
    painter.setPen(Qt::blue);
    painter.drawRect(0, 0, width() - 1, height() - 1);
}
