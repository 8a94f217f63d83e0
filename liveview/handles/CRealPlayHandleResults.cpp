// The second half of the live-view handle: replies to its requests and the engine's live-view
// notices, on the reply pump.

#include "liveview/handles/CRealPlayHandle.h"

#include "liveview/handles/CConfigureHandle.h"

#include "core/db/CStorageInfoThread.h"
#include "core/formats/alarmlink/CAlarmLinkPolicy.h"
#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/util/CClock.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaMethod>

#include <algorithm>
#include <cstring>

// Only declares the category; its definition has to stand in exactly one other source file.
Q_DECLARE_LOGGING_CATEGORY(lcLiveHandle)

namespace {
// Events the alarm video dialog has not taken yet; older ones are dropped beyond this.
constexpr size_t kKeptAlarmEvents = 64;
// Written as recordType for each closed recording; pictures store the capture kind from their
// notice instead.
constexpr int kManualRecordType = 4;

int Now() { return static_cast<int>(CClock::Current().UtcSeconds()); }

// The key is read as Latin-1, so a key with other characters would not match its translation
// entry.
QString Tr(const char* key) { return CInitLanguage::Instance()->Translate(QString::fromLatin1(key)); }

// A channel without a stored status counts as closed, the same as one whose open field is 0, so
// callers may set its icon to idle.
bool ChannelOpen(int deviceId, int channel)
{
    CHANNEL_STATUS status{};
    return CDataManager::Instance()->GetChannelStatus(MakeChannelKey(deviceId, channel), &status) && status.open != 0;
}
}  // namespace

// Goes through the hub's message queue instead of a signal. The line combines fields of three
// message layouts, so their words must stay distinct. The time is that of the push, not of the
// event it tells about.
void CRealPlayHandle::PushLogLine(int deviceId, int channel, int lineKind, const QString& text)
{
    PROCESS_MSG line = PROCESS_MSG::Make(NOTICE_LOG_LINE, MSG_KIND_NOTICE);
    line.Set(MsgDeviceOffline::DeviceId, deviceId);
    line.Set(MsgAlarm::Channel, channel);
    line.Set(MsgLogLine::LineKind, lineKind);
    line.Set(MsgLogLine::Time, Now());
    line.SetText(text.toStdString());
    CRuntimeState::Instance()->PushMessage(line);
}

// Replaces both callbacks at once. Empty ones bring back CStorageInfoThread, because IndexFile and
// OnStorageLow test each callback before they call it.
void CRealPlayHandle::SetStorageIndex(StorageIndex index)
{
    std::lock_guard lock(m_indexMutex);
    m_index = std::move(index);
}

void CRealPlayHandle::IndexFile(const RECORD_FILE_INFO& file)
{
    StorageIndex index;
    {
        // The callbacks are copied under the lock and called after it is released, so a slow
        // callback, or one that calls SetStorageIndex, cannot block on m_indexMutex.
        std::lock_guard lock(m_indexMutex);
        index = m_index;
    }
    if (index.addFile)
        index.addFile(file);
    else
        CStorageInfoThread::Instance()->AddFile(file);
}

// ---- Replies ----------------------------------------------------------------------------------

