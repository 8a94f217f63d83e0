// The device tree's right-click menu: built fresh for the right-clicked item from its kind, the
// device's login state, factory, type and SVAC capability; one handler runs the chosen action.
#include "liveview/tree/CDeviceTreeWidget.h"

#include "core/hub/CRuntimeState.h"
#include "core/store/CDataManager.h"
#include "core/store/SystemConfig.h"
#include "liveview/handles/CConfigureHandle.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/page/CLiveActions.h"

#include <QMenu>
#include <QTreeWidget>

#include <algorithm>

namespace {

constexpr int kFactoryNoMenu = 1;      // its devices offer no menu when logged in
constexpr int kFactoryRemoteCfg = 0;   // the only factory with remote configuration and time sync
constexpr int kFactoryNoTalk = 6;      // talk and channel names are not offered

// The id travels as the action's data and is read back in OnClickTreeItem, so the choice does not
// depend on the translated text.
void Add(QMenu* menu, const char* key, int id)
{
    QAction* action = menu->addAction(CLiveActions::Tr(key));
    action->setData(id);
}

}  // namespace

// Leaves the menu empty where nothing can be offered, and OnClickTreeItem then shows none. That
// covers group rows, a click on empty space (a null item has type -1) and a device the store no
// longer knows.
void CDeviceTreeWidget::BuildMenu(QTreeWidgetItem* item, QMenu* menu) const
{
    const int type = ItemType(item);
    if (type != NodeDevice && type != NodeChannel)
        return;
    CDataManager* store = CDataManager::Instance();
    const CDataManager::DevicePtr d = store->GetDevice(ItemDevice(item));
    if (!d)
        return;
    const bool ipc = d->DevType == DEVICE_TYPE_IPC;
    const bool svac = d->svacCapable != 0;
    // Entries follow the operator's rights: live video needs the live-view right; what acts
    // on the device itself (configuration, its clock, talking through it) needs device
    // management. Closing and stopping stay open to everyone.
    const bool live = store->HasRight(RIGHT_REAL_MONITOR);
    const bool manage = store->HasRight(RIGHT_DEVICE_MANAGE);
    // No login test is needed for channel rows: OnDeviceStateNotice has them removed when their
    // device is not logged in.
    if (type == NodeChannel) {
        if (live) {
            // SVAC changes the wording alone. The ids are the same, so the enhanced layer runs as
            // stream 1 and the base layer as stream 2.
            Add(menu, svac ? "Dev.Base_Enhance Layer" : "Dev.Main Stream", MenuMainStream);
            Add(menu, svac ? "Dev.Base Layer" : "Dev.Extern Stream", MenuSubStream);
        }
        return;
    }
    const int state = store->GetDeviceState(d->ID);
    // A logged-out IP camera can still be asked for video; other logged-out devices get no
    // entries.
    if (state == DEVICE_STATE_LOGGED_OUT) {
        if (ipc && live) {
            Add(menu, "Dev.Main Stream", MenuMainStream);
            Add(menu, "Dev.Extern Stream", MenuSubStream);
        }
        return;
    }
    // A state that is neither logged out nor logged in also ends here with an empty menu.
    if (state != DEVICE_STATE_LOGGED_IN || d->DevFac == kFactoryNoMenu)
        return;
    if (d->DevFac == kFactoryRemoteCfg && manage) {
        Add(menu, "Dev.RemoteConfig", MenuRemoteConfig);
        Add(menu, "Dev.Sync time", MenuSyncTime);
    }
    if (d->DevFac != kFactoryNoTalk) {
        // Both wordings carry the same id, because Talk decides between stop and start from the
        // talking device at the time it runs. Stopping is offered without looking at rights.
        const bool talking = CRuntimeState::Instance()->GetTalkingDevice() == d->ID;
        if (talking)
            Add(menu, "Dev.StopTalk", MenuTalk);
        else if (MayStartTalk())
            Add(menu, "Dev.StartTalk", MenuTalk);
        Add(menu, "Dev.Refush ChanName", MenuRefreshNames);
    }
    if (svac) {
        if (live) {
            Add(menu, ipc ? "Dev.Base_Enhance Layer" : "Dev.Open all Base_Enhance Layer", MenuMainStream);
            Add(menu, ipc ? "Dev.Base Layer" : "Dev.Open all Base Layer", MenuSubStream);
        }
    } else if (ipc) {
        if (live) {
            Add(menu, "Dev.Main Stream", MenuMainStream);
            Add(menu, "Dev.Extern Stream", MenuSubStream);
        }
    } else {
        if (live) {
            Add(menu, "Dev.Open All MainStream", MenuOpenAllMain);
            Add(menu, "Dev.Open All SubStream", MenuOpenAllSub);
        }
        Add(menu, "Dev.Close All Channel", MenuCloseAll);
    }
}

