#include "shell/CWindowDestroyWatcher.h"

#include <QCoreApplication>
#include <QWidget>

#include <cstdint>
#include <cstring>

namespace {

// The X protocol's DestroyNotify event as xcb hands it over (32 bytes on the wire): the type in
// the first byte, the destroyed window at offset 8. Read from the bytes, so no X development
// files are needed to build the program. A copy another client sent (the type's top bit set)
// proves nothing and is not taken.
constexpr uint8_t kDestroyNotify = 17;
constexpr size_t kWindowOffset = 8;

}  // namespace

CWindowDestroyWatcher::CWindowDestroyWatcher(QWidget* window) : QObject(window), m_window(window)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

CWindowDestroyWatcher::~CWindowDestroyWatcher()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool CWindowDestroyWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (m_reported || !message || !m_window || eventType != QByteArrayLiteral("xcb_generic_event_t"))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(message);
    if (bytes[0] != kDestroyNotify)
        return false;
    uint32_t destroyed = 0;
    std::memcpy(&destroyed, bytes + kWindowOffset, sizeof destroyed);
    const WId current = m_window->internalWinId();
    if (current == 0 || destroyed != static_cast<uint32_t>(current))
        return false;
    m_reported = true;
    // Nothing is done inside the platform's event handling: the owner acts from the event loop.
    QMetaObject::invokeMethod(this, &CWindowDestroyWatcher::sig_destroyed, Qt::QueuedConnection);
    return false;
}
