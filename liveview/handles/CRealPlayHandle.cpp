/*
 * Opens, closes and controls live video by changing the window records in CRuntimeState and
 * sending a matching PROCESS_MSG through Send. An open goes through StartRealPlay, which stops
 * what the window shows and then either claims it in OpenNow or parks the command until an SVAC
 * check is answered and ResendParked takes it up again. Closing runs the other way round: the
 * record is reset first, and the message is built from the state it held before. Two windows can
 * form a pair that shows one channel, each record pointing to the other, and code that opens,
 * closes or splits a pair has to keep both sides in step. Parked commands and the replaceable
 * sender each have their own mutex.
 */
#include "liveview/handles/CRealPlayHandle.h"

#include "engine/router/CCommandBus.h"

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/store/CDataManager.h"
#include "core/util/CIdRegistry.h"
#include "core/store/SystemConfig.h"
#include "core/util/CodePage.h"

#include <QLoggingCategory>

#include <cstring>
#include <memory>

Q_LOGGING_CATEGORY(lcLiveHandle, "orvane.liveview.handle")

namespace {
// Guards g_instance in both Instance and Release.
std::mutex g_instanceMutex;
std::unique_ptr<CRealPlayHandle> g_instance;

// Messages carry a registered id instead of the window handle. It takes a state copy, so the id
// can still be made for a window whose record has just been reset.
uint32_t SurfaceId(const PLAY_WND_STATE& s) { return CIdRegistry::Instance().RegisterWindow(s.wndHandle); }

bool IsLive(const PLAY_WND_STATE& s) { return s.state == WND_STATE_LIVE; }

// Adds no condition of its own: StopWindowIf tests for live first, so StopAll still passes over
// windows that are not live.
bool Always(const PLAY_WND_STATE&) { return true; }

// Every live and alarm window record, for the operations that reach both.
template <class Fn>
void ForEachLiveAndAlarmWnd(Fn fn)
{
    CRuntimeState* hub = CRuntimeState::Instance();
    for (int i = 0; i < CRuntimeState::kLiveWindows; ++i)
        fn(hub->GetLiveWnd(i));
    for (int i = 0; i < CRuntimeState::kAlarmWindows; ++i)
        fn(hub->GetAlarmWnd(i));
}

// SendChannelNotice later adds MsgLiveSetVolume::Level to a message built here, so that field must
// not share a slot with the device and channel set below.
PROCESS_MSG ChannelCommand(int command, int kind, int deviceId, int channel)
{
    PROCESS_MSG m = PROCESS_MSG::Make(command, kind);
    m.Set(MsgLiveChannel::DeviceId, deviceId);
    m.Set(MsgLiveChannel::Channel, channel);
    return m;
}
}  // namespace

CRealPlayHandle* CRealPlayHandle::Instance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance.reset(new CRealPlayHandle);  // the constructor is private to the singleton
    return g_instance.get();
}

void CRealPlayHandle::Release()
{
    // Declared outside the inner block so that the object is destroyed after the lock is gone; a
    // destructor that reached Instance would otherwise block on the same mutex. A later Instance
    // call creates a new handle.
    std::unique_ptr<CRealPlayHandle> handle;
    {
        std::lock_guard lock(g_instanceMutex);
        handle = std::move(g_instance);
    }
}

// An empty sender puts Send back on CCommandBus.
void CRealPlayHandle::SetCommandSender(CommandSender sender)
{
    std::lock_guard lock(m_senderMutex);
    m_sender = std::move(sender);
}

int CRealPlayHandle::Send(PROCESS_MSG& msg)
{
    // The sender is copied under the lock and called without it, so it may itself send or replace
    // the sender without a deadlock. A sender replaced at that moment can still receive this one
    // message.
    CommandSender sender;
    {
        std::lock_guard lock(m_senderMutex);
        sender = m_sender;
    }
    return sender ? sender(msg) : CCommandBus::Send(msg);
}

// Keeps a copy of the command under a fresh id, which the caller puts into the context of its
// request. The entry stays in m_parked until TakeParkedCommand removes it.
int CRealPlayHandle::ParkCommand(const PROCESS_MSG& msg)
{
    std::lock_guard lock(m_parkMutex);
    const int id = ++m_parkCounter;
    m_parked[id] = msg;
    return id;
}

