/*
 * Shows a state picture as the button's background brush. The mouse and hover handlers keep two
 * flags and pass the matching picture to Show, which loads it, scales it to the current size and
 * records it. The base handlers still run, so normal button behaviour is kept.
 */
#include "shell/widgets/CPictureButton.h"

#include <QPixmap>

CPictureButton::CPictureButton(QWidget* parent) : QToolButton(parent) {}

void CPictureButton::SetPictures(const QStringList& paths)
{
    m_paths = paths;
    Show(Normal);
}

void CPictureButton::SetDisabledLook(bool disabled)
{
    m_disabledLook = disabled;
    // Disabled wins over pressed, and pressed over hovered.
    Show(disabled ? Disabled : (m_pressed ? Pressed : (m_hover ? Hover : Normal)));
}

void CPictureButton::Show(int picture)
{
    if (m_paths.size() < 4)
        return;
    QPixmap pixmap(m_paths[picture]);
    // A picture that cannot be loaded leaves the previous one, and m_shown, unchanged.
    if (pixmap.isNull())
        return;
    QPalette look = palette();
    look.setBrush(backgroundRole(),
                  QBrush(pixmap.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    setPalette(look);
    // Without this the widget would not fill itself with the palette brush set above.
    setAutoFillBackground(true);
    m_shown = picture;
}

void CPictureButton::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    Show(Pressed);
    QToolButton::mousePressEvent(event);
}

void CPictureButton::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    Show(m_hover ? Hover : Normal);
    QToolButton::mouseReleaseEvent(event);
}

void CPictureButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    Show(Hover);
    QToolButton::enterEvent(event);
}

void CPictureButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    Show(m_pressed ? Pressed : Normal);
    QToolButton::leaveEvent(event);
}

void CPictureButton::resizeEvent(QResizeEvent* event)
{
    QToolButton::resizeEvent(event);
    // The brush was scaled for the old size, so it is built again.
    Show(!isEnabled() || m_disabledLook ? Disabled : (m_pressed ? Pressed : (m_hover ? Hover : Normal)));
}
