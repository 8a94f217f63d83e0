// A renderer that hands a 24-bit picture buffer to its window instead of drawing: the window is
// told the buffer's address and size (its slot_BufferChange(ulong,int,int), when it has one) and
// asked to repaint after each frame. No window type selects it; DDrawRander draws every window.
//
// Threads: GUI thread, under the owning window's lock.
#pragma once

#include "engine/render/VideoRender.h"

#include <QObject>
#include <QPointer>

#include <vector>

class QImageRender : public QObject, public VideoRender {
    Q_OBJECT

public:
    explicit QImageRender(QObject* parent = nullptr);
    ~QImageRender() override;

    int Open(int port, void* window, int width, int height, bool windowIsWidget) override;
    int Close() override;
    // Converts the frame into the buffer (blue, green, red) and asks the window to repaint.
    int Render(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
               const VIDEO_RECT* source) override;
    int UpdatePosition() override { return 0; }
    void GetSize(int* width, int* height) override;

    const std::vector<uint8_t>& Buffer() const { return m_buffer; }

signals:
    void sig_DataBufferChange(ulong buffer, int width, int height);
    void sig_RefreshWnd();

private:
    QPointer<QObject> m_window;
    int m_port = 0;
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_buffer;
};
