#pragma once

#include <QWidget>

struct PROCESS_MSG;
class CDisplayWidget;
class CRTMonitorOption;
class CDeviceTreeWidget;
class PTZContralWidget;

// The Monitor tab's live page in one widget: the side panel (device tree) beside the live
// display, wired to each other. It needs no main window: the program's main window hosts it in
// its Monitor tab, and a test or a tool can show it alone.
//
// The page connects itself to the signals of CRealPlayHandle and CConfigureHandle (tree icons and
// channel items, window buttons, texts and clearing, reconnect timer, channel names); the host
// hands those handles their replies and notices and does not connect their signals again. A host
// that wants the two pieces apart creates CRTMonitorOption and CDisplayWidget itself and calls
// ConnectPieces.
//
// What the host connects (all ids, any thread for the two notice entries):
//   OnLiveNotice(notice)       every notice of the live side from the reply pump (after the live
//                              handle's OnMessage): NOTICE_DEVICE_STATE keeps the tree's devices and channels,
//                              NOTICE_LIVE_RESULT the channel icons; the rest goes to the side panel.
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
    // The PTZ section of the side panel.
    PTZContralWidget* Ptz() const;

    int OnLiveNotice(const PROCESS_MSG& notice);
    void OnLoginResult(int deviceId, int result);
    // The channel icons of a device follow whether its channels are open now (GUI thread).
    void RefreshChannelIcons(int deviceId);

    // For a host that places the side panel and the display apart (the main window's option
    // area and Monitor tab): joins them as the page does (window count, the active window a
    // double click moves on) and connects the live and configuration handles' signals to the
    // tree and the display, and adds the PTZ section to the side panel. Call once per pair; the host must not connect those handle signals
    // to them again.
    static void ConnectPieces(CRTMonitorOption* option, CDisplayWidget* display);

private:
    void RefreshChannelIcon(int deviceId, int channel);
    // Adds the PTZ section to the side panel (part of ConnectPieces): it follows the display's
    // active live window and takes the PTZ replies the side panel hands to the GUI thread.
    static void AddPtzPanel(CRTMonitorOption* option, CDisplayWidget* display);

    CRTMonitorOption* m_option = nullptr;
    CDisplayWidget* m_display = nullptr;
};
