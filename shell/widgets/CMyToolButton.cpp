/*
 * Draws a section header whose checked state is tied to the visibility of a linked widget.
 * setChecked changes the widget, the bold font and the button state together; it hides a
 * non-virtual base slot, so calls must go through a CMyToolButton pointer to have that effect.
 * Mouse events feed the hover flag and the press signal, and paintEvent reads the resulting state.
 */
#include "shell/widgets/CMyToolButton.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

void Setup(CMyToolButton& button)
{
    button.setCheckable(true);
    button.setFocusPolicy(Qt::NoFocus);
    button.setStyleSheet(QStringLiteral("QToolButton{border:1px solid white;color:#666666;}"));
    button.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    button.setFixedHeight(30);
}

} // namespace

CMyToolButton::CMyToolButton(const QString& text, QWidget* widget)
    : QToolButton(nullptr), m_text(text), m_widget(widget)
{
    Setup(*this);
}

CMyToolButton::CMyToolButton(QWidget*) : QToolButton(nullptr)
{
    Setup(*this);
}

CMyToolButton::~CMyToolButton() = default;

void CMyToolButton::setChecked(bool checked)
{
    if (m_widget)
        m_widget->setVisible(checked);
    QFont boldness = font();
    boldness.setBold(checked);
    setFont(boldness);
    QAbstractButton::setChecked(checked);
}

void CMyToolButton::setWidget(QWidget* widget)
{
    m_widget = widget;
    if (m_widget)
        m_widget->hide();
}

void CMyToolButton::paintEvent(QPaintEvent* event)
{
    // The base paints the styled frame first; its own text is left unset here, so the label drawn
    // below appears once.
    QToolButton::paintEvent(event);
    QPainter painter(this);
    QPen pen = painter.pen();
    if (isChecked() || m_hover)
        pen.setColor(Qt::white);
    painter.setPen(pen);
    painter.drawText(QRect(10, 0, width() - 20, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

void CMyToolButton::mousePressEvent(QMouseEvent* event)
{
    // The base handler is not called, so a mouse click does not toggle the button by itself.
    if (event->button() == Qt::LeftButton)
        emit pressed(this);
}

void CMyToolButton::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void CMyToolButton::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}
