/*
 * Hosts the grid of live windows and turns its signals into calls on the play handle, requests on
 * the command bus and updates of the shared window records. Most actions first read the window's
 * record in CRuntimeState to learn what it shows, while the mouse mode of each window is kept
 * here. Recording and snapshots check the disk on a pool thread, then return to the GUI thread and
 * test that the window still shows the same channel. Channels dragged from the device tree are
 * resolved to one window and opened after the drag has ended.
 */
#include "liveview/display/CDisplayWidget.h"

#include "core/db/CStorageInfoThread.h"
#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "core/log/CLogManager.h"
#include "core/log/LogRecord.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "core/thread/CThreadEnd.h"
#include "core/util/CIdRegistry.h"
#include "core/util/DiskSpace.h"
#include "core/util/PrivateFiles.h"
#include "devices/tree/Tree_Item_Node.h"
#include "engine/router/CCommandBus.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/page/CLiveActions.h"
#include "panelux/CPanelux.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QMenu>
#include <QPointer>
#include <QThreadPool>

#include <cstring>

namespace {

// Stored as the data of the menu entries, so slot_OnMenuTriggered can tell them apart whatever
// their translated text is.
constexpr int kMenuPtz = 2;
constexpr int kMenuRegion = 3;
constexpr int kReconnectMs = 1000;

CPlayWndInfo* LiveRecord(int window) { return CRuntimeState::Instance()->GetLiveWnd(window); }

// `out` is filled whenever the window has a record, live or not, so the result must be checked
// before the state is taken for a live one. Without a record `out` is left untouched.
bool IsLive(int window, PLAY_WND_STATE* out = nullptr)
{
    CPlayWndInfo* record = LiveRecord(window);
    if (!record)
        return false;
    const PLAY_WND_STATE s = record->Get();
    if (out)
        *out = s;
    return s.state == WND_STATE_LIVE;
}

// Messages carry 32-bit fields, which cannot hold a widget pointer on a 64-bit system, so the
// surface goes as its registered id. 0 stands for no surface.
int32_t SurfaceId(QWidget* surface)
{
    return surface ? static_cast<int32_t>(CIdRegistry::Instance().RegisterWindow(surface)) : 0;
}

// PTZ_ZONE of a mouse press on a cell to the direction code of the PTZ request; -1 for the centre.
int ZoneToPtzCode(int zone)
{
    // The straight directions are 0 to 3 and the diagonals 32 to 35. The diagonals do not run in
    // step with the sides: left-down is 34 and right-up is 33.
    switch (zone) {
    case PTZ_ZONE_UP: return 0;
    case PTZ_ZONE_DOWN: return 1;
    case PTZ_ZONE_LEFT: return 2;
    case PTZ_ZONE_RIGHT: return 3;
    case PTZ_ZONE_LEFT_UP: return 32;
    case PTZ_ZONE_LEFT_DOWN: return 34;
    case PTZ_ZONE_RIGHT_UP: return 33;
    case PTZ_ZONE_RIGHT_DOWN: return 35;
    default: return -1;
    }
}

// Free space of `path` against the configured minimum; on a full drive, when `recycle`, the
// recycler frees space (this thread waits for it, never the GUI thread) and the space is read
// again. 0 room, -1 unreadable, -2 full.
int CheckSpace(const QString& path, int minimumMb, bool recycle, bool pictureDrive)
{
    // Only a full drive (-2) leads to a recycle, because freeing space does not help a folder that
    // cannot be read. There is one recycle at most, and the second reading is final.
    int result = CheckDiskSpace(path, minimumMb);
    if (result == -2 && recycle) {
        CStorageInfoThread::Instance()->StartRecycle(pictureDrive, true);
        result = CheckDiskSpace(path, minimumMb);
    }
    return result;
}

// Runs `work` on a pool thread and hands its result to `done` on the widget's thread, unless
// the widget has gone meanwhile.
template <class Work, class Done>
void OffGuiThread(QWidget* widget, Work work, Done done)
{
    QPointer<QWidget> guard(widget);
    // `work` runs on the pool thread and must not touch widgets, so callers give it copies of the
    // path and limits. Its int result is all that travels on to `done`.
    QThreadPool::globalInstance()->start([guard, work = std::move(work), done = std::move(done)]() mutable {
        const int result = work();
        // The pool thread is only lent: what the work opened on it (the storage index's
        // connection, when this was its first use) goes back before the task ends.
        CThreadEnd::Run();
        QObject* context = guard.data();
        if (!context)
            return;
        // Queued to the widget's own thread, where `done` may use widgets. The guard is tested
        // again there because the widget can be destroyed while the call waits in the queue.
        QMetaObject::invokeMethod(context, [guard, done = std::move(done), result]() mutable {
            if (guard)
                done(result);
        }, Qt::QueuedConnection);
    });
}

}  // namespace