// Returns 0 and removes the entry, or -1 for an unknown id. An id therefore works once: a second
// reply with the same context finds nothing. A null `out` just discards the command.
int CRealPlayHandle::TakeParkedCommand(int parkId, PROCESS_MSG* out)
{
    std::lock_guard lock(m_parkMutex);
    auto it = m_parked.find(parkId);
    if (it == m_parked.end())
        return -1;
    if (out)
        *out = it->second;
    m_parked.erase(it);
    return 0;
}

// `request` is the SVAC check whose context holds the park id. The open is started again with
// check false, which keeps it from being parked and asked a second time.
void CRealPlayHandle::ResendParked(const PROCESS_MSG& request)
{
    PROCESS_MSG open;
    if (TakeParkedCommand(request.context, &open) != 0)
        return;
    StartRealPlay(open.Get(MsgLiveOpen::DeviceId), open.Get(MsgLiveOpen::Channel), open.Get(MsgLiveOpen::Stream),
                  open.Get(MsgLiveOpen::WindowIndex), open.Get(MsgLiveOpen::Source), false);
}

// With check true this is the first pass: an operator's main stream from a device that is SVAC
// capable or not logged in is parked and asked about, anything else opens at once in one window.
// With check false it is the second pass, which can open a pair. For example, stream 1 by the
// operator on a capable device sends CMD_SVAC_CHECK first, and CMD_LIVE_OPEN only once
// ResendParked runs; stream 2 sends CMD_LIVE_OPEN straight away.
void CRealPlayHandle::StartRealPlay(int deviceId, int channel, int stream, int window, int source, bool check)
{
    CPlayWndInfo* record = CRuntimeState::Instance()->GetLiveWnd(window);
    if (!record)
        return;
    // The right is tested for operator opens only; tours and other sources pass. The test comes
    // before the stop below, so a refused open leaves the window's current video alone.
    if (source == WND_OPEN_OPERATOR && !CDataManager::Instance()->HasRight(RIGHT_REAL_MONITOR)) {
        qCWarning(lcLiveHandle) << "live video refused: the operator has no live-view right";
        return;
    }

    if (source == WND_OPEN_TOUR) {
        // Only tour video is replaced; a window someone took since the tour looked at it stays.
        StopWindowOf(window, WND_OPEN_TOUR);
    } else {
        StopWindow(window);
    }

    SVAC_INFO svac{};
    const bool haveSvac = CDataManager::Instance()->GetSvacInfo(deviceId, channel, &svac) == 0;
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(deviceId);
    const bool userMainStream = stream == 1 && source == WND_OPEN_OPERATOR;

    if (check) {
        if (device && (device->svacCapable || device->LoginHandle == 0) && userMainStream) {
            PROCESS_MSG open = PROCESS_MSG::Make(CMD_LIVE_OPEN, MSG_KIND_NOTICE);
            open.Set(MsgLiveOpen::DeviceId, deviceId);
            open.Set(MsgLiveOpen::Channel, channel);
            open.Set(MsgLiveOpen::Stream, stream);
            open.Set(MsgLiveOpen::Source, source);
            open.Set(MsgLiveOpen::WindowId, static_cast<int32_t>(SurfaceId(record->Get())));
            open.Set(MsgLiveOpen::WindowIndex, window);
            // Parked before the request is sent, because the reply needs the id and may come as
            // soon as Send has run.
            const int parkId = ParkCommand(open);
            PROCESS_MSG ask = PROCESS_MSG::Make(CMD_SVAC_CHECK, MSG_KIND_REQUEST);
            ask.Set(MsgSvacCheck::DeviceId, deviceId);
            ask.Set(MsgSvacCheck::Channel, channel);
            ask.context = parkId;
            Send(ask);
            return;
        }
        OpenNow(deviceId, channel, stream, window, source, false);
        return;
    }
    // Only operator main-stream opens are parked, so only they are carried on in the second pass.
    if (!userMainStream)
        return;
    // A pair needs all three: stored SVAC data, an SVAC stream and show type 3. Without stored
    // data `svac` is all zero and haveSvac already rules the pair out.
    OpenNow(deviceId, channel, stream, window, source, haveSvac && svac.svacStream && svac.showType == 3);
}