bool CDeviceTreeWidget::MayStartTalk()
{
    // The command sender lets a talk start only with the live-view right; talking through a
    // device is one of the device actions besides.
    const CDataManager* store = CDataManager::Instance();
    return store->HasRight(RIGHT_REAL_MONITOR) && store->HasRight(RIGHT_DEVICE_MANAGE);
}

void CDeviceTreeWidget::OnClickTreeItem(QTreeWidgetItem* item, const QPoint& globalPos)
{
    QMenu menu(this);
    BuildMenu(item, &menu);
    if (menu.isEmpty())
        return;
    // The ids of the item, taken now: the action runs for the device that was right-clicked.
    const int type = ItemType(item);
    const int device = ItemDevice(item);
    const int channel = ItemChannel(item);
    // While the menu is open, queued slots can delete the row, so from here on the copied numbers
    // are used and the item is not touched.
    if (QAction* chosen = CLiveActions::ExecMenu(menu, globalPos))
        RunMenuAction(chosen->data().toInt(), device, channel, type);
}

// Looks the device up again and repeats the rights checks for the actions that need them, since
// both may have changed while the menu was open.
void CDeviceTreeWidget::RunMenuAction(int action, int deviceId, int channel, int nodeType)
{
    CDataManager* store = CDataManager::Instance();
    const CDataManager::DevicePtr d = store->GetDevice(deviceId);
    if (!d)
        return;
    const bool deviceItem = nodeType == NodeDevice;
    switch (action) {
    case MenuRemoteConfig:
        if (deviceItem && store->HasRight(RIGHT_DEVICE_MANAGE))
            emit sig_ShowRemoteConfigure(deviceId);
        break;
    case MenuSyncTime:
        if (deviceItem && store->HasRight(RIGHT_DEVICE_MANAGE))
            CLiveActions::SyncTime(deviceId);
        break;
    case MenuTalk:
        // Stopping a talk is open to everyone; starting one follows the menu's rule.
        if (deviceItem && (CRuntimeState::Instance()->GetTalkingDevice() == deviceId || MayStartTalk()))
            Talk(deviceId);
        break;
    case MenuRefreshNames:
        if (deviceItem)
            CConfigureHandle::Instance()->RefreshChannelName(deviceId);
        break;
    case MenuMainStream:
    case MenuSubStream:
        // The row of an IP camera carries channel 0, the channel it stands for, so it needs no
        // case of its own.
        OpenOnStream(deviceId, channel, action == MenuMainStream ? 1 : 2);
        break;
    case MenuOpenAllMain:
    case MenuOpenAllSub: {
        if (!deviceItem)
            break;
        if (!store->HasRight(RIGHT_REAL_MONITOR)) {
            CLiveActions::Warn(this, QStringLiteral("Tip.You have no right to view live video!"));
            break;
        }
        const int stream = action == MenuOpenAllMain ? 1 : 2;
        // The smaller number wins: 16 channels and 9 windows open channels 0 to 8 in windows 0 to
        // 8, while 4 channels and 9 windows use windows 0 to 3.
        const int n = std::min(d->TotalChannel, CRuntimeState::Instance()->GetLiveWndCount());
        for (int i = 0; i < n; ++i) {
            // Each channel is closed first, wherever it plays, and then started on the wanted
            // stream in the window with its own number.
            CRealPlayHandle::Instance()->StopRealPlay(deviceId, i);
            CRealPlayHandle::Instance()->StartRealPlay(deviceId, i, stream, i, WND_OPEN_OPERATOR, true);
        }
        break;
    }
    case MenuCloseAll:
        if (deviceItem) {
            // Not limited by the number of windows, unlike the loop that opens.
            for (int i = 0; i < d->TotalChannel; ++i)
                CRealPlayHandle::Instance()->StopRealPlay(deviceId, i);
        }
        break;
    default:
        break;  // the SVAC display settings are never offered here
    }
}

