#include "platform/ddraw/CPrimaryPresenter.h"

#include <QEvent>
#include <QPainter>

namespace ddraw {

CPrimaryPresenter::~CPrimaryPresenter()
{
    if (m_widget) {
        m_widget->removeEventFilter(this);
        if (m_memory)
            m_widget->update(m_target);
    }
}

void CPrimaryPresenter::Attach(QWidget* widget)
{
    if (m_widget == widget)
        return;
    if (m_widget)
        m_widget->removeEventFilter(this);
    m_widget = widget;
    if (m_widget)
        m_widget->installEventFilter(this);
}

void CPrimaryPresenter::Show(QWidget* widget, std::shared_ptr<const std::vector<uint8_t>> memory, int width,
                             int height, int pitch, const QRect& sourceRect, const QRect& target)
{
    Attach(widget);
    const QRect previous = m_target;
    m_memory = std::move(memory);
    m_width = width;
    m_height = height;
    m_pitch = pitch;
    m_source = sourceRect;
    m_target = target;
    if (m_widget)
        m_widget->update(previous == target ? target : previous.united(target));
}

void CPrimaryPresenter::Clear()
{
    if (m_widget && m_memory)
        m_widget->update(m_target);
    m_memory.reset();
}

bool CPrimaryPresenter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && watched == m_widget && m_memory && !m_target.isEmpty()) {
        // Wraps the surface's rows without copying them; the one copy is QPainter's into the
        // window's backing store, clipped to the widget's visible area.
        const QImage image(m_memory->data(), m_width, m_height, m_pitch, QImage::Format_RGB32);
        QPainter painter(m_widget);
        if (m_source.size() == m_target.size())
            painter.drawImage(m_target.topLeft(), image, m_source);
        else
            painter.drawImage(m_target, image, m_source);
        ++m_paints;
    }
    return false;  // the widget still paints its own overlay (messages) on top
}

}  // namespace ddraw