void CRealPlayHandle::OpenNow(int deviceId, int channel, int stream, int window, int source, bool withSvacPair)
{
    CRuntimeState* hub = CRuntimeState::Instance();
    CPlayWndInfo* record = hub->GetLiveWnd(window);
    CPlayWndInfo* partner = nullptr;
    if (withSvacPair) {
        // The partner is the next window, and the last one wraps round: window kLiveWindows - 1
        // pairs with window 0.
        const int partnerIndex = window + 1 >= CRuntimeState::kLiveWindows ? 0 : window + 1;
        partner = hub->GetLiveWnd(partnerIndex);
        // Closes the partner's own live video before its record is overwritten below. If it
        // belonged to another pair, that pair's other half closes with it.
        StopWindow(partnerIndex);
    }

    bool claimed = false;
    PLAY_WND_STATE mine;
    // The idle test and the writes share one Update, so the tour decides on the same state it then
    // claims. Other sources take the window whatever its state. `mine` keeps the claimed state for
    // the surface id.
    record->Update([&](PLAY_WND_STATE& s) {
        if (source == WND_OPEN_TOUR && s.state != WND_STATE_IDLE)
            return;  // the operator (or an alarm, or playback) took the window meanwhile
        claimed = true;
        s.deviceId = deviceId;
        s.channel = channel;
        s.stream = stream;
        s.playStatus = 1;
        s.state = WND_STATE_LIVE;
        s.source = source;
        s.partner = partner;
        s.firstOfPair = partner ? 1 : 0;
        mine = s;
    });
    // Nothing has been sent yet, so a tour that lost the window leaves without a trace in the
    // engine.
    if (!claimed)
        return;

    PROCESS_MSG open = PROCESS_MSG::Make(CMD_LIVE_OPEN, MSG_KIND_NOTICE);
    open.Set(MsgLiveOpen::DeviceId, deviceId);
    open.Set(MsgLiveOpen::Channel, channel);
    open.Set(MsgLiveOpen::Stream, stream);
    open.Set(MsgLiveOpen::Source, source);
    open.Set(MsgLiveOpen::WindowId, static_cast<int32_t>(SurfaceId(mine)));
    open.Set(MsgLiveOpen::WindowIndex, window);
    if (partner) {
        // The back pointer set here is what StopWindowIf looks for before it closes both halves;
        // without it the partner would stay marked as live when the first window closes.
        partner->Update([&](PLAY_WND_STATE& s) {
            s.deviceId = deviceId;
            s.channel = channel;
            s.stream = stream;
            s.playStatus = 1;
            s.state = WND_STATE_LIVE;
            s.source = source;
            s.partner = record;
            s.firstOfPair = 0;
        });
        open.Set(MsgLiveOpen::PartnerWindowId, static_cast<int32_t>(SurfaceId(partner->Get())));
    }
    Send(open);
}

void CRealPlayHandle::StopWindow(int window)
{
    StopWindowIf(window, IsLive);
}

void CRealPlayHandle::StopWindowOf(int window, int source)
{
    StopWindowIf(window, [source](const PLAY_WND_STATE& s) { return s.source == source; });
}

// Closes a window if it is live and `pred` agrees, together with its partner. The record is reset
// before the message goes out, so a repeated call finds nothing live and sends no second close.
// Example: windows 4 and 5 are a pair and 5 is closed. `s` is window 5, `other` is window 4,
// firstOfPair is 0, so the message names 4 as WindowIndex and 5 as PartnerIndex, the same as when
// 4 is closed.
void CRealPlayHandle::StopWindowIf(int window, const std::function<bool(const PLAY_WND_STATE&)>& pred,
                                   bool stopRecord)
{
    CPlayWndInfo* record = CRuntimeState::Instance()->GetLiveWnd(window);
    if (!record)
        return;
    PLAY_WND_STATE s;
    if (!record->ResetIf([&](const PLAY_WND_STATE& st) { return IsLive(st) && pred(st); }, &s))
        return;

    // A pair is always described from its first window; closing either closes both.
    PLAY_WND_STATE first = s;
    PLAY_WND_STATE second;
    bool paired = false;
    // The partner goes with it only while it is still this window's partner: a partner that was
    // released meanwhile may show someone else's video by now.
    PLAY_WND_STATE other;
    if (s.partner && s.partner != record &&
        s.partner->ResetIf([record](const PLAY_WND_STATE& st) { return st.partner == record; }, &other)) {
        paired = true;
        if (s.firstOfPair) {
            second = other;
        } else {
            first = other;
            second = s;
        }
    }

    // Built from the copies taken by ResetIf, since the records no longer hold the device, channel
    // or recording flag.
    PROCESS_MSG close = PROCESS_MSG::Make(CMD_LIVE_CLOSE_WINDOW, MSG_KIND_REQUEST);
    close.Set(MsgLiveCloseWindow::DeviceId, first.deviceId);
    close.Set(MsgLiveCloseWindow::Channel, first.channel);
    close.Set(MsgLiveCloseWindow::WindowIndex, first.index);
    // With stopRecord the flag is forced to 1; otherwise the first window's own recording flag
    // decides.
    close.Set(MsgLiveCloseWindow::StopRecord, stopRecord ? 1 : first.recording);
    close.Set(MsgLiveCloseWindow::Source, first.source);
    close.Set(MsgLiveCloseWindow::WindowId, static_cast<int32_t>(SurfaceId(first)));
    if (paired) {
        close.Set(MsgLiveCloseWindow::PartnerIndex, second.index);
        close.Set(MsgLiveCloseWindow::PartnerWindowId, static_cast<int32_t>(SurfaceId(second)));
    }
    Send(close);
}

