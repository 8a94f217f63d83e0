#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

class QWidget;

// Tells when another program destroyed a window's native window on X11 (XDestroyWindow, a tool
// that "kills" a window). Qt's xcb platform reports that as nothing but the window no longer
// being exposed, the same as a minimised one, and keeps the widget visible; left alone, the
// program would run on without a window. This filter reads the X server's DestroyNotify for the
// window's current id, so a native window Qt itself replaces (its id changes first) never counts.
// Other platforms send no such event: there it reports nothing.
//
// Threads: GUI thread.
class CWindowDestroyWatcher : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Watches `window` (a top-level widget) from now on; a child of it, so it goes with it.
    explicit CWindowDestroyWatcher(QWidget* window);
    ~CWindowDestroyWatcher() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // Once, queued: the window's native window is gone.
    void sig_destroyed();

private:
    QPointer<QWidget> m_window;
    bool m_reported = false;
};
