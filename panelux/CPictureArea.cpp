#include "CPictureArea.h"

#include <QPainter>
#include <QPalette>

CPictureArea::CPictureArea(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PictureArea"));
    // The idle picture: a flat light background the engine paints over once video arrives.
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(QColor(249, 249, 249, 255), Qt::SolidPattern));
    setPalette(pal);
    setAutoFillBackground(true);
}

void CPictureArea::SetMessage(const QString& text)
{
    if (m_message == text)
        return;
    m_message = text;
    update();
}

void CPictureArea::paintEvent(QPaintEvent*)
{
    if (m_message.isEmpty())
        return;
    QPainter painter(this);
    painter.drawText(rect(), Qt::AlignCenter, m_message);
}