// A pair yields one close message: its first half reached in the loop resets the other, which is
// then no longer live when its turn comes.
void CRealPlayHandle::StopAll()
{
    for (int i = 0; i < CRuntimeState::kLiveWindows; ++i)
        StopWindowIf(i, Always, true);
}

void CRealPlayHandle::StopRealPlay(int deviceId, int channel)
{
    bool matched = false;
    ForEachLiveAndAlarmWnd([&](CPlayWndInfo* record) {
        // The |= evaluates ResetIf for each record even after a match. A short-circuiting || would
        // leave further windows on the same channel unreset.
        matched |= record->ResetIf(
            [&](const PLAY_WND_STATE& s) { return s.deviceId == deviceId && s.channel == channel; });
    });
    if (!matched)
        return;
    // One command covers the channel, however many windows were showing it.
    PROCESS_MSG close = ChannelCommand(CMD_LIVE_CLOSE_CHANNEL, MSG_KIND_REQUEST, deviceId, channel);
    Send(close);
}

// Resets the device's live and alarm windows by device id alone. Unlike StopRealPlay it sends the
// command even when no window matched, since the device session may have to be logged out with no
// video open.
void CRealPlayHandle::CloseDevice(int deviceId, bool logout)
{
    ForEachLiveAndAlarmWnd([&](CPlayWndInfo* record) {
        record->ResetIf([&](const PLAY_WND_STATE& s) { return s.deviceId == deviceId; });
    });
    PROCESS_MSG close = PROCESS_MSG::Make(CMD_LIVE_CLOSE_DEVICE, MSG_KIND_REQUEST);
    close.Set(MsgLiveCloseDevice::DeviceId, deviceId);
    close.Set(MsgLiveCloseDevice::Logout, logout ? 1 : 0);
    Send(close);
}

void CRealPlayHandle::LoginDevice(int deviceId)
{
    PROCESS_MSG login = PROCESS_MSG::Make(CMD_LOGIN_DEVICE, MSG_KIND_REQUEST);
    login.Set(MsgLogin::DeviceId, deviceId);
    Send(login);
}

void CRealPlayHandle::LogoutDevice(int deviceId)
{
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(deviceId);
    if (device && device->LoginHandle != 0)
        CloseDevice(deviceId, true);
    // Runs whether or not the device was logged in.
    StopTalk(deviceId);
}

void CRealPlayHandle::StartTalk(int deviceId, int value)
{
    PROCESS_MSG talk = PROCESS_MSG::Make(CMD_TALK_START, MSG_KIND_REQUEST);
    talk.Set(MsgTalk::DeviceId, deviceId);
    talk.Set(MsgTalk::TalkType, value);
    // Set before the command is sent, so a handler that runs inside Send already finds the talking
    // device in the hub.
    CRuntimeState::Instance()->SetTalkingDevice(deviceId);
    Send(talk);
}

void CRealPlayHandle::StopTalk(int deviceId)
{
    PROCESS_MSG talk = PROCESS_MSG::Make(CMD_TALK_STOP, MSG_KIND_REQUEST);
    talk.Set(MsgTalk::DeviceId, deviceId);
    CRuntimeState::Instance()->SetTalkingDevice(0);
    Send(talk);
}

