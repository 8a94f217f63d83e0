#pragma once

#include <QPointer>
#include <QWidget>

namespace ddraw {

// Keeps a primary surface's drawing inside one window: blits to the primary land in that
// widget's visible area and nowhere else.
class CDirectDrawClipper {
public:
    int SetHWnd(QWidget* window)
    {
        m_window = window;
        return 0;
    }
    QWidget* Window() const { return m_window.data(); }

private:
    QPointer<QWidget> m_window;
};

}  // namespace ddraw
