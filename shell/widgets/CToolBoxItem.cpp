/*
 * Paints a drawer header in two steps: the background comes first, then the base class's
 * paintEvent runs over it. The stretched hover picture is kept between paints.
 */
#include "shell/widgets/CToolBoxItem.h"

#include <QLinearGradient>
#include <QPainter>

CToolBoxItem::CToolBoxItem(const QString& text, QWidget* page)
    : CMyToolButton(text, page),
      m_hoverPixmap(QStringLiteral(":/resources/images/drawer_hover.png")),
      m_arrowPixmap(QStringLiteral(":/resources/images/arrow_left.png"))
{
    // Makes Qt repaint the button when the mouse enters or leaves, so the hover background
    // follows.
    setAttribute(Qt::WA_Hover);
}

void CToolBoxItem::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class starts painting the same widget.
        QPainter painter(this);
        if (m_hover || isDown() || isChecked()) {
            if (m_scaledHover.size() != size())
                m_scaledHover = m_hoverPixmap.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
            painter.drawPixmap(0, 0, m_scaledHover);
            if ((isDown() || isChecked()) && !m_arrowPixmap.isNull())
                painter.drawPixmap(width() - m_arrowPixmap.width() - 10,
                                   (height() - m_arrowPixmap.height()) / 2, m_arrowPixmap);
        } else {
            QLinearGradient gradient(0, 0, 0, height());
            gradient.setColorAt(0, QColor(250, 250, 250));
            // Stops at 0.49999 and 0.5 make a hard edge: at height 30 the grey jumps from 240 to
            // 230 at y 15.
            gradient.setColorAt(0.49999, QColor(240, 240, 240));
            gradient.setColorAt(0.5, QColor(230, 230, 230));
            gradient.setColorAt(0.8, QColor(229, 229, 229));
            gradient.setColorAt(0.9, QColor(234, 234, 234));
            gradient.setColorAt(0.95, QColor(240, 240, 240));
            gradient.setColorAt(1, QColor(224, 224, 224));
            painter.setBrush(gradient);
            painter.drawRect(rect());
        }
    }
    CMyToolButton::paintEvent(event);
}