CDisplayWidget::CDisplayWidget(QWidget* parent) : QWidget(parent)
{
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    m_layout->setSizeConstraint(QLayout::SetMaximumSize);

    // The grid library keeps the first language file it is given, so it goes in before the grid.
    CPanelux::SetLanguageFile(CInitLanguage::Instance()->GetCurrentLanguageFile());
    m_grid = new CPanelux(this, WND_TYPE_LIVE, CRuntimeState::kLiveWindows);
    m_layout->addWidget(m_grid, 0, 0);

    // The grid's signals are not connected yet, so setPageNum itself has to give the hub the
    // window count.
    setPageNum(4);
    refreshWndStatus(-1);

    CRuntimeState* hub = CRuntimeState::Instance();
    // Covers all kLiveWindows cells and not just the four shown at the start, so a later change of
    // layout needs no new registration.
    for (int n = 0; n < CRuntimeState::kLiveWindows; ++n) {
        if (void* surface = m_grid->GetHWND(n))
            hub->SetLiveWndHandle(static_cast<QWidget*>(surface), n);
    }

    // Only the interval is set here; the timer starts when slot_startReconnectTimer or
    // slot_reconnectNow is called.
    m_reconnectTimer.setInterval(kReconnectMs);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &CDisplayWidget::slot_TimerOut);
    connect(m_grid, &CPanelux::sig_activeWnd, this, &CDisplayWidget::slot_onActiveWnd);
    connect(m_grid, &CPanelux::sig_OnWndBtnClick, this, &CDisplayWidget::slot_OnWndBtnClicked);
    connect(m_grid, &CPanelux::sig_OnRightMouseClick, this, &CDisplayWidget::slot_OnRBtnWnd);
    connect(m_grid, &CPanelux::sig_SendPtzCommand, this, &CDisplayWidget::slot_OnPTZSend);
    connect(m_grid, &CPanelux::sig_RectanglePoint, this, &CDisplayWidget::slot_RectanglePoint);
    connect(m_grid, &CPanelux::sig_SelectRegion, this, &CDisplayWidget::slot_RealRange);
    connect(m_grid, &CPanelux::sig_wndNumberChanged, this, &CDisplayWidget::onWndNumberChanged);
    connect(m_grid, &CPanelux::sig_DbClickWnd, this, &CDisplayWidget::slot_DbClickWnd);
    connect(m_grid, &CPanelux::sig_SliderMoved, this, &CDisplayWidget::sig_SliderMoved);
    // The cells take no drops themselves: a drag over any of them reaches the display.
    setAcceptDrops(true);
}

CDisplayWidget::~CDisplayWidget()
{
    m_reconnectTimer.stop();
}

void CDisplayWidget::SetVoiceValue(int value)
{
    m_grid->SetProgressValue(-1, value);
}

// ---- Window count and the active window ------------------------------------------------------

void CDisplayWidget::setPageNum(int n)
{
    if (m_grid)
        m_grid->SetShowWndNo(n);
    CRuntimeState::Instance()->SetLiveWndCount(n);
}

void CDisplayWidget::onWndNumberChanged(int n)
{
    // The grid can change its layout by itself, and the hub's count has to follow. setPageNum
    // covers the changes asked for from outside.
    CRuntimeState::Instance()->SetLiveWndCount(n);
}

void CDisplayWidget::slot_setActiveWnd(int n)
{
    m_grid->SetActiveWnd(n);
}

