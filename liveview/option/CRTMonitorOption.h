#pragma once

#include <QScrollArea>

struct PROCESS_MSG;
class CDeviceTreeWidget;
class QAbstractButton;
class QButtonGroup;
class QVBoxLayout;
class QWidget;

// The column beside the live display: foldable sections for the device list, the PTZ panel and
// the tool panels (the last two are added by their owners with AddSection). It routes the live
// notices and the PTZ replies that the main window's dispatcher hands it.
//
// Entry for the main window: DeviceTree() for its device signals (ids only), RouteLiveMessage
// and RouteDeviceMessage (callable from the reply pump), ChangeWndNum, and the signals
// sig_ChangeWndNum(count), sig_ShowAlarmPanelux() and sig_PtzReply(request, reply) (queued to
// the GUI thread for the PTZ panel).
//
// Threads: GUI thread, except the two Route operations.
class CRTMonitorOption : public QScrollArea {
    Q_OBJECT

public:
    explicit CRTMonitorOption(QWidget* parent = nullptr);
    ~CRTMonitorOption() override;

    CDeviceTreeWidget* DeviceTree() const { return m_deviceTree; }
    // Adds a foldable section (CElasticWnd) below the device list; `titleKey` is a language key.
    // The panel takes the content over. Hidden when `visible` is false (an operator without the
    // right, as for the PTZ section). Returns the section.
    QWidget* AddSection(const QString& titleKey, QWidget* content, bool expanded, bool visible = true);

    // NOTICE_LOG_LINE: nothing; NOTICE_COLOR (colours): to the colour panel (sig_ColorNotice); anything
    // else to the device tree, which acts on NOTICE_DEVICE_STATE.
    int RouteLiveMessage(const PROCESS_MSG& notice);
    // Replies to the PTZ commands CMD_PTZ_GET_PRESETS to CMD_PTZ_OTHER, handed to the GUI thread as sig_PtzReply.
    int RouteDeviceMessage(const PROCESS_MSG& request, const PROCESS_MSG& reply);
    void ChangeWndNum(int count);

signals:
    void sig_ChangeWndNum(int nWndNum);
    void sig_ShowAlarmPanelux();
    void sig_PtzReply(const PROCESS_MSG& request, const PROCESS_MSG& reply);
    void sig_ColorNotice(const PROCESS_MSG& notice);

public slots:
    void slot_oneFrame() { emit sig_ChangeWndNum(1); }
    void slot_FourFrame() { emit sig_ChangeWndNum(4); }
    void slot_sixFrame() { emit sig_ChangeWndNum(6); }
    void slot_eightFrame() { emit sig_ChangeWndNum(8); }
    void slot_nineFrame() { emit sig_ChangeWndNum(9); }
    void slot_sixteenFrame() { emit sig_ChangeWndNum(16); }
    void slot_25Frame() { emit sig_ChangeWndNum(25); }
    void slot_36Frame() { emit sig_ChangeWndNum(36); }
    void slot_ShowAlarmPanelux() { emit sig_ShowAlarmPanelux(); }

protected:
    // The wheel never scrolls the panel; widgets inside still scroll themselves.
    void wheelEvent(class QWheelEvent* event) override;

private:
    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout = nullptr;
    CDeviceTreeWidget* m_deviceTree = nullptr;
};
