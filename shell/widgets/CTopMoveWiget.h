#pragma once

#include "shell/widgets/CWindowDrag.h"

#include <QFrame>

// The title strip of a borderless top-level window: dragging its upper 50 pixels moves the
// window two levels up (the strip's parent's parent), unless that window is full screen.
class CTopMoveWiget : public QFrame {
public:
    static constexpr int kDragBand = CWindowDrag::kBand;

    explicit CTopMoveWiget(QWidget* parent = nullptr);

    bool IsDragging() const { return m_drag.IsDragging(); }
    QWidget* MovedWindow() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    CWindowDrag m_drag;
};