void CDisplayWidget::slot_onActiveWnd(int window)
{
    CRuntimeState* hub = CRuntimeState::Instance();
    // Read before it is overwritten: the sound code below needs to know whether the active window
    // really changed.
    const int previous = hub->GetActiveLiveWnd();
    hub->SetActiveLiveWnd(window);
    PLAY_WND_STATE state{};
    const bool live = IsLive(window, &state);
    refreshWndStatus(live ? window : -1);
    // The sound follows the active window; a running talk owns the audio device and keeps it.
    if (hub->GetTalkingDevice() == 0) {
        // Selecting a window that is not live silences everything. Moving from window 0 to live
        // window 2 opens the sound of 2 if its record has sound on, and otherwise stops all sound.
        // Selecting the same live window again leaves the sound alone, so it is not reopened on
        // each click.
        if (!live) {
            CLiveActions::StopAllSound();
        } else if (window != previous) {
            if (state.sound) {
                CRealPlayHandle::Instance()->OpenSound(window);
                CRealPlayHandle::Instance()->QueryVolume(window);
            } else {
                CLiveActions::StopAllSound();
            }
        }
    }
    // Emitted last, so receivers that ask the hub for the active window get the new one.
    emit sig_activeWnd(window);
}

void CDisplayWidget::refreshWndStatus(int window)
{
    // A negative window means there is nothing to show: the tool buttons are disabled and no
    // button state is written.
    CPlayWndInfo* record = window >= 0 ? LiveRecord(window) : nullptr;
    m_grid->SetToolBtnEnable(record != nullptr);
    if (!record)
        return;
    const PLAY_WND_STATE s = record->Get();
    m_grid->SetWndBtnState(window, WND_BTN_AUDIO, s.sound ? 1 : 0);
    m_grid->SetWndBtnState(window, WND_BTN_RECORD, s.recording ? 1 : 0);
}

void CDisplayWidget::slot_SetWndBtnState(int window, Btn_type_EX button, int state)
{
    m_grid->SetWndBtnState(window, button, state);
}

void CDisplayWidget::slot_SetMessage(int window, const QString& text)
{
    m_grid->SetMessage(window, text);
}

void CDisplayWidget::slot_refreshWnd(int window)
{
    m_grid->ResetWnd(window);
    if (window >= 0 && window < CRuntimeState::kLiveWindows && m_mouseMode[static_cast<size_t>(window)] != WND_MOUSE_NONE)
        SetMouseMode(window, WND_MOUSE_NONE);
}

// ---- Window buttons ----------------------------------------------------------------------------

void CDisplayWidget::slot_OnWndBtnClicked(int window, Btn_type_EX button)
{
    switch (button) {
    case WND_BTN_STOP:
        CloseWindow(window);
        break;
    case WND_BTN_RECORD:
        ToggleRecord(window);
        break;
    case WND_BTN_CAPTURE:
        Snapshot(window);
        break;
    case WND_BTN_AUDIO:
        ToggleSound(window);
        break;
    default:
        break;
    }
}

void CDisplayWidget::CloseWindow(int window)
{
    CPlayWndInfo* record = LiveRecord(window);
    // Asked before anything is stopped, so a refusal leaves both the video and the recording as
    // they were.
    if (record && record->IsRecording() && !CLiveActions::ConfirmStopRecording(this))
        return;
    // Noted before StopWindow, since stopping may change the record. A window that is not live is
    // still passed to StopWindow, but its cell is not reset and no panel refresh is sent.
    const bool wasLive = IsLive(window);
    CRealPlayHandle::Instance()->StopWindow(window);
    if (wasLive) {
        // The cell shows nothing any more; a zoom or PTZ mode ends with its video.
        slot_refreshWnd(window);
        // The tool buttons follow the active window, so closing another window must not disable
        // them.
        if (window == CRuntimeState::Instance()->GetActiveLiveWnd())
            refreshWndStatus(-1);
        emit sig_refreshPanels(window);
    }
}

