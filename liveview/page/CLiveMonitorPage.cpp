/*
 * Builds the live page from the side panel and the display and joins them by signals, so that
 * window choices, device events and live results reach the widgets showing them. Signals from the
 * live handle and the device store update the tree, the display and the tool panels directly.
 * Notices handed in by the host take a second path: live results and login failures are posted to
 * the GUI thread, the rest goes to the side panel. Channel icons are drawn from the store's
 * channel status, not from the notice itself.
 */
#include "liveview/page/CLiveMonitorPage.h"

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/store/CDataManager.h"
#include "core/store/CDeviceEvents.h"
#include "liveview/display/CDisplayWidget.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/option/CRTMonitorOption.h"
#include "liveview/tools/CToolsWidget.h"
#include "liveview/tree/CDeviceTreeWidget.h"

#include <QHBoxLayout>

CLiveMonitorPage::CLiveMonitorPage(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_option = new CRTMonitorOption(this);
    m_display = new CDisplayWidget(this);
    layout->addWidget(m_option);
    layout->addWidget(m_display, 1);

    // Both pieces must exist by now, since the wiring fetches the tree from the side panel and
    // connects to the display.
    ConnectPieces(m_option, m_display);
}

// Static, using nothing of a page, so a host can join two pieces it created itself. A second call
// for the same pair would add the panels again and make each lambda run twice per signal.
void CLiveMonitorPage::ConnectPieces(CRTMonitorOption* option, CDisplayWidget* display)
{
    CDeviceTreeWidget* tree = option->DeviceTree();
    QObject::connect(option, &CRTMonitorOption::sig_ChangeWndNum, display, &CDisplayWidget::setPageNum);
    QObject::connect(tree, &CDeviceTreeWidget::sig_SetActiveWnd, display, &CDisplayWidget::slot_setActiveWnd);
    AddPtzPanel(option, display);

    // The handles emit from the reply pump; every receiver here lives on the GUI thread, so
    // each signal arrives queued, carrying ids only.
    CRealPlayHandle* live = CRealPlayHandle::Instance();
    // The tree is passed as context object to this and the following lambdas: it makes them run in
    // the tree's thread and ends the connection when the tree is destroyed, so the captured
    // pointer is not used after that.
    QObject::connect(live, &CRealPlayHandle::sig_SetChannelImage, tree,
            [tree](int device, int channel, int image) { tree->slot_SetChannelImage(device, channel, image); });
    QObject::connect(live, &CRealPlayHandle::sig_SetDevImage, tree,
            [tree](int device, int image, bool ipc) { tree->slot_SetDevImage(device, image, ipc); });
    QObject::connect(live, &CRealPlayHandle::sig_CreateDevChannelItem, tree,
            [tree](int device, int count) { tree->slot_CreateDevChannelItem(device, count); });
    QObject::connect(live, &CRealPlayHandle::sig_UpdateDevice, tree, [tree](int device) { tree->slot_UpdateDevice(device); });
    // The signal also reports other kinds of refresh; only REFRESH_LIVE may touch the live window,
    // so the kind is tested before the display is called.
    QObject::connect(live, &CRealPlayHandle::sig_RefreshWnd, display, [display](int window, int kind) {
        if (kind == CRealPlayHandle::REFRESH_LIVE)
            display->slot_refreshWnd(window);
    });
    // The button travels as a plain int and is turned back into the display's enum only here, on
    // arrival.
    QObject::connect(live, &CRealPlayHandle::sig_SetWndBtnState, display, [display](int window, int button, int state) {
        display->slot_SetWndBtnState(window, static_cast<Btn_type_EX>(button), state);
    });
    QObject::connect(live, &CRealPlayHandle::sig_RefreshWndBtnStatus, display, &CDisplayWidget::refreshWndStatus);
    QObject::connect(live, &CRealPlayHandle::sig_SetWndMessage, display, &CDisplayWidget::slot_SetMessage);
    QObject::connect(live, &CRealPlayHandle::sig_StartReconnectTimer, display, &CDisplayWidget::slot_startReconnectTimer);
    QObject::connect(live, &CRealPlayHandle::sig_ReconnectNow, display, &CDisplayWidget::slot_reconnectNow);
    // The tree follows the devices as the store announces them, whichever page changed them.
    CDeviceEvents* events = CDeviceEvents::Instance();
    QObject::connect(events, &CDeviceEvents::sig_AddDevice, tree, &CDeviceTreeWidget::slot_AddDevice);
    QObject::connect(events, &CDeviceEvents::sig_DelDevice, tree, [tree](long device) { tree->slot_DeleteDevice(device); });
    QObject::connect(events, &CDeviceEvents::sig_UpdateDevice, tree, &CDeviceTreeWidget::slot_UpdateDevice);
    QObject::connect(events, &CDeviceEvents::sig_RefreshChannelName, tree, &CDeviceTreeWidget::slot_RefreshChannelName);

    // The tool bar's volume slider sets the volume of the window it names, only while that
    // window plays live video with its sound on (the only window that is heard).
    QObject::connect(display, &CDisplayWidget::sig_SliderMoved, display, [](int window, int volume) {
        // A window without a record is ignored. State and sound are then judged from one value
        // taken by Get(), not from two separate reads.
        CPlayWndInfo* record = CRuntimeState::Instance()->GetLiveWnd(window);
        if (!record)
            return;
        const PLAY_WND_STATE s = record->Get();
        if (s.state == WND_STATE_LIVE && s.sound)
            CRealPlayHandle::Instance()->SetVolume(window, volume);
    });

    // The tool panels (colour, tour plans, more tools) follow the active window; colour notices
    // reach the side panel on the reply pump and arrive here queued.
    auto* tools = new CToolsWidget;
    // The panel is created without a parent because AddSection hands it to the side panel. The
    // section starts folded.
    option->AddSection(QStringLiteral("Right.Tools"), tools, false);
    QObject::connect(display, &CDisplayWidget::sig_activeWnd, tools, &CToolsWidget::RefreshForWindow);
    // They follow the active window's state too: video that starts there has its colour asked
    // for, video that stops there leaves neutral values.
    auto refreshIfActive = [tools](int window) {
        if (window == CRuntimeState::Instance()->GetActiveLiveWnd())
            tools->RefreshForWindow(window);
    };
    QObject::connect(display, &CDisplayWidget::sig_refreshPanels, tools, refreshIfActive);
    QObject::connect(live, &CRealPlayHandle::sig_RefreshWndBtnStatus, tools, refreshIfActive);
    QObject::connect(live, &CRealPlayHandle::sig_FreshRtMonitor, tools, refreshIfActive);
    QObject::connect(live, &CRealPlayHandle::sig_RefreshWnd, tools, [refreshIfActive](int window, int kind) {
        if (kind == CRealPlayHandle::REFRESH_LIVE)
            refreshIfActive(window);
    });
    QObject::connect(option, &CRTMonitorOption::sig_ColorNotice, tools,
            [tools](const PROCESS_MSG& notice) { tools->OnColorNotice(&notice); });
    // Signal to signal: the side panel passes the request on as its own, so the host needs to know
    // only CRTMonitorOption.
    QObject::connect(tools, &CToolsWidget::sig_ShowAlarmPanelux, option, &CRTMonitorOption::sig_ShowAlarmPanelux);
}

