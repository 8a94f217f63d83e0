#include "platform/ddraw/CPrimaryPresenter.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

namespace ddraw {

CPrimaryPresenter::~CPrimaryPresenter()
{
    ReturnBackground();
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
    ReturnBackground();
    if (m_widget)
        m_widget->removeEventFilter(this);
    m_widget = widget;
    if (m_widget)
        m_widget->installEventFilter(this);
}

void CPrimaryPresenter::TakeBackground()
{
    // Only a widget that fills its background itself with one opaque brush: anything else (a
    // parent's background showing through, a style sheet, an already opaque widget) stays with
    // Qt, which paints it exactly.
    if (m_ownsBackground || !m_widget || !m_widget->autoFillBackground() ||
        m_widget->testAttribute(Qt::WA_OpaquePaintEvent) || m_widget->testAttribute(Qt::WA_StyledBackground) ||
        m_widget->testAttribute(Qt::WA_NoSystemBackground) ||
        !m_widget->palette().brush(m_widget->backgroundRole()).isOpaque())
        return;
    m_widget->setAttribute(Qt::WA_OpaquePaintEvent, true);
    m_ownsBackground = true;
}

void CPrimaryPresenter::ReturnBackground()
{
    if (!m_ownsBackground)
        return;
    m_ownsBackground = false;
    if (m_widget)
        m_widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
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
    if (m_target.isEmpty())
        ReturnBackground();
    else
        TakeBackground();
    if (m_widget)
        m_widget->update(previous == target ? target : previous.united(target));
}

void CPrimaryPresenter::Clear()
{
    ReturnBackground();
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
        if (m_ownsBackground) {
            // What Qt would have filled, less what the picture covers.
            const QRegion rest = static_cast<QPaintEvent*>(event)->region() - m_target;
            const QBrush brush = m_widget->palette().brush(m_widget->backgroundRole());
            for (const QRect& r : rest)
                painter.fillRect(r, brush);
        }
        if (m_source.size() == m_target.size())
            painter.drawImage(m_target.topLeft(), image, m_source);
        else
            painter.drawImage(m_target, image, m_source);
        ++m_paints;
    }
    return false;  // the widget still paints its own overlay (messages) on top
}

}  // namespace ddraw
