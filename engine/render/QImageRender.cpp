/*
 * Converts each frame into a buffer it owns and signals the window to repaint from it. Open
 * connects the window, sizes the buffer and announces its address; Render opens again when the
 * picture size changes, so the new address goes out before the repaint request. An announced
 * address holds only until the next Open or Close.
 */
#include "engine/render/QImageRender.h"

#include "engine/render/Yuv420ToRgb24.h"

#include <QMetaMethod>
#include <QWidget>

QImageRender::QImageRender(QObject* parent)
    : QObject(parent)
{
}

QImageRender::~QImageRender() { Close(); }

int QImageRender::Open(int port, void* window, int width, int height, bool windowIsWidget)
{
    m_port = port;
    // Only the first window is connected. When Render reopens, m_window is already set, so the
    // signals are not connected twice.
    if (!m_window && window != nullptr) {
        auto* target = static_cast<QObject*>(window);
        m_window = target;
        // The window's buffer slot is optional: it is looked up in its meta-object.
        const QMetaObject* meta = target->metaObject();
        const int slot = meta->indexOfSlot(QMetaObject::normalizedSignature("slot_BufferChange(ulong,int,int)").constData());
        if (slot >= 0)
            connect(this, QMetaMethod::fromSignal(&QImageRender::sig_DataBufferChange), target, meta->method(slot));
        if (windowIsWidget) {
            if (auto* widget = qobject_cast<QWidget*>(target))
                connect(this, &QImageRender::sig_RefreshWnd, widget, qOverload<>(&QWidget::update));
        }
    }
    m_width = width > 0 ? width : 0;
    m_height = height > 0 ? height : 0;
    m_buffer.assign(static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 3, 0);
    // Sent after the assign, which may have moved the storage.
    emit sig_DataBufferChange(static_cast<ulong>(reinterpret_cast<quintptr>(m_buffer.data())), m_width, m_height);
    return 0;
}

int QImageRender::Close()
{
    m_buffer.clear();
    // clear alone keeps the capacity; this asks for the memory to be given back.
    m_buffer.shrink_to_fit();
    return 0;
}

int QImageRender::Render(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
                         const VIDEO_RECT* /*source*/)
{
    if (y == nullptr || u == nullptr || v == nullptr || width <= 0 || height <= 0)
        return 0;
    if (width != m_width || height != m_height) {
        Close();
        // The false has no effect while m_window is alive, because Open then skips the block that
        // reads it.
        Open(m_port, m_window.data(), width, height, false);
    }
    Yuv420ToRgb24(y, u, v, m_buffer.data(), width, height);
    emit sig_RefreshWnd();
    return 0;
}

void QImageRender::GetSize(int* width, int* height)
{
    if (width != nullptr)
        *width = m_width;
    if (height != nullptr)
        *height = m_height;
}