int CRealPlayHandle::OnResult(const PROCESS_MSG& request, const PROCESS_MSG& reply)
{
    // The two ids are read with the live-channel layout whatever the request is. Cases whose
    // request has another layout, such as login and device close, read their own fields again and
    // must not use these.
    CDataManager* store = CDataManager::Instance();
    CRuntimeState* hub = CRuntimeState::Instance();
    const int deviceId = request.Get(MsgLiveChannel::DeviceId);
    const int channel = request.Get(MsgLiveChannel::Channel);

    switch (request.type) {
    case CMD_LIVE_CLOSE_WINDOW: {
        // A device removed while the request was under way gets neither an icon nor a window
        // refresh.
        if (!store->GetDevice(deviceId))
            break;
        // Another window may still show the channel, so the icon turns idle only when the store no
        // longer has it open.
        if (!ChannelOpen(deviceId, channel))
            emit sig_SetChannelImage(deviceId, channel, IMAGE_IDLE);
        const int window = request.Get(MsgLiveCloseWindow::WindowIndex);
        // Here the index counts alarm windows, not live ones, hence the other refresh kind. The
        // generation goes back just as the request carried it, so the receiver can match this
        // close with the one it asked for.
        if (request.Get(MsgLiveCloseWindow::Source) == WND_OPEN_ALARM) {
            emit sig_RefreshWnd(window, REFRESH_ALARM);
            emit sig_AlarmWndClosed(window, request.Get(CRealPlayHandle::kAlarmCloseGeneration));
            break;
        }
        emit sig_RefreshWnd(window, REFRESH_LIVE);
        // Only a pair names a second window (window 0 is a window too).
        if (request.Get(MsgLiveCloseWindow::PartnerWindowId) != 0) {
            const int second = request.Get(MsgLiveCloseWindow::PartnerIndex);
            CPlayWndInfo* record = hub->GetLiveWnd(second);
            // A partner that has been opened again in the meantime is no longer idle and must keep
            // its new picture.
            if (record && record->GetState() == WND_STATE_IDLE)
                emit sig_RefreshWnd(second, REFRESH_LIVE);
        }
        break;
    }
    case CMD_LIVE_CLOSE_CHANNEL:
        if (!store->GetDevice(deviceId) || ChannelOpen(deviceId, channel))
            break;
        emit sig_SetChannelImage(deviceId, channel, IMAGE_IDLE);
        // The request names a channel and no window, so each idle live window is refreshed;
        // windows with video are left alone.
        for (int i = 0; i < CRuntimeState::kLiveWindows; ++i) {
            if (hub->GetLiveWnd(i)->GetState() == WND_STATE_IDLE)
                emit sig_RefreshWnd(i, REFRESH_LIVE);
        }
        break;
    case CMD_LIVE_CLOSE_DEVICE:
        // After a failed close the windows stay as they are, and the logout below is not sent
        // either.
        if (reply.result != 0)
            break;
        for (int i = 0; i < CRuntimeState::kLiveWindows; ++i) {
            if (hub->GetLiveWnd(i)->GetState() == WND_STATE_IDLE)
                emit sig_RefreshWnd(i, REFRESH_LIVE);
        }
        // The logout waits for this reply so that the device's videos are closed before its
        // session ends. Sending it together with the close would lose that order.
        if (request.Get(MsgLiveCloseDevice::Logout)) {
            PROCESS_MSG logout = PROCESS_MSG::Make(CMD_LOGOUT_DEVICE, MSG_KIND_NOTICE);
            logout.Set(MsgLogin::DeviceId, request.Get(MsgLiveCloseDevice::DeviceId));
            Send(logout);
        }
        break;
    case CMD_LIVE_START_RECORD:
    case CMD_LIVE_STOP_RECORD: {
        // The button follows the flag in the store, not the reply. If a start fails and the stored
        // flag is still 0, the button goes back to off.
        const int flag = store->GetManualRecordFlag(MakeChannelKey(deviceId, channel)) != 0 ? 1 : 0;
        CPlayWndInfo* record = RecordWindowOf(request);
        if (!record)
            break;
        PLAY_WND_STATE s;
        // The copy is taken in the same Update that writes the flag, so index and partner belong
        // to the record that was changed. The signals below use the copy, after Update has
        // returned.
        record->Update([&](PLAY_WND_STATE& w) {
            w.recording = static_cast<uint8_t>(flag);
            s = w;
        });
        if (s.partner) {
            s.partner->SetRecording(flag != 0);
            const int second = s.partner->GetIndex();
            emit sig_SetWndBtnState(second, BTN_RECORD, flag);
            emit sig_FreshRtMonitor(second);
        }
        emit sig_SetWndBtnState(s.index, BTN_RECORD, flag);
        emit sig_FreshRtMonitor(s.index);
        break;
    }
    case CMD_LIVE_SVAC_PARAM:
        OnSVACShowTypeResult(request, reply);
        break;
    case CMD_LOGIN_DEVICE: {
        const CDataManager::DevicePtr device = store->GetDevice(request.Get(MsgLogin::DeviceId));
        if (!device)
            break;
        // 1 means the device was logged in already: that is a login too.
        const bool ok = reply.result == 0 || reply.result == 1;
        // With result 0 or 1 the tree, the playback dialog and the configuration learn of the
        // device; any other value, 2 for example, only gives the error line in the log.
        if (ok) {
            const bool ipCamera = device->DevType == DEVICE_TYPE_IPC;
            // An IP camera gets no channel items of its own; the last argument of sig_SetDevImage
            // tells the receiver which sort of device it is.
            if (!ipCamera)
                emit sig_CreateDevChannelItem(device->ID, device->TotalChannel);
            emit sig_SetDevImage(device->ID, 0, ipCamera);
            emit sig_InsertDeviceToPlaybackDlg(device->ID, 0);
            CConfigureHandle::Instance()->OnDeviceLogined(device->ID);
            emit sig_DeviceLogined(device->ID);
        }
        // strnlen stops at the end of the array, because a name that fills DevName completely has
        // no terminating zero.
        const QString name = QString::fromUtf8(device->DevName, static_cast<qsizetype>(strnlen(device->DevName, sizeof device->DevName)));
        // Written for failures too. Device and channel are 0 here, so the text itself has to name
        // the device.
        PushLogLine(0, 0, MsgLogLine::kOperationLine,
                    QStringLiteral("[%1] %2: %3")
                        .arg(name, Tr("Oper.Device"), Tr(ok ? "Tip.Login success" : "Tip.Login error")));
        break;
    }
    case CMD_SVAC_CHECK:
        // The reply is not looked at, so a failed check reaches ResendParked just as a good one
        // does.
        ResendParked(request);
        break;
    case CMD_TALK_START:
        // A failed start must not leave the hub believing that a talk is running; a success
        // changes nothing here.
        if (reply.result != 0)
            hub->SetTalkingDevice(0);
        break;
    default:
        break;
    }
    return 0;
}