// Only passes the news on; the window records are not touched here.
void CRealPlayHandle::NotifyDeviceOffline(int deviceId)
{
    PROCESS_MSG gone = PROCESS_MSG::Make(CMD_DEVICE_OFFLINE, MSG_KIND_NOTICE);
    gone.Set(MsgDeviceOffline::DeviceId, deviceId);
    Send(gone);
}

void CRealPlayHandle::SendLocalRecord(int command, int window)
{
    CPlayWndInfo* record = CRuntimeState::Instance()->GetLiveWnd(window);
    if (!record)
        return;
    const PLAY_WND_STATE s = record->Get();
    if (!IsLive(s))
        return;
    PROCESS_MSG m = ChannelCommand(command, MSG_KIND_REQUEST, s.deviceId, s.channel);
    // The window index travels in the context so that the reply can be matched to its window.
    m.context = window;
    Send(m);
}

void CRealPlayHandle::ToggleLocalRecord(int window)
{
    CPlayWndInfo* record = CRuntimeState::Instance()->GetLiveWnd(window);
    if (!record)
        return;
    const PLAY_WND_STATE s = record->Get();
    if (!IsLive(s))
        return;
    // The flag belongs to the channel, not to the window. If windows 1 and 3 show the same channel
    // and recording was started from 1, toggling 3 stops it.
    const bool recording = CDataManager::Instance()->GetManualRecordFlag(MakeChannelKey(s.deviceId, s.channel)) != 0;
    SendLocalRecord(recording ? CMD_LIVE_STOP_RECORD : CMD_LIVE_START_RECORD, window);
}

void CRealPlayHandle::StartLocalRecord(int window) { SendLocalRecord(CMD_LIVE_START_RECORD, window); }

void CRealPlayHandle::StopLocalRecord(int window) { SendLocalRecord(CMD_LIVE_STOP_RECORD, window); }

void CRealPlayHandle::StopChannelRecord(int deviceId, int channel)
{
    PROCESS_MSG m = ChannelCommand(CMD_LIVE_STOP_RECORD, MSG_KIND_REQUEST, deviceId, channel);
    m.context = -1;  // no window: the reply finds the channel's window itself
    Send(m);
}

// True means that the snapshot command was sent, not that a picture exists. The test is on
// playStatus, not on the live state.
bool CRealPlayHandle::CapturePicture(int window, const QString& fileName, int pictureFormat)
{
    CPlayWndInfo* record = CRuntimeState::Instance()->GetLiveWnd(window);
    if (!record)
        return false;
    const PLAY_WND_STATE s = record->Get();
    if (s.playStatus != 1)
        return false;
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_LIVE_SNAPSHOT, MSG_KIND_NOTICE);
    m.Set(MsgLiveSnapshot::DeviceId, s.deviceId);
    m.Set(MsgLiveSnapshot::Channel, s.channel);
    m.Set(MsgLiveSnapshot::CaptureKind, 14);  // a capture by hand
    m.Set(MsgLiveSnapshot::Source, s.source);
    m.Set(MsgLiveSnapshot::PictureType, pictureFormat);
    const QByteArray utf8 = fileName.toUtf8();
    // A name cut to fit would name another file: refuse it instead.
    if (Utf8ToLocal(utf8.constData(), m.text, PROCESS_MSG::kTextSize) != static_cast<size_t>(utf8.size())) {
        qCWarning(lcLiveHandle) << "snapshot refused: the file name is too long";
        return false;
    }
    Send(m);
    return true;
}

bool CRealPlayHandle::SendChannelNotice(int command, int window, int level)
{
    CPlayWndInfo* record = CRuntimeState::Instance()->GetLiveWnd(window);
    if (!record)
        return false;
    const PLAY_WND_STATE s = record->Get();
    PROCESS_MSG m = ChannelCommand(command, MSG_KIND_NOTICE, s.deviceId, s.channel);
    // A negative level means that the command has none, and the field is left as Make set it.
    if (level >= 0)
        m.Set(MsgLiveSetVolume::Level, level);
    Send(m);
    return true;
}

bool CRealPlayHandle::OpenSound(int window) { return SendChannelNotice(CMD_LIVE_SOUND_ON, window); }