void CDisplayWidget::ToggleRecord(int window)
{
    PLAY_WND_STATE s;
    if (!IsLive(window, &s)) {
        // The paths that start no recording set the button back to 0, so it does not stay lit for
        // a recording that never began.
        slot_SetWndBtnState(window, WND_BTN_RECORD, 0);
        return;
    }
    CDataManager* store = CDataManager::Instance();
    // The flag belongs to the device and channel, not to the window. When it is set, this click
    // means stop, and no disk check is needed.
    if (store->GetManualRecordFlag(MakeChannelKey(s.deviceId, s.channel))) {
        CRealPlayHandle::Instance()->StopLocalRecord(window);
        return;
    }
    STORAGE_CONFIG storage;
    store->GetStorageConfig(&storage);
    const QString path = storage.HandleRecordPath;
    if (path.isEmpty()) {
        CLiveActions::Warn(this, QStringLiteral("Tip.The directory is not exist!"));
        slot_SetWndBtnState(window, WND_BTN_RECORD, 0);
        return;
    }
    // The configured minimum holds here as everywhere else; the recycle may take long, so the
    // check and the recycle run off the GUI thread and the recording starts when they answer.
    const int minimum = storage.MiniLimitSpace > 0 ? storage.MiniLimitSpace : 1;
    // Decides whether a full drive may be recycled for a recording. Snapshots do not consult this
    // setting and always allow the recycle.
    const bool cover = storage.isCover;
    const int device = s.deviceId;
    const int channel = s.channel;
    OffGuiThread(
        this, [path, minimum, cover] { return CheckSpace(path, minimum, cover, false); },
        [this, window, device, channel](int result) { OnRecordSpaceChecked(window, device, channel, result); });
}

void CDisplayWidget::OnRecordSpaceChecked(int window, int deviceId, int channel, int result)
{
    PLAY_WND_STATE s;
    // The window number alone is not enough: if the check began for device 5, channel 0 and the
    // window now shows device 5, channel 1, the answer belongs to the old picture and is dropped.
    if (!IsLive(window, &s) || s.deviceId != deviceId || s.channel != channel) {
        // The window moved on while the disk was checked: nothing to record.
        slot_SetWndBtnState(window, WND_BTN_RECORD, s.recording ? 1 : 0);
        return;
    }
    if (result == 0) {
        CRealPlayHandle::Instance()->StartLocalRecord(window);
        return;
    }
    // Channels count from 0 in the program and from 1 in text for people, so channel 0 is logged
    // as channel 1.
    ORVANE_LOG(LOG_WARNING, "local recording of device %d channel %d not started: %s", deviceId, channel + 1,
               result == -1 ? "the record folder cannot be read" : "not enough disk space");
    CLiveActions::Warn(this, result == -1 ? QStringLiteral("Tip.The directory is not exist!")
                                          : QStringLiteral("Tip.There is no enough disk space!"));
    slot_SetWndBtnState(window, WND_BTN_RECORD, 0);
}

QString CDisplayWidget::SnapshotFileName(const QString& folder, const QString& deviceName, int channel,
                                         const QDateTime& at, int pictureType)
{
    // For device Gate, channel 0 and picture type 0, and with "Channel" as the translated word,
    // the file is Gate_Channel_1- followed by the time stamp and .jpg. Any other type ends in
    // .bmp.
    const QString channelText =
        QStringLiteral("%1_%2").arg(CInitLanguage::Instance()->Translate(QStringLiteral("Dev.Channel"))).arg(channel + 1);
    return folder + QLatin1Char('/') + deviceName + QLatin1Char('_') + channelText + QLatin1Char('-') +
           at.toString(QStringLiteral("yyyyMMdd_hhmmss")) +
           (pictureType == 0 ? QStringLiteral(".jpg") : QStringLiteral(".bmp"));
}

QString CDisplayWidget::MakeSnapshotFileName(int window, int* pictureType)
{
    // An empty name tells Snapshot to give up: the window is not live, its device is gone, or the
    // picture folder is unset or MakeFolder fails for it. `pictureType` is written only after
    // these checks have passed.
    PLAY_WND_STATE s;
    if (!IsLive(window, &s))
        return {};
    CDataManager* store = CDataManager::Instance();
    const CDataManager::DevicePtr device = store->GetDevice(s.deviceId);
    if (!device)
        return {};
    STORAGE_CONFIG storage;
    store->GetStorageConfig(&storage);
    const QString folder = storage.PicturePath;
    if (folder.isEmpty() || !MakeFolder(folder))
        return {};
    // Anything but format 0 is folded to 1, so the type given to CapturePicture agrees with the
    // file's extension.
    const int type = store->GetCaptureFormat() == 0 ? 0 : 1;
    if (pictureType)
        *pictureType = type;
    // A device name cannot lead out of the picture folder.
    QString name = QString::fromUtf8(device->DevName, static_cast<qsizetype>(FixedTextLength(device->DevName)));
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return SnapshotFileName(folder, name, s.channel, QDateTime::currentDateTime(), type);
}