// Finds the window whose record button a reply concerns, or null when no live window shows the
// channel any more.
CPlayWndInfo* CRealPlayHandle::RecordWindowOf(const PROCESS_MSG& request)
{
    CRuntimeState* hub = CRuntimeState::Instance();
    const int deviceId = request.Get(MsgLiveChannel::DeviceId);
    const int channel = request.Get(MsgLiveChannel::Channel);
    if (CPlayWndInfo* named = hub->GetLiveWnd(request.context)) {
        const PLAY_WND_STATE s = named->Get();
        // The window named in the context may have changed since the request. If window 2 asked
        // and now shows another channel, while window 5 shows the requested one, the search below
        // yields window 5.
        if (s.state == WND_STATE_LIVE && s.deviceId == deviceId && s.channel == channel)
            return named;
    }
    return hub->FindLiveWnd(deviceId, channel);
}

void CRealPlayHandle::OnSVACShowTypeResult(const PROCESS_MSG& request, const PROCESS_MSG& reply)
{
    // A refused change leaves buttons and monitor as they were.
    if (reply.result != 0)
        return;
    CRuntimeState* hub = CRuntimeState::Instance();
    // The ids tell whether a window was named at all. The indexes cannot, since 0 is a valid
    // index.
    const bool first = request.Get(MsgLiveSvacParam::WindowId) != 0;
    const bool second = request.Get(MsgLiveSvacParam::PartnerWindowId) != 0;
    auto buttons = [&](int window) {
        CPlayWndInfo* record = hub->GetLiveWnd(window);
        if (!record)
            return;
        // The state is read when the reply arrives, so the buttons show what the window does now
        // and not what it did at the request.
        const PLAY_WND_STATE s = record->Get();
        emit sig_SetWndBtnState(window, BTN_RECORD, s.recording);
        emit sig_SetWndBtnState(window, BTN_AUDIO, s.sound);
    };
    const int active = hub->GetActiveLiveWnd();
    if (first && !second) {
        const int released = request.Get(MsgLiveSvacParam::WindowIndex);
        buttons(released);
        // A single window matters to the monitor only while it is the active one; a pair refreshes
        // the active window in either case. A request with only a partner id changes nothing.
        if (released == active)
            emit sig_FreshRtMonitor(active);
    } else if (first && second) {
        buttons(request.Get(MsgLiveSvacParam::WindowIndex));
        buttons(request.Get(MsgLiveSvacParam::PartnerIndex));
        emit sig_FreshRtMonitor(active);
    }
}

// ---- Notices ----------------------------------------------------------------------------------

