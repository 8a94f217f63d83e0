#pragma once

#include <QWidget>

struct PROCESS_MSG;
class CDisplayWidget;
class CRTMonitorOption;
class CDeviceTreeWidget;

// The Monitor tab's live page in one widget: the side panel (device tree) beside the live
// display, wired to each other. It needs no main window: the program's main window hosts it in
// its Monitor tab, and a test or a tool can show it alone.
//
// What the host connects (all ids, any thread for the two notice entries):
//   OnLiveNotice(notice)       every notice of the live side from the reply pump: notice 1 keeps
//                              the tree's devices and channels, notice 3 (a window's open result)
//                              the channel icons; the rest goes to the side panel's receivers.
//   OnLoginResult(device, result)  the reply to a login request (202): a failure shows on the
//                              device's tree item and in the log.
//   Display() / Option() / Tree()  the pieces, for the host's own signals (window buttons'
//                              states and texts, reconnect timer, volume; device signals).
//
// Threads: GUI thread except OnLiveNotice and OnLoginResult.
class CLiveMonitorPage : public QWidget {
    Q_OBJECT

public:
    explicit CLiveMonitorPage(QWidget* parent = nullptr);
    ~CLiveMonitorPage() override;

    CDisplayWidget* Display() const { return m_display; }
    CRTMonitorOption* Option() const { return m_option; }
    CDeviceTreeWidget* Tree() const;

    int OnLiveNotice(const PROCESS_MSG& notice);
    void OnLoginResult(int deviceId, int result);
    // The channel icons of a device follow whether its channels are open now (GUI thread).
    void RefreshChannelIcons(int deviceId);

private:
    void RefreshChannelIcon(int deviceId, int channel);

    CRTMonitorOption* m_option = nullptr;
    CDisplayWidget* m_display = nullptr;
};