void CDisplayWidget::Snapshot(int window)
{
    int type = 0;
    // The name is built before the disk check, so its time stamp is that of the click and not of
    // the end of a long recycle.
    const QString file = MakeSnapshotFileName(window, &type);
    if (file.isEmpty())
        return;
    PLAY_WND_STATE s;
    IsLive(window, &s);
    STORAGE_CONFIG storage;
    CDataManager::Instance()->GetStorageConfig(&storage);
    const QString folder = storage.PicturePath;
    // A setting of 0 or less counts as 1, while a setting of 500 is used as it is.
    const int minimum = storage.MiniLimitSpace > 0 ? storage.MiniLimitSpace : 1;
    // Kept by value so that OnSnapshotSpaceChecked can compare them with what the window shows by
    // then.
    const int device = s.deviceId;
    const int channel = s.channel;
    // A full picture drive is recycled and checked again, off the GUI thread.
    OffGuiThread(
        this, [folder, minimum] { return CheckSpace(folder, minimum, true, true); },
        [this, window, device, channel, file, type](int result) {
            OnSnapshotSpaceChecked(window, device, channel, file, type, result);
        });
}

void CDisplayWidget::OnSnapshotSpaceChecked(int window, int deviceId, int channel, const QString& file, int type,
                                            int result)
{
    PLAY_WND_STATE s;
    // Unlike the record button, the capture button has no lit state to set back, so an outdated
    // answer is simply dropped.
    if (!IsLive(window, &s) || s.deviceId != deviceId || s.channel != channel)
        return;
    if (result != 0) {
        ORVANE_LOG(LOG_WARNING, "snapshot of device %d channel %d not taken: %s", deviceId, channel + 1,
                   result == -1 ? "the picture folder cannot be read" : "not enough disk space");
        CLiveActions::Warn(this, result == -1 ? QStringLiteral("Tip.The directory is not exist!")
                                              : QStringLiteral("Tip.There is no enough disk space!"));
        return;
    }
    // The sign appears only when the capture reports success.
    if (CRealPlayHandle::Instance()->CapturePicture(window, file, type))
        m_grid->ShowCaptureSign(window);
}

void CDisplayWidget::ToggleSound(int window)
{
    CRuntimeState* hub = CRuntimeState::Instance();
    CPlayWndInfo* record = LiveRecord(window);
    if (!record || record->GetState() != WND_STATE_LIVE) {
        slot_SetWndBtnState(window, WND_BTN_AUDIO, 0);
        emit sig_refreshPanels(window);
        return;
    }
    // A window and its partner count as one for sound: their flags and buttons are switched
    // together. A window without a partner has null here.
    CPlayWndInfo* partner = record->GetPartner();
    if (record->IsSoundOn()) {
        CLiveActions::StopAllSound();
        record->SetSound(false);
        slot_SetWndBtnState(window, WND_BTN_AUDIO, 0);
        if (partner) {
            partner->SetSound(false);
            slot_SetWndBtnState(partner->GetIndex(), WND_BTN_AUDIO, 0);
            emit sig_refreshPanels(partner->GetIndex());
        }
        emit sig_refreshPanels(window);
        return;
    }
    // Reached only when sound is to be switched on. Switching it off is handled above and stays
    // possible during a talk.
    if (hub->GetTalkingDevice() != 0) {
        // Sound and talk share the audio device: talk wins.
        slot_SetWndBtnState(window, WND_BTN_AUDIO, 0);
        emit sig_refreshPanels(window);
        return;
    }
    // Whatever was playing stops before the new window's sound opens, as one window or pair is
    // heard at a time.
    CLiveActions::StopAllSound();
    record->SetSound(true);
    if (partner)
        partner->SetSound(true);
    CRealPlayHandle::Instance()->OpenSound(window);
    CRealPlayHandle::Instance()->QueryVolume(window);
    // Brings the other windows into line with the choice. With window 2 and partner 3, the buttons
    // of 2 and 3 are lit, while each other live window loses its sound flag and its lit button.
    // Without this, slot_onActiveWnd would later reopen the sound of a window that still had its
    // flag.
    for (int n = 0; n < CRuntimeState::kLiveWindows; ++n) {
        CPlayWndInfo* other = hub->GetLiveWnd(n);
        if (other == record || other == partner) {
            slot_SetWndBtnState(n, WND_BTN_AUDIO, 1);
            if (other == record)
                emit sig_refreshPanels(n);
        } else if (other->GetState() == WND_STATE_LIVE) {
            other->SetSound(false);
            slot_SetWndBtnState(n, WND_BTN_AUDIO, 0);
        }
    }
}