int CRealPlayHandle::OnMessage(const PROCESS_MSG& notice)
{
    // Types without a handler return 0, as handled ones normally do. Only OnAlarmLinkPopup can
    // return something else: -1 when its event can no longer be taken.
    switch (notice.type) {
    case NOTICE_DEVICE_STATE:
        return OnDeviceState(notice);
    case NOTICE_LIVE_RESULT:
        return OnOpenVideoResult(notice);
    case NOTICE_ALARM_LINK:
        return OnAlarmLinkPopup(notice);
    case NOTICE_VIDEO_CLOSED:
        return OnVideoClosed(notice);
    case NOTICE_RECORD_FILE:
        return OnRecordFileClosed(notice);
    case NOTICE_DISK_FULL:
        return OnStorageLow(notice);
    case NOTICE_SNAPSHOT:
        return OnPictureSaved(notice);
    default:
        return 0;
    }
}

int CRealPlayHandle::OnDeviceState(const PROCESS_MSG& notice)
{
    CDataManager* store = CDataManager::Instance();
    const int deviceId = notice.Get(MsgDeviceState::DeviceId);
    const CDataManager::DevicePtr device = store->GetDevice(deviceId);
    // The store decides whether the device is online, not the notice, so a late notice is handled
    // by the state that holds now.
    if (device && store->GetDeviceState(deviceId) == DEVICE_STATE_LOGGED_IN) {
        const bool ipCamera = device->DevType == DEVICE_TYPE_IPC;
        if (!ipCamera)
            emit sig_CreateDevChannelItem(deviceId, device->TotalChannel);
        emit sig_SetDevImage(deviceId, 0, ipCamera);
        emit sig_InsertDeviceToPlaybackDlg(deviceId, 0);
        emit sig_UpdateDevice(deviceId);
        // Back after a lost connection: its video is wanted as soon as it can come.
        CRuntimeState* hub = CRuntimeState::Instance();
        for (int i = 0; i < CRuntimeState::kLiveWindows; ++i) {
            const PLAY_WND_STATE s = hub->GetLiveWnd(i)->Get();
            // One signal serves all waiting windows, so the loop ends at the first match.
            if (s.reconnectWait && s.deviceId == deviceId) {
                emit sig_ReconnectNow();
                break;
            }
        }
        return 0;
    }
    const int oldHandle = notice.Get(MsgDeviceState::OldLoginHandle);
    // An old handle other than 0 means that a session was lost. With 0 there is nothing to log out
    // and no window to mark, and only the map and playback entries below are cleared.
    if (device && oldHandle != 0) {
        PROCESS_MSG cleanUp = PROCESS_MSG::Make(CMD_LOGOUT_DEVICE, MSG_KIND_NOTICE);
        cleanUp.Set(MsgLogin::DeviceId, deviceId);
        // The lost session's handle travels with the request, so that the logout can name that
        // session and not a newer one.
        cleanUp.Set(MsgLogin::OldLoginHandle, oldHandle);
        Send(cleanUp);
        NotifyDeviceOffline(deviceId);
        bool waiting = false;
        CRuntimeState* hub = CRuntimeState::Instance();
        for (int i = 0; i < CRuntimeState::kLiveWindows; ++i) {
            hub->GetLiveWnd(i)->Update([&](PLAY_WND_STATE& s) {
                // Only video the operator opened is marked for reconnection; windows opened from
                // another source are not.
                if (s.source == WND_OPEN_OPERATOR && s.deviceId == deviceId) {
                    s.reconnectWait = 1;
                    waiting = true;
                }
            });
        }
        // The timer signal goes out once, however many windows wait, and not at all when none
        // does.
        if (waiting)
            emit sig_StartReconnectTimer();
        PushLogLine(deviceId, 0, ALARM_KIND_DISCONNECT, QString());
    }
    if (device)
        emit sig_ClearEmapAlarms(deviceId);
    // Sent even when the store no longer knows the device, so that a deleted device also leaves
    // the playback dialog.
    emit sig_DelDeviceFromPlaybackDlg(deviceId, 0);
    return 0;
}

