#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

// One square handle on the frame of a resizable widget. Only the right and bottom edges can be
// dragged: positions 2 and 3 change the width, 5 and 6 the height, 4 both; 0, 1 and 7 nothing.
// The resize is live; the release reports the press and end positions when the size changed.
class SizeHandleRect : public QWidget {
    Q_OBJECT
public:
    enum Position { LeftTop, Top, RightTop, Right, RightBottom, Bottom, LeftBottom, Left };
    enum State { Hidden = 0, Shown = 2 };

    SizeHandleRect(QWidget* parent, int position, QWidget* resizable);

    int position() const { return m_position; }
    int state() const { return m_state; }
    void setState(int state);
    // New size = size at press + delta, kept within the widget's minimum and maximum sizes.
    void tryResize(const QSize& delta);

signals:
    void mouseButtonReleased(QRect pressGeometry, QRect releaseGeometry);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const int m_position;
    QPoint m_startPos;
    QPoint m_curPos;
    QSize m_startSize;
    QSize m_curSize;
    QWidget* m_resizable;  // not owned
    int m_state = Hidden;
};
