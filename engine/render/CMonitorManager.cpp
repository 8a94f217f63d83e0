/*
 * Keeps one process-wide list that pairs display devices with Qt screens, and tells a renderer
 * which device and desktop origin belong to a widget. Enumerate or AddMonitor has to fill the list
 * first; until then FindMonitor gives its defaults, no device and origin 0,0. One lock guards the
 * instance and another the list.
 */
#include "engine/render/CMonitorManager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <memory>

namespace {
std::mutex g_instanceMutex;
std::unique_ptr<CMonitorManager> g_instance;
}  // namespace

CMonitorManager* CMonitorManager::Instance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance = std::make_unique<CMonitorManager>();
    return g_instance.get();
}

void CMonitorManager::Release()
{
    std::lock_guard lock(g_instanceMutex);
    // Pointers handed out by Instance dangle from here on; the next Instance call starts with an
    // empty list.
    g_instance.reset();
}

int CMonitorManager::Enumerate()
{
    std::lock_guard lock(m_mutex);
    if (m_enumerated)
        return 0;
    for (const auto& monitor : ddraw::CDirectDraw::EnumerateMonitors())
        m_monitors.push_back({monitor.guid, monitor.screen});
    // An empty result does not count as listed, so the next call tries again.
    m_enumerated = !m_monitors.empty();
    return 0;
}

void CMonitorManager::AddMonitor(const MONITOR_ENTRY& entry)
{
    std::lock_guard lock(m_mutex);
    m_monitors.push_back(entry);
}

QScreen* CMonitorManager::MonitorOfWindow(QWidget* window)
{
    if (window == nullptr)
        return QGuiApplication::primaryScreen();
    QScreen* screen = window->screen();
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

// The outputs are reset first, so a monitor that is not listed leaves the defaults. Each output
// pointer may be null.
int CMonitorManager::FindMonitor(QWidget* window, std::optional<ddraw::DeviceGuid>* device, int* originX, int* originY)
{
    if (device != nullptr)
        device->reset();
    if (originX != nullptr)
        *originX = 0;
    if (originY != nullptr)
        *originY = 0;
    QScreen* monitor = MonitorOfWindow(window);
    std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < m_monitors.size(); ++i) {
        if (m_monitors[i].monitor != monitor)
            continue;
        // The first entry is the default display: it needs no device of its own.
        if (i != 0 && device != nullptr)
            *device = m_monitors[i].device;
        // Qt knows each monitor's rectangle on the desktop, so the origin is read, not probed.
        const QPoint origin = monitor->geometry().topLeft();
        if (originX != nullptr)
            *originX = origin.x();
        if (originY != nullptr)
            *originY = origin.y();
        break;
    }
    return 0;
}
