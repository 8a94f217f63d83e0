#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

// The picture area of a cell: the widget CPanelux::GetHWND hands out, the identity of a video
// window for the engine and the target its renderers draw decoded pictures into.
//
// How a renderer draws: it keeps the latest converted picture itself, calls update() (a slot,
// so a queued connection from its own thread works), and paints from an event filter installed
// on this widget when the QEvent::Paint arrives, with a QPainter on the widget (painting is
// allowed there because the paint event is being delivered). The background has already been
// filled by then, and paintEvent below draws the cell's message on top of the picture. Nothing
// here needs a header of this library.
class CPictureArea : public QWidget
{
    Q_OBJECT

public:
    explicit CPictureArea(QWidget* parent = nullptr);

    // Text shown centred over the picture; empty clears it.
    void SetMessage(const QString& text);
    QString Message() const { return m_message; }
    // A red mark in the upper right corner while the window's video is being recorded.
    void SetRecording(bool on);
    bool IsRecording() const { return m_recording; }
    // A short flash over the picture: a picture of the window was just taken.
    void ShowCaptureSign();
    bool IsShowingCaptureSign() const { return m_captureSign.isActive(); }

    static constexpr int kCaptureSignMs = 600;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_message;
    bool m_recording = false;
    QTimer m_captureSign;
};