// Result 0 means the video runs, a positive one that it was already open, a negative one that the
// open failed. Only the failure resets window records.
int CRealPlayHandle::OnOpenVideoResult(const PROCESS_MSG& notice)
{
    CRuntimeState* hub = CRuntimeState::Instance();
    const int window = notice.Get(MsgLiveResult::WindowIndex);
    const bool alarmWindow = notice.Get(MsgLiveResult::AlarmWindow) != 0;
    // Alarm and live windows are numbered separately, so the flag has to choose the table before
    // the index means anything.
    CPlayWndInfo* record = alarmWindow ? hub->GetAlarmWnd(window) : hub->GetLiveWnd(window);
    if (!record)
        return 0;
    const int deviceId = notice.Get(MsgLiveResult::DeviceId);
    const int channel = notice.Get(MsgLiveResult::Channel);
    // A result that arrives after the window was closed, or opened on another channel, is
    // about video the window no longer shows: it must not change the new record.
    auto isThisOpen = [&](const PLAY_WND_STATE& s) {
        return s.state != WND_STATE_IDLE && s.deviceId == deviceId && s.channel == channel;
    };

    if (notice.Get(MsgLiveResult::Result) == 0) {
        bool matched = false;
        PLAY_WND_STATE s;
        // Test and change happen in one Update, so a close on another thread cannot come between
        // them.
        record->Update([&](PLAY_WND_STATE& w) {
            if (!isThisOpen(w))
                return;
            matched = true;
            w.reconnectWait = 0;
            // The stay time of an alarm window counts from the arrival of its video, not from the
            // request.
            if (alarmWindow)
                w.alarmOpenTime = AlarmStayClock();
            s = w;
        });
        if (!matched)
            return 0;
        if (s.partner)
            s.partner->SetReconnectWait(0);
        if (CDataManager::Instance()->GetDevice(s.deviceId))
            emit sig_SetChannelImage(s.deviceId, s.channel, IMAGE_PLAYING);
        // An alarm window can have the same index as the active live window; without the first
        // test its result would refresh the wrong buttons.
        if (!alarmWindow && window == hub->GetActiveLiveWnd())
            emit sig_RefreshWndBtnStatus(window);
        return 0;
    }

    if (notice.Get(MsgLiveResult::Result) > 0)
        return 0;  // the window already shows the channel (asked twice): it stays as it is

    PLAY_WND_STATE before;
    // ResetIf hands back the state from before the reset. The partner pointer must come from
    // there, since the record itself has been cleared.
    if (!record->ResetIf([&](const PLAY_WND_STATE& w) { return isThisOpen(w) && !w.reconnectWait; }, &before)) {
        // Waiting for reconnection (or no longer this open): the record stays; a partner that
        // does not wait is still released below only when the record itself was reset.
        return 0;
    }
    if (before.partner) {
        const bool reset = before.partner->ResetIf([&](const PLAY_WND_STATE& w) {
            // The partner may have been paired with another window by now, so it is reset only
            // while it still points back to this record.
            return w.partner == record && isThisOpen(w) && !w.reconnectWait;
        });
        if (!reset) {
            // The partner waits for its device: it goes on alone, no longer one of a pair.
            before.partner->Update([&](PLAY_WND_STATE& w) {
                if (w.partner == record) {
                    w.partner = nullptr;
                    w.firstOfPair = 0;
                }
            });
        }
    }
    return 0;
}

int CRealPlayHandle::OnAlarmLinkPopup(const PROCESS_MSG& notice)
{
    ALARM_LINK_EVENT event;
    // The event is taken out of the hub, so a second notice with the same id ends here with -1.
    if (CRuntimeState::Instance()->TakeAlarmLinkEvent(notice.Get(MsgAlarmLink::EventId), &event) != 0)
        return -1;
    const SYSTEM_CONFIG config = CDataManager::Instance()->GetSysConfig();
    const int state = notice.Get(MsgAlarmLink::AlarmState);
    if (config.PopDialog)
        emit sig_ShowAlarmVideoDlg();
    const bool emap = event.policy && event.policy->Emap != 0;
    // Events are kept only for state 1 and only while a receiver is connected; otherwise nobody
    // would take them and they would just fill the list.
    if (state == 1 && isSignalConnected(QMetaMethod::fromSignal(&CRealPlayHandle::sig_AlarmLinkEvent))) {
        // The dialog takes the event (and owns its policy) through TakeAlarmLinkEvent.
        std::lock_guard lock(m_eventMutex);
        m_events.push_back(event);
        // With 64 events waiting, the 65th pushes out the oldest, and TakeAlarmLinkEvent then
        // returns false for that id.
        while (m_events.size() > kKeptAlarmEvents)
            m_events.pop_front();
    }
    // Comes after the event is stored and the lock released, because a directly connected receiver
    // may call TakeAlarmLinkEvent at once and needs both.
    emit sig_AlarmLinkEvent(event.id, event.deviceId, event.channel, event.kind, state);
    if (emap) {
        if (config.PopEmap)
            emit sig_ShowEmap();
        emit sig_PostEmapAlarm(event.deviceId, event.channel, event.kind, state);
    }
    return 0;
}