// ---- Mouse modes, PTZ and region enlargement --------------------------------------------------

void CDisplayWidget::slot_OnRBtnWnd(int window)
{
    if (!IsLive(window) || window < 0 || window >= CRuntimeState::kLiveWindows)
        return;
    const int mode = m_mouseMode[static_cast<size_t>(window)];
    QMenu menu(this);
    QAction* ptz = menu.addAction(CLiveActions::Tr("Dis.Ptz simulate"));
    ptz->setData(kMenuPtz);
    ptz->setCheckable(true);
    // The check marks come from m_mouseMode, which holds one mode per window, so at most one entry
    // is checked.
    ptz->setChecked(mode == WND_MOUSE_PTZ);
    QAction* region = menu.addAction(CLiveActions::Tr("Dis.Region enlarge"));
    region->setData(kMenuRegion);
    region->setCheckable(true);
    region->setChecked(mode == WND_MOUSE_RECTANGLE);
    if (QAction* chosen = CLiveActions::ExecMenu(menu, QCursor::pos()))
        slot_OnMenuTriggered(chosen);
}

void CDisplayWidget::slot_OnMenuTriggered(QAction* action)
{
    if (!action)
        return;
    // The entry says only which mode was chosen, so the target is the active window. It is tested
    // again because the video may have ended while the menu was open.
    const int window = CRuntimeState::Instance()->GetActiveLiveWnd();
    if (!IsLive(window) || window < 0 || window >= CRuntimeState::kLiveWindows)
        return;
    const int mode = m_mouseMode[static_cast<size_t>(window)];
    switch (action->data().toInt()) {
    case kMenuPtz:
        // Choosing the checked entry switches its mode off.
        if (mode == WND_MOUSE_PTZ) {
            SetMouseMode(window, WND_MOUSE_NONE);
        } else {
            // Leaving rectangle mode sends two null points first, which brings back the whole
            // picture. Otherwise the enlargement would remain while the double click that cancels
            // it no longer worked.
            if (mode == WND_MOUSE_RECTANGLE)
                slot_RealRange(window, QPoint(0, 0), QPoint(0, 0));
            SetMouseMode(window, WND_MOUSE_PTZ);
        }
        break;
    case kMenuRegion:
        if (mode == WND_MOUSE_RECTANGLE) {
            slot_RealRange(window, QPoint(0, 0), QPoint(0, 0));
            SetMouseMode(window, WND_MOUSE_NONE);
        } else {
            SetMouseMode(window, WND_MOUSE_RECTANGLE);
        }
        break;
    default:
        break;
    }
}

void CDisplayWidget::SetMouseMode(int window, int mode)
{
    if (window < 0 || window >= CRuntimeState::kLiveWindows)
        return;
    // The grid's mode and m_mouseMode are set together here. Setting only one would make the
    // menu's check marks and the double click disagree with what the mouse does in the cell.
    m_grid->SetFunctionParam(window, mode);
    m_mouseMode[static_cast<size_t>(window)] = mode;
}

void CDisplayWidget::slot_OnPTZSend(int /*window*/, int zone, int type)
{
    // The request concerns the active window, the one the press made active.
    const int code = ZoneToPtzCode(zone);
    // A press in the centre gives -1 and sends nothing.
    if (code >= 0)
        CRealPlayHandle::Instance()->PtzControl(code, type);
}

