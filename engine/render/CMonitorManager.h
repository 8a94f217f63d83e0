// Which monitor shows a window, and where that monitor's top-left corner lies on the desktop.
//
// Threads: any; the list has its own lock. Monitors are listed once per process (the first
// Enumerate), as the renderers expect; a monitor plugged in later is drawn through the first
// one's object until the program restarts.
#pragma once

#include "platform/ddraw/CDirectDraw.h"

#include <mutex>
#include <optional>
#include <vector>

class QScreen;
class QWidget;

struct MONITOR_ENTRY {
    ddraw::DeviceGuid device;
    QScreen* monitor;
};

class CMonitorManager {
public:
    static CMonitorManager* Instance();
    static void Release();

    // Lists the monitors once; 0.
    int Enumerate();
    // The monitor device of the window (null for the first, default monitor, or when the
    // window's monitor is not listed) and the monitor's origin; 0.
    int FindMonitor(QWidget* window, std::optional<ddraw::DeviceGuid>* device, int* originX, int* originY);
    void AddMonitor(const MONITOR_ENTRY& entry);
    // The monitor showing most of the window (nearest when none).
    QScreen* MonitorOfWindow(QWidget* window);

private:
    std::mutex m_mutex;
    std::vector<MONITOR_ENTRY> m_monitors;
    bool m_enumerated = false;
};
