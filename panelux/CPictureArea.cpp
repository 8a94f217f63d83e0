/*
 * Draws a cell's overlays: a capture flash, a recording mark and a message. The setters only store
 * state and ask for a repaint; paintEvent draws what is set, with the message last and so on top.
 * The flash has no flag of its own and lasts as long as the single-shot timer runs.
 */
#include "CPictureArea.h"

#include <QPainter>
#include <QPalette>

CPictureArea::CPictureArea(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PictureArea"));
    // The idle picture: a flat light background the engine paints over once video arrives.
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(QColor(249, 249, 249, 255), Qt::SolidPattern));
    setPalette(pal);
    setAutoFillBackground(true);
    m_captureSign.setSingleShot(true);
    m_captureSign.setInterval(kCaptureSignMs);
    // Without this repaint the flash would stay on screen after the timer ends, until something
    // else caused a paint.
    connect(&m_captureSign, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void CPictureArea::SetRecording(bool on)
{
    if (m_recording == on)
        return;
    m_recording = on;
    update();
}

void CPictureArea::ShowCaptureSign()
{
    m_captureSign.start();
    update();
}

void CPictureArea::SetMessage(const QString& text)
{
    if (m_message == text)
        return;
    m_message = text;
    update();
}

void CPictureArea::paintEvent(QPaintEvent*)
{
    const bool capture = m_captureSign.isActive();
    if (m_message.isEmpty() && !m_recording && !capture)
        return;
    QPainter painter(this);
    if (capture) {
        painter.fillRect(rect(), QColor(255, 255, 255, 110));
        painter.setPen(QPen(Qt::white, 4));
        // The pen is 4 wide and centred on the line, so an inset of 2 keeps the whole frame inside
        // the widget.
        painter.drawRect(rect().adjusted(2, 2, -2, -2));
    }
    if (m_recording) {
        constexpr int kMark = 12;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(QColor(220, 20, 20));
        // In a widget 100 wide the mark starts at x = 80 and leaves 8 free on the right.
        painter.drawEllipse(QRect(width() - kMark - 8, 8, kMark, kMark));
    }
    if (!m_message.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setBrush(Qt::NoBrush);
        painter.drawText(rect(), Qt::AlignCenter, m_message);
    }
}
