/*
 * Wraps one widget in a frame and keeps eight handles placed around that frame. The constructor
 * creates the handles and passes on their release signal as formWindowSizeChanged. Each resize
 * places them again, while setFormWindow swaps the widget inside without touching them.
 */
#include "settings/tvwall/FormResizer.h"

#include "settings/tvwall/SizeHandleRect.h"

#include <QFrame>
#include <QVBoxLayout>

FormResizer::FormResizer(QWidget* parent) : QWidget(parent), m_frame(new QFrame(this))
{
    setWindowFlags(windowFlags() | Qt::SubWindow);
    setBackgroundRole(QPalette::Base);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);
    // Neither layout has margins, so the held widget can fill the frame up to its edges.
    auto* inner = new QVBoxLayout(m_frame);
    inner->setContentsMargins(0, 0, 0, 0);
    for (int position = 0; position < 8; ++position) {
        auto* handle = new SizeHandleRect(this, position, this);
        connect(handle, &SizeHandleRect::mouseButtonReleased, this, &FormResizer::formWindowSizeChanged);
        m_handles.append(handle);
    }
    setState(SizeHandleRect::Shown);
    updateGeometry();
}

void FormResizer::setFormWindow(QWidget* window)
{
    QLayout* layout = m_frame->layout();
    // The old window leaves the layout; it stays with its owner.
    delete layout->takeAt(0);
    m_formWindow = window;
    if (window)
        layout->addWidget(window);
}

void FormResizer::setState(int state)
{
    for (SizeHandleRect* handle : m_handles)
        handle->setState(state);
}

void FormResizer::updateGeometry()
{
    const QRect g = m_frame->geometry();
    const int x = g.x();
    const int y = g.y();
    const int w = g.width();
    const int h = g.height();
    // Clockwise from the top left corner, in the order of the position numbers given to the
    // handles. For a 200 by 100 frame at 0,0, handle 0 goes to -5,-5 and handle 4 to 195,95.
    const QPoint places[8] = {{x - 5, y - 5},         {x + w / 2 - 5, y - 5},     {x + w - 5, y - 5},
                              {x + w - 5, y + h / 2 - 5}, {x + w - 5, y + h - 5}, {x + w / 2 - 5, y + h - 5},
                              {x - 5, y + h - 5},         {x - 5, y + h / 2 - 5}};
    for (int i = 0; i < m_handles.size(); ++i)
        m_handles[i]->move(places[i]);
}

void FormResizer::resizeEvent(QResizeEvent* event)
{
    updateGeometry();
    QWidget::resizeEvent(event);
}