CLiveMonitorPage::~CLiveMonitorPage() = default;

CDeviceTreeWidget* CLiveMonitorPage::Tree() const
{
    return m_option->DeviceTree();
}

// Runs on the reply pump, so it touches no widget for a live result. Such results end here with 0
// and never reach the side panel; the other notices return what the side panel returns.
int CLiveMonitorPage::OnLiveNotice(const PROCESS_MSG& notice)
{
    if (notice.type == NOTICE_LIVE_RESULT) {
        // Only results with alarm window 0 change a channel icon.
        if (notice.Get(MsgLiveResult::AlarmWindow) == 0) {
            // The ids are copied out first because the queued lambda runs after this call has
            // returned, when the caller's notice may be gone.
            const int device = notice.Get(MsgLiveResult::DeviceId);
            const int channel = notice.Get(MsgLiveResult::Channel);
            QMetaObject::invokeMethod(this, [this, device, channel] { RefreshChannelIcon(device, channel); },
                                      Qt::QueuedConnection);
        }
        return 0;
    }
    return m_option->RouteLiveMessage(notice);
}

void CLiveMonitorPage::OnLoginResult(int deviceId, int result)
{
    // Results 0 and 1 put no failure on the tree; any other value is posted to the GUI thread with
    // its device id.
    if (result == 0 || result == 1)
        return;
    QMetaObject::invokeMethod(this, [this, deviceId, result] { Tree()->slot_SetLoginFailed(deviceId, result); },
                              Qt::QueuedConnection);
}

void CLiveMonitorPage::RefreshChannelIcons(int deviceId)
{
    const CDataManager::DevicePtr d = CDataManager::Instance()->GetDevice(deviceId);
    // The device pointer is tested in the loop condition, so an unknown device gives no pass at
    // all. A device with TotalChannel 4 has channels 0 to 3 refreshed.
    for (int channel = 0; d && channel < d->TotalChannel; ++channel)
        RefreshChannelIcon(deviceId, channel);
}

void CLiveMonitorPage::RefreshChannelIcon(int deviceId, int channel)
{
    CHANNEL_STATUS status{};
    // The status is read only if the store found one. A channel without a status therefore counts
    // as closed, just like one whose open field is not 1.
    const bool open = CDataManager::Instance()->GetChannelStatus(MakeChannelKey(deviceId, channel), &status) &&
                      status.open == 1;
    // Image 0 stands for an open channel, 1 for one that is not open.
    Tree()->slot_SetChannelImage(deviceId, channel, open ? 0 : 1);
}
