/*
 * Adds a close cross to a checkable button and keeps its clicks apart from the button's own. A
 * press on the cross is not passed to the button, so closing a row does not select it; the close
 * signal goes out on release if the pointer is still over the cross. m_closeRect, set on resize,
 * serves both the drawing and the hit test.
 */
#include "shell/widgets/CMyListItem.h"

#include <QMouseEvent>
#include <QPainter>

// Unlike the constructor with a text, this one sets no width limit or fixed height.
CMyListItem::CMyListItem(QWidget* widget) : CMyToolButton(QString(), widget)
{
    Setup();
    setStyleSheet(QStringLiteral(
        "QToolButton{border:0px;background:rgba(255,255,255,0);text-align:left;padding-left:22px;}"
        "QToolButton:hover,QToolButton:checked{background-image:url(:/resources/images/button_blue_100X25.png);color:white;}"));
}

CMyListItem::CMyListItem(const QString& text, QWidget* widget) : CMyToolButton(text, widget)
{
    Setup();
    setMaximumWidth(209);
    setFixedHeight(26);
    setStyleSheet(QStringLiteral(
        "QToolButton{border:0px;background:rgba(255,255,255,0);text-align:left;padding-left:22px;}"
        "QToolButton:hover,QToolButton:checked{background-image:url(:/resources/images/button_blue_100X25.png);color:white;}"));
}

CMyListItem::~CMyListItem() = default;

void CMyListItem::Setup()
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, moves arrive only while a button is held, and the cross would not light up
    // on hover.
    setMouseTracking(true);
}

void CMyListItem::SetText(const QString& text)
{
    m_text = text;
    update();
}

void CMyListItem::SetData(int role, const QVariant& value)
{
    m_data.insert(role, value);
}

QVariant CMyListItem::Data(int role) const
{
    return m_data.value(role);
}

void CMyListItem::paintEvent(QPaintEvent* event)
{
    CMyToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    QPen pen = painter.pen();
    if (isChecked() || m_hover)
        pen.setColor(Qt::white);
    if (m_crossPressed)
        pen.setWidth(2);
    painter.setPen(pen);
    painter.drawLine(m_closeRect.topLeft(), m_closeRect.bottomRight());
    painter.drawLine(m_closeRect.topRight(), m_closeRect.bottomLeft());
    painter.restore();
    if (m_crossHover) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 190, 0, 70));
        painter.drawRoundedRect(m_closeRect.adjusted(-3, -3, 2, 2), 3, 3);
    }
}

void CMyListItem::mousePressEvent(QMouseEvent* event)
{
    if (m_closeRect.contains(event->position().toPoint())) {
        m_crossPressed = true;
        update();
        return;
    }
    QToolButton::mousePressEvent(event);
}

void CMyListItem::mouseMoveEvent(QMouseEvent* event)
{
    m_crossHover = m_closeRect.contains(event->position().toPoint());
    update();
}

void CMyListItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the cross before letting go clears m_crossHover, so the close is called off.
    if (m_crossPressed && m_crossHover) {
        emit close(this); // the list deletes the row: nothing may touch it afterwards
        return;
    }
    m_crossPressed = false;
    QToolButton::mouseReleaseEvent(event);
}

void CMyListItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // For a 209-pixel row the cross spans x 189 to 198; 8 above, 10 of cross and 8 below fill the
    // 26-pixel height.
    m_closeRect = QRect(width() - 20, 8, 10, 10);
}
