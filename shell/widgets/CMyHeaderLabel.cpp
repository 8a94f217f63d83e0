/*
 * Paints the stored text over the frame, 3 pixels in from the left and vertically centred; a new
 * text schedules a repaint.
 */
#include "shell/widgets/CMyHeaderLabel.h"

#include <QPainter>

CMyHeaderLabel::CMyHeaderLabel(const QString& text, QWidget* parent) : QFrame(parent), m_text(text) {}

void CMyHeaderLabel::SetText(const QString& text)
{
    m_text = text;
    update();
}

void CMyHeaderLabel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.drawText(rect().adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}