void CDisplayWidget::PostRectangle(int command, int window, QPoint start, QPoint end, int zoom)
{
    PLAY_WND_STATE s;
    // Nothing is sent for a window that is not live, so the cancelling requests must go out while
    // the video still plays.
    if (!IsLive(window, &s))
        return;
    PROCESS_MSG m = PROCESS_MSG::Make(command, MSG_KIND_NOTICE);
    m.Set(MsgLiveRect::Channel, s.channel);
    m.SetWord(20, s.stream);
    m.Set(MsgLiveRect::WindowId, SurfaceId(s.wndHandle));
    m.Set(MsgLiveRect::DeviceId, s.deviceId);
    m.SetWord(48, window);
    // Only the zoom request carries this flag: 1 enlarges the rectangle and 0 returns to the whole
    // picture. The draw request ignores `zoom`.
    if (command == CMD_LIVE_ZOOM_RECT)
        m.Set(MsgLiveRect::Enable, zoom);
    // Each point is a block of two 32-bit numbers, x before y. The start goes at offset 0 and the
    // end at kMsgSecondBlock.
    const int32_t first[2] = {start.x(), start.y()};
    const int32_t second[2] = {end.x(), end.y()};
    m.SetBlock(0, first);
    m.SetBlock(kMsgSecondBlock, second);
    CCommandBus::Send(m);
}

void CDisplayWidget::slot_RectanglePoint(int window, QPoint start, QPoint end)
{
    PostRectangle(CMD_LIVE_DRAW_RECT, window, start, end, 0);
}

void CDisplayWidget::slot_RealRange(int window, QPoint start, QPoint end)
{
    // A drag that ends left of the cell counts as ending at 0 for the direction test. From (20,50)
    // to (100,90) enlarges; from (100,50) to (20,90) cancels because 100 is greater than 20. A
    // drag upwards to the right, such as (20,90) to (100,50), still enlarges.
    const int endX = end.x() < 0 ? 0 : end.x();
    // A rectangle dragged leftwards, the two null points and a rectangle without area all mean
    // the whole picture again.
    const bool cancel = start.x() > endX || (start.isNull() && end.isNull()) || start.x() == end.x() ||
                        start.y() == end.y();
    PostRectangle(CMD_LIVE_ZOOM_RECT, window, start, end, cancel ? 0 : 1);
}

void CDisplayWidget::slot_DbClickWnd(int window)
{
    // A double click matters only in rectangle mode, where it restores the whole picture and ends
    // the mode.
    if (window < 0 || window >= CRuntimeState::kLiveWindows || m_mouseMode[static_cast<size_t>(window)] != WND_MOUSE_RECTANGLE)
        return;
    slot_RealRange(window, QPoint(0, 0), QPoint(0, 0));
    SetMouseMode(window, WND_MOUSE_NONE);
}

// ---- Reconnect ---------------------------------------------------------------------------------

void CDisplayWidget::slot_startReconnectTimer()
{
    // Starting a running QTimer begins its interval anew, so without this test repeated calls less
    // than a second apart would keep putting off the tick.
    if (!m_reconnectTimer.isActive())
        m_reconnectTimer.start(kReconnectMs);
}

void CDisplayWidget::slot_reconnectNow()
{
    // The next tick comes a whole interval later, as after any tick, so a window's reopening is
    // not sent again before its result had time to come.
    m_reconnectTimer.start(kReconnectMs);
    // Must come after the start: the tick stops the timer when nothing is waiting, and a start
    // placed behind it would set the timer going again for no window.
    slot_TimerOut();
}

// Ends the timer once ReopenWaitingWindows returns 0; it then rests until one of the two slots
// above starts it again.
void CDisplayWidget::slot_TimerOut()
{
    // The handle reopens every waiting window whose device is back (a pair as a pair).
    if (CRealPlayHandle::Instance()->ReopenWaitingWindows() == 0)
        m_reconnectTimer.stop();
}

// ---- Drops from the device trees ----------------------------------------------------------------