// Whole seconds of the steady clock, so a change of the system time does not shorten or lengthen
// the stay. The result is at least 1: 400 ms gives 1 instead of 0, and 65400 ms gives 65.
int32_t CRealPlayHandle::AlarmStayClock()
{
    return static_cast<int32_t>(std::max<int64_t>(1, CClock::Current().SteadyMs() / 1000));
}

// Each event can be taken once. A null `out` discards it; false means it was taken before, dropped
// as too old or never kept.
bool CRealPlayHandle::TakeAlarmLinkEvent(int eventId, ALARM_LINK_EVENT* out)
{
    std::lock_guard lock(m_eventMutex);
    for (auto it = m_events.begin(); it != m_events.end(); ++it) {
        if (it->id == eventId) {
            if (out)
                *out = std::move(*it);
            // Erasing makes the iterator invalid, so the method has to return without going round
            // the loop again.
            m_events.erase(it);
            return true;
        }
    }
    return false;
}

int CRealPlayHandle::OnVideoClosed(const PROCESS_MSG& notice)
{
    // NOTICE_VIDEO_CLOSED: channel word 0, window in the third word, channel number in the time word.
    const int window = notice.Get(MsgAlarm::Start);
    if (notice.Get(MsgAlarm::Channel) != 0 || !CRuntimeState::Instance()->GetLiveWnd(window))
        return 0;
    // Sent before the device lookup, so the window is refreshed even when its device has been
    // deleted.
    emit sig_RefreshWnd(window, REFRESH_LIVE);
    emit sig_FreshRtMonitor(window);
    const int deviceId = notice.Get(MsgAlarm::DeviceId);
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(deviceId);
    if (!device)
        return 0;
    if (device->DevType == DEVICE_TYPE_IPC)
        emit sig_SetDevImage(deviceId, 0, true);
    else
        emit sig_SetChannelImage(deviceId, notice.Get(MsgAlarm::Time), IMAGE_PLAYING);
    return 0;
}