// Acts as a switch: the device now talking is stopped, another one is started. One talk runs at a
// time, so a talk with a different device is ended before the new one begins.
void CDeviceTreeWidget::Talk(int deviceId)
{
    const int talking = CRuntimeState::Instance()->GetTalkingDevice();
    if (talking == deviceId) {
        CRealPlayHandle::Instance()->StopTalk(deviceId);
        return;
    }
    CLiveActions::StopAllSound();
    // Device 0 stands for no talk.
    if (talking != 0)
        CRealPlayHandle::Instance()->StopTalk(talking);
    CRealPlayHandle::Instance()->StartTalk(deviceId, 2);
}

// Has three outcomes: a channel already open on this stream is closed, one open on the other
// stream is reopened in the active window, and a closed one is opened there. Closing is decided
// before the live-view right is tested, so it stays possible without that right.
void CDeviceTreeWidget::OpenOnStream(int deviceId, int channel, int stream)
{
    CRuntimeState* hub = CRuntimeState::Instance();
    CDataManager* store = CDataManager::Instance();
    const int target = hub->GetActiveLiveWnd();
    CPlayWndInfo* record = hub->GetLiveWnd(target);
    // One copy of the window's state serves all the tests below. Without a record the flags stay
    // false and no question about the window is asked.
    const PLAY_WND_STATE window = record ? record->Get() : PLAY_WND_STATE{};
    const bool polling = record && window.source == WND_OPEN_TOUR;
    const bool windowRecords = record && window.recording;

    const QByteArray key = MakeChannelKey(deviceId, channel);
    const bool channelRecords = store->GetManualRecordFlag(key) != 0;
    CHANNEL_STATUS status{};
    const bool open = store->GetChannelStatus(key, &status) && status.open == 1;

    // For a channel open on stream 1, choosing the main stream closes it here; choosing stream 2
    // goes on to the reopening below.
    if (open && status.stream == stream) {
        // The same choice again closes the channel.
        if (channelRecords && !CLiveActions::ConfirmStopRecording(this))
            return;
        CRealPlayHandle::Instance()->StopRealPlay(deviceId, channel);
        return;
    }
    if (!store->HasRight(RIGHT_REAL_MONITOR)) {
        CLiveActions::Warn(this, QStringLiteral("Tip.You have no right to view live video!"));
        return;
    }
    if (open) {
        // Both questions come before StopRealPlay, so an operator who declines either one keeps
        // the picture and the recording as they were.
        if (polling && !CLiveActions::ConfirmLeaveTour(this))
            return;
        if ((channelRecords || windowRecords) && !CLiveActions::ConfirmStopRecording(this))
            return;
        CRealPlayHandle::Instance()->StopRealPlay(deviceId, channel);
        if (record)
            CRealPlayHandle::Instance()->StartRealPlay(deviceId, channel, stream, target, WND_OPEN_OPERATOR, true);
        return;
    }
    if (!record)
        return;
    if (polling && !CLiveActions::ConfirmLeaveTour(this))
        return;
    // The new video takes over the active window, so a recording running in that window is asked
    // about first.
    if (windowRecords && !CLiveActions::ConfirmStopRecording(this))
        return;
    CRealPlayHandle::Instance()->StartRealPlay(deviceId, channel, stream, target, WND_OPEN_OPERATOR, true);
}