bool CDisplayWidget::DropTarget(const QDropEvent* event, int* window, int* deviceId, int* channel) const
{
    // Only a drag started in this program carries nodes: a forged drop from outside yields none.
    const std::vector<Tree_Item_Node> nodes = TreeNodesFromDrop(event->mimeData(), event->source());
    // One cell takes one channel, so a drag of several nodes is refused as a whole.
    if (nodes.size() != 1)
        return false;
    const Tree_Item_Node& node = nodes.front();
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(node.lDevID);
    if (!device)
        return false;
    if (node.nType == TREE_NODE_CHANNEL) {
        // Channels count from 0: a device with 4 channels accepts 0 to 3.
        if (node.nChannel < 0 || node.nChannel >= device->TotalChannel)
            return false;
        *channel = node.nChannel;
    } else if (node.nType == TREE_NODE_DEVICE && device->DevType == DEVICE_TYPE_IPC) {
        *channel = 0;  // an IP camera stands for its one channel
    } else {
        // Other nodes, such as a device that is not an IP camera, do not say which channel is
        // meant.
        return false;
    }
    // The event gives its position relative to this widget, while WndAt is asked in the grid's own
    // coordinates.
    const QPoint at = m_grid->mapFrom(this, event->position().toPoint());
    *window = m_grid->WndAt(at);
    *deviceId = node.lDevID;
    // A negative window means there is no cell under the pointer. The outputs may already have
    // been written when the result is false, so callers use them only on true.
    return *window >= 0;
}

void CDisplayWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Entering over the tool bar is fine: the moves that follow decide cell by cell.
    if (!TreeNodesFromDrop(event->mimeData(), event->source()).empty()) {
        // Qt sends no move or drop events to a widget that did not accept the enter. The copy
        // action keeps the source from treating the node as moved out of the tree.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void CDisplayWidget::dragMoveEvent(QDragMoveEvent* event)
{
    int window = -1;
    int device = 0;
    int channel = 0;
    // The same test as in dropEvent, so the pointer shows over each cell whether a drop there
    // would be taken.
    if (DropTarget(event, &window, &device, &channel)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CDisplayWidget::dropEvent(QDropEvent* event)
{
    int window = -1;
    int device = 0;
    int channel = 0;
    if (!DropTarget(event, &window, &device, &channel)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // After the drag has ended: opening may ask the operator first, and no question belongs
    // inside the drag's own loop.
    QPointer<CDisplayWidget> self(this);
    // Window, device and channel are captured by value because the event no longer exists when the
    // queued call runs.
    QMetaObject::invokeMethod(this, [self, window, device, channel] {
        if (self)
            self->OpenChannelIn(window, device, channel);
    }, Qt::QueuedConnection);
}

void CDisplayWidget::OpenChannelIn(int window, int deviceId, int channel)
{
    CRuntimeState* hub = CRuntimeState::Instance();
    CDataManager* store = CDataManager::Instance();
    CPlayWndInfo* record = LiveRecord(window);
    // The device is looked up again, since it may have been removed between the drop and this
    // queued call.
    if (!record || !store->GetDevice(deviceId))
        return;
    if (!store->HasRight(RIGHT_REAL_MONITOR)) {
        CLiveActions::Warn(this, QStringLiteral("Tip.You have no right to view live video!"));
        return;
    }
    const PLAY_WND_STATE shown = record->Get();
    // Opening the same channel again would only interrupt the picture, so the window is just made
    // active and no question is asked.
    if (shown.state == WND_STATE_LIVE && shown.deviceId == deviceId && shown.channel == channel) {
        m_grid->SetActiveWnd(window);
        return;  // it is there already
    }
    // What the window shows now ends with the opening: a tour's turn, or a local recording.
    const bool polling = hub->IsTourRunning() && shown.source == WND_OPEN_TOUR && shown.state != WND_STATE_IDLE;
    // Asked only when this very window shows tour video while the tour runs. Both questions come
    // before StartRealPlay, so a refusal to either leaves the window as it is.
    if (polling && !CLiveActions::ConfirmLeaveTour(this))
        return;
    if (shown.recording && !CLiveActions::ConfirmStopRecording(this))
        return;
    CRealPlayHandle::Instance()->StartRealPlay(deviceId, channel, 1, window, WND_OPEN_OPERATOR, true);
    m_grid->SetActiveWnd(window);
}