int CRealPlayHandle::OnRecordFileClosed(const PROCESS_MSG& notice)
{
    CDataManager* store = CDataManager::Instance();
    const int deviceId = notice.Get(MsgRecordFile::DeviceId);
    const int channel = notice.Get(MsgRecordFile::Channel);
    const CDataManager::DevicePtr device = store->GetDevice(deviceId);
    if (!device)
        return 0;
    const int reason = notice.Get(MsgRecordFile::Reason);
    // Reasons 0 and 2 end the recording and give 0; any other value, such as 1, keeps the flag at
    // 1.
    const int flag = reason != 0 && reason != 2 ? 1 : 0;  // a rotation goes on in a new file
    // Stored before the buttons change, because the record replies in OnResult take their button
    // state from this flag.
    store->SetManualRecordFlag(MakeChannelKey(deviceId, channel), static_cast<uint8_t>(flag));

    if (CPlayWndInfo* record = CRuntimeState::Instance()->FindLiveWnd(deviceId, channel)) {
        PLAY_WND_STATE s;
        record->Update([&](PLAY_WND_STATE& w) {
            w.recording = static_cast<uint8_t>(flag);
            s = w;
        });
        emit sig_SetWndBtnState(s.index, BTN_RECORD, flag);
        emit sig_FreshRtMonitor(s.index);
        if (s.partner) {
            s.partner->SetRecording(flag != 0);
            const int second = s.partner->GetIndex();
            emit sig_SetWndBtnState(second, BTN_RECORD, flag);
            emit sig_FreshRtMonitor(second);
        }
    }
    if (reason == 2)
        emit sig_ShowTipMessage(
            Tr("Tip.The disk is full,so all the handle record is stoped,please remove the files in the disk!"));

    // The first text block holds the file name and the second its folder. Without a name there is
    // nothing to index, but the flag and buttons above are already up to date.
    const QString name = QString::fromUtf8(notice.TextAt(0));
    const QString folder = QString::fromUtf8(notice.TextAt(kMsgSecondBlock));
    if (name.isEmpty())
        return 0;
    const QFileInfo file(folder + QLatin1Char('/') + name);
    if (!file.exists())
        return 0;
    // Every closed recording is kept and indexed, however short: it is the operator's video.
    RECORD_FILE_INFO info{};
    info.deviceId = deviceId;
    info.picture = 0;
    info.recordType = kManualRecordType;
    info.channel = static_cast<uint8_t>(channel);
    info.beginTime = notice.Get(MsgRecordFile::StartTime);
    info.endTime = notice.Get(MsgRecordFile::StopTime);
    const QByteArray path = file.filePath().toUtf8();
    // A path exactly as long as the array is refused too: one byte must remain for the terminating
    // zero, which the zero-initialized info provides as memcpy copies none.
    if (path.size() >= static_cast<qsizetype>(sizeof info.filePath)) {
        qCWarning(lcLiveHandle) << "recording not indexed: its path is too long";
        return 0;
    }
    std::memcpy(info.filePath, path.constData(), static_cast<size_t>(path.size()));
    // Whole units of 1024 bytes, rounded down: a file of 1500 bytes is stored as 1, one under 1024
    // bytes as 0.
    info.fileSize = static_cast<int32_t>(file.size() / 1024);
    std::memcpy(info.deviceAddress, device->Adress, std::min<size_t>(64, sizeof device->Adress));
    IndexFile(info);
    return 0;
}

int CRealPlayHandle::OnStorageLow(const PROCESS_MSG&)
{
    StorageIndex index;
    {
        // Copied as in IndexFile, so files can still be indexed on another thread while the
        // recycling call runs.
        std::lock_guard lock(m_indexMutex);
        index = m_index;
    }
    // The recordings fill the recording disk: that is where room is made, whichever disk the
    // pictures are on.
    if (index.startRecycle)
        index.startRecycle(false);
    else
        CStorageInfoThread::Instance()->StartRecycle(false, false);
    return 0;
}

int CRealPlayHandle::OnPictureSaved(const PROCESS_MSG& notice)
{
    if (notice.result != 0)
        return 0;
    const int deviceId = notice.Get(MsgSnapshot::DeviceId);
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(deviceId);
    if (!device)
        return 0;
    const QFileInfo file(QString::fromUtf8(notice.Text()));
    // The text is the full path here, not a name and a folder as for recordings. A picture that is
    // not on disk gets no index entry.
    if (notice.Text().empty() || !file.exists())
        return 0;
    RECORD_FILE_INFO info{};
    info.deviceId = deviceId;
    info.picture = 1;
    info.recordType = static_cast<uint8_t>(notice.Get(MsgSnapshot::CaptureKind));
    info.channel = static_cast<uint8_t>(notice.Get(MsgSnapshot::Channel));
    info.beginTime = notice.Get(MsgSnapshot::Time);
    // A picture is a single moment, so its time range begins and ends at the same second.
    info.endTime = info.beginTime;
    // An empty text was turned away above, so an empty array here can only mean that the path does
    // not fit with its terminating zero.
    const QByteArray path = notice.Text().size() < sizeof info.filePath ? QByteArray(notice.Text().data(), static_cast<qsizetype>(notice.Text().size())) : QByteArray();
    if (path.isEmpty()) {
        qCWarning(lcLiveHandle) << "picture not indexed: its path is too long";
        return 0;
    }
    std::memcpy(info.filePath, path.constData(), static_cast<size_t>(path.size()));
    info.fileSize = static_cast<int32_t>(file.size() / 1024);
    std::memcpy(info.deviceAddress, device->Adress, std::min<size_t>(64, sizeof device->Adress));
    IndexFile(info);
    return 0;
}
