#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

namespace ddraw {

// Shows what was blitted to a primary surface inside its clipper's widget: it keeps a reference
// to the source surface's memory (no copy) and paints it from an event filter when the widget's
// paint event arrives, after the widget's background and before its own painting.
//
// A widget that fills its own background with an opaque brush would have every pixel under the
// picture filled and then painted over again: while it shows a picture, the widget is marked as
// painting all of itself and the presenter fills only the part of each paint that the picture
// does not cover, with the same brush.
//
// Threads: GUI thread only.
class CPrimaryPresenter : public QObject {
    Q_OBJECT

public:
    CPrimaryPresenter() = default;
    ~CPrimaryPresenter() override;

    // Shows `source` (XRGB32 rows of `pitch` bytes) part `sourceRect` at `target` (widget
    // coordinates) from the next paint on; asks the widget to repaint that area.
    void Show(QWidget* widget, std::shared_ptr<const std::vector<uint8_t>> memory, int width, int height,
              int pitch, const QRect& sourceRect, const QRect& target);
    // Forgets the picture (the widget repaints its background).
    void Clear();

    // Paints done since creation (diagnostics, benchmarks).
    int64_t Paints() const { return m_paints; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Attach(QWidget* widget);
    // Takes over the widget's background fill while a picture is shown, and gives it back.
    void TakeBackground();
    void ReturnBackground();

    QPointer<QWidget> m_widget;
    std::shared_ptr<const std::vector<uint8_t>> m_memory;
    int m_width = 0;
    int m_height = 0;
    int m_pitch = 0;
    QRect m_source;
    QRect m_target;
    int64_t m_paints = 0;
    bool m_ownsBackground = false;
};

}  // namespace ddraw