bool CRealPlayHandle::SetVolume(int window, int volume)
{
    // Clamped because SendChannelNotice reads a negative level as no level: -5 is sent as 0
    // instead of a volume command without a value. There is no upper limit here.
    return SendChannelNotice(CMD_LIVE_SET_VOLUME, window, volume < 0 ? 0 : volume);
}

// The result tells whether the question was sent; the volume itself is not returned here.
bool CRealPlayHandle::QueryVolume(int window) { return SendChannelNotice(CMD_LIVE_GET_VOLUME, window); }

bool CRealPlayHandle::QueryVideoColor(int window)
{
    CPlayWndInfo* record = CRuntimeState::Instance()->GetLiveWnd(window);
    if (!record || record->GetPlayStatus() == 0)
        return false;
    return SendChannelNotice(CMD_LIVE_GET_COLOR, window);
}

// Works on the hub's active live window instead of one named by the caller, and passes the four
// values on unchanged.
bool CRealPlayHandle::SetVideoColor(int brightness, int contrast, int saturation, int hue)
{
    CPlayWndInfo* record = CRuntimeState::Instance()->GetLiveWnd(CRuntimeState::Instance()->GetActiveLiveWnd());
    if (!record)
        return false;
    const PLAY_WND_STATE s = record->Get();
    if (s.playStatus == 0)
        return false;
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_LIVE_SET_COLOR, MSG_KIND_NOTICE);
    m.Set(MsgLiveSetColor::DeviceId, s.deviceId);
    m.Set(MsgLiveSetColor::Channel, s.channel);
    m.Set(MsgLiveSetColor::Brightness, brightness);
    m.Set(MsgLiveSetColor::Contrast, contrast);
    m.Set(MsgLiveSetColor::Saturation, saturation);
    m.Set(MsgLiveSetColor::Hue, hue);
    Send(m);
    return true;
}

// Changes how an operator's live SVAC main stream is shown. Show type 3 needs two windows and
// other types one, so the call may split a pair, form one or only store the type. Nothing is sent
// when the window is not such a stream or the channel has no SVAC stream.
void CRealPlayHandle::SetSVACShowType(int deviceId, int channel, int window, int showType)
{
    CRuntimeState* hub = CRuntimeState::Instance();
    CPlayWndInfo* record = hub->GetLiveWnd(window);
    if (!record)
        return;
    const PLAY_WND_STATE s = record->Get();
    SVAC_INFO svac{};
    if (!IsLive(s) || s.source != WND_OPEN_OPERATOR || s.stream != 1 ||
        CDataManager::Instance()->GetSvacInfo(deviceId, channel, &svac) != 0 || !svac.svacStream)
        return;

    PROCESS_MSG m = PROCESS_MSG::Make(CMD_LIVE_SVAC_PARAM, MSG_KIND_REQUEST);
    m.Set(MsgLiveSvacParam::DeviceId, deviceId);
    m.Set(MsgLiveSvacParam::Channel, channel);
    m.Set(MsgLiveSvacParam::ShowType, showType);
    // The command carries the first 16 bytes of the password and the ROI flag after them.
    const size_t passwordLength = strnlen(svac.decodePassword, sizeof svac.decodePassword);
    // The length is bounded by the array, so a password that fills it without a terminator is not
    // read past its end. A 6-byte password fills bytes 0 to 5, a 20-byte one is cut to 16, and the
    // flag sits at byte 16 in both cases.
    std::memcpy(m.text, svac.decodePassword, passwordLength < 16 ? passwordLength : 16);
    m.text[16] = svac.roiShown ? 1 : 0;

    int messageWindow = window;
    // In a split WindowIndex and WindowId name the window that is released, not the one that goes
    // on. Example: windows 2 and 3 are a pair and window 3 asks for type 1. `first` is 2 and
    // `second` is 3, the message carries index 3, and the signal goes to window 2.
    if (s.partner && showType != 3) {
        // Split: the first window keeps the video, the second is released.
        CPlayWndInfo* first = s.firstOfPair ? record : s.partner;
        CPlayWndInfo* second = s.firstOfPair ? s.partner : record;
        PLAY_WND_STATE released;
        // The second window is released only while it still points back to the first; otherwise it
        // may show other video, and the message names no window.
        if (second->ResetIf([first](const PLAY_WND_STATE& st) { return st.partner == first; }, &released)) {
            m.Set(MsgLiveSvacParam::WindowIndex, released.index);
            m.Set(MsgLiveSvacParam::WindowId, static_cast<int32_t>(SurfaceId(released)));
        }
        first->Update([&](PLAY_WND_STATE& f) {
            f.partner = nullptr;
            f.firstOfPair = 0;
            f.svacShowType = showType;
        });
        messageWindow = first->GetIndex();
    } else if (!s.partner && showType == 3) {
        const int partnerIndex = window + 1 >= CRuntimeState::kLiveWindows ? 0 : window + 1;
        CPlayWndInfo* partner = hub->GetLiveWnd(partnerIndex);
        // Sends the close of the partner's old video ahead of the SVAC command that gives the
        // window its new use.
        StopWindow(partnerIndex);
        m.Set(MsgLiveSvacParam::WindowIndex, window);
        m.Set(MsgLiveSvacParam::PartnerIndex, partnerIndex);
        m.Set(MsgLiveSvacParam::WindowId, static_cast<int32_t>(SurfaceId(s)));
        m.Set(MsgLiveSvacParam::PartnerWindowId, static_cast<int32_t>(SurfaceId(partner->Get())));
        PLAY_WND_STATE mine;
        // Recording and sound are not written here, so the window keeps both; `mine` hands them to
        // the partner below.
        record->Update([&](PLAY_WND_STATE& f) {
            f.deviceId = deviceId;
            f.channel = channel;
            f.stream = 1;
            f.playStatus = 1;
            f.state = WND_STATE_LIVE;
            f.source = WND_OPEN_OPERATOR;
            f.partner = partner;
            f.firstOfPair = 1;
            f.svacShowType = showType;
            mine = f;
        });
        partner->Update([&](PLAY_WND_STATE& f) {
            f.deviceId = deviceId;
            f.channel = channel;
            f.stream = 1;
            f.playStatus = 1;
            f.state = WND_STATE_LIVE;
            f.source = WND_OPEN_OPERATOR;
            f.partner = record;
            f.firstOfPair = 0;
            f.recording = mine.recording;
            f.sound = mine.sound;
            f.svacShowType = showType;
        });
    } else {
        // The layout already fits: a pair asked for type 3, or a single window asked for another
        // type.
        record->SetSvacShowType(showType);
    }
    Send(m);
    emit sig_SetWndMessage(messageWindow, QString());
}

