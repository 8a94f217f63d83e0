#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

// Sends one mouse event straight to a widget with the given local and global positions.
inline void SendMouse(QWidget* widget, QEvent::Type type, QPointF local, QPointF global,
                      Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    SendMouse(widget, type, QPointF(local), QPointF(widget->mapToGlobal(local)), button, buttons);
}
