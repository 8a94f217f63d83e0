#pragma once

// Helpers for driving a CPanelux grid from tests through its widgets, as an operator would.

#include "CPanelux.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QToolButton>
#include <QWidget>

namespace panelux_test {

// The picture area of cell wnd (what GetHWND hands out).
inline QWidget* Picture(CPanelux& grid, int wnd)
{
    return static_cast<QWidget*>(grid.GetHWND(wnd));
}

// The video surface around the picture area.
inline QWidget* Surface(CPanelux& grid, int wnd)
{
    return Picture(grid, wnd)->parentWidget();
}

// The cell around the surface.
inline QWidget* Cell(CPanelux& grid, int wnd)
{
    return Surface(grid, wnd)->parentWidget();
}

inline QFrame* ToolBar(CPanelux& grid)
{
    return grid.findChild<QFrame*>(QStringLiteral("monitorToolBar"));
}

inline QToolButton* ToolBarButton(CPanelux& grid, const char* name)
{
    return ToolBar(grid)->findChild<QToolButton*>(QLatin1String(name));
}

inline QToolButton* CellButton(CPanelux& grid, int wnd, const char* name)
{
    return Cell(grid, wnd)->findChild<QToolButton*>(QLatin1String(name));
}

inline void SendMouse(QWidget* target, QEvent::Type type, QPoint pos,
                      Qt::MouseButton button = Qt::LeftButton, Qt::MouseButtons held = Qt::NoButton)
{
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        held |= button;
    const QPointF local(pos);
    QMouseEvent event(type, local, target->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

inline void Press(QWidget* target, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    SendMouse(target, QEvent::MouseButtonPress, pos, button);
}

inline void Release(QWidget* target, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    SendMouse(target, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

inline void Move(QWidget* target, QPoint pos, bool leftHeld)
{
    SendMouse(target, QEvent::MouseMove, pos, Qt::NoButton,
              leftHeld ? Qt::MouseButtons(Qt::LeftButton) : Qt::MouseButtons(Qt::NoButton));
}

// The pointer comes over target: hover moves reach only widgets that track the mouse, and the
// picture area starts tracking when the pointer enters it.
inline void Enter(QWidget* target, QPoint pos)
{
    const QPointF local(pos);
    QEnterEvent event(local, local, target->mapToGlobal(local));
    QApplication::sendEvent(target, &event);
}

inline void DoubleClick(QWidget* target, QPoint pos)
{
    SendMouse(target, QEvent::MouseButtonDblClick, pos);
    Release(target, pos);
}

// Shows the grid at a fixed size so that every layout has placed its widgets.
inline void ShowAt(QWidget& widget, int width, int height)
{
    widget.resize(width, height);
    widget.show();
    QApplication::processEvents();
}

} // namespace panelux_test