// Sends an open for waiting windows whose device is logged in again, and returns how many windows
// wait, including those it could not reopen. Example: pair 0 and 1 wait on a logged-in device and
// window 4 on one that is not. One message goes out, for window 0 with 1 as its partner, and the
// result is 3.
int CRealPlayHandle::ReopenWaitingWindows()
{
    CRuntimeState* hub = CRuntimeState::Instance();
    CDataManager* store = CDataManager::Instance();
    int waiting = 0;
    for (int i = 0; i < CRuntimeState::kLiveWindows; ++i) {
        const PLAY_WND_STATE s = hub->GetLiveWnd(i)->Get();
        if (!s.reconnectWait)
            continue;
        ++waiting;
        if (store->GetDeviceState(s.deviceId) != DEVICE_STATE_LOGGED_IN)
            continue;
        if (s.partner && !s.firstOfPair)
            continue;  // a pair reopens as a pair, from its first window
        // Sent directly instead of through StartRealPlay, since the record still holds the device,
        // channel and partner and must not be stopped first. The wait flag is not cleared here, so
        // a window that still has it at the next call is sent again.
        PROCESS_MSG open = PROCESS_MSG::Make(CMD_LIVE_OPEN, MSG_KIND_NOTICE);
        open.Set(MsgLiveOpen::DeviceId, s.deviceId);
        open.Set(MsgLiveOpen::Channel, s.channel);
        open.Set(MsgLiveOpen::Stream, s.stream);
        open.Set(MsgLiveOpen::Source, s.source);
        open.Set(MsgLiveOpen::WindowId, static_cast<int32_t>(SurfaceId(s)));
        open.Set(MsgLiveOpen::WindowIndex, i);
        if (s.partner)
            open.Set(MsgLiveOpen::PartnerWindowId, static_cast<int32_t>(SurfaceId(s.partner->Get())));
        Send(open);
    }
    return waiting;
}
