/*
 * Keeps one live session per device channel, which several windows may share, and carries out the
 * open, close, snapshot, recording and display commands on it. Requests are answered by a reply,
 * notifications by separate notices to the user interface. An open or snapshot for a device that
 * is not logged in is parked while a login request goes out, and the login's reply runs it again
 * from the start. While recordings are made, a watch thread checks the disk and starts new files
 * after a set time. Module thread and watch share the sessions, so m_sessionMutex is held for each
 * use of one.
 */
#include "engine/modules/CRealPlayMdl.h"

#include "core/log/CLogManager.h"
#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/util/CClock.h"
#include "core/util/CodePage.h"
#include "core/util/DiskSpace.h"
#include "core/util/PrivateFiles.h"
#include "engine/live/CRealPlaySession.h"
#include "engine/live/LiveFileName.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>
#include <cstring>

namespace {

// The watch's pace: disk check and file rotation.
constexpr int64_t kWatchPeriodMs = 5000;
// Below this many MiB a recording disk is full whatever the setting says: the play library
// needs room to finish the file it writes.
constexpr unsigned kDiskFloorMb = 2;
// Minutes per recording file when the setting is 0.
constexpr int kDefaultPackMinutes = 30;
// Colour values reported for a channel without an open stream: the play library's neutral.
constexpr int kNeutralColor = 64;
// Byte sizes of the text fields of NOTICE_RECORD_FILE (file name at +56, folder at +312).
constexpr size_t kRecordTextField = 256;
// Window sources (WND_OPEN_SOURCE) whose bits a channel status keeps.
constexpr int kSourceBits = 0x7;

// These numbers go out in NOTICE_RECORD_FILE, so changing a value changes what the receiver reads.
enum RecordCloseReason { kReasonStopped = 0, kReasonRotation = 1, kReasonDiskFull = 2 };

// The bit of a window source in a channel status: 1 user, 2 alarm window, 3 tour.
int SourceBit(int source) { return source >= 1 && source <= 31 ? 1 << (source - 1) : 0; }

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromUtf8(key));
}

// The length is bounded by the field's size, because a name that fills the whole array leaves no
// room for a terminating zero.
QString DeviceName(const DEVICE_INFO& d) { return QString::fromUtf8(d.DevName, strnlen(d.DevName, sizeof d.DevName)); }

// Filled straight from the bytes of a message block in DrawRect, so its layout has to match the
// message: x first, then y, with nothing added.
struct Point {
    int32_t x;
    int32_t y;
};
static_assert(sizeof(Point) == 8, "a corner of 168/169 is two words");

}  // namespace

CRealPlayMdl::CRealPlayMdl(CProcessBase* router) : CProcessBase(router, false)
{
    // Only sets the entry point. The thread itself is started by StartWatch, with the first
    // recording.
    m_watch.SetCallback(&CRealPlayMdl::WatchThread, this);
}

CRealPlayMdl::~CRealPlayMdl()
{
    // The watch walks the sessions and sends messages through this module, so it has to be
    // finished before either goes away. The flag is set before the wait, as the loop tests it on
    // each round.
    m_watchStop = true;
    m_watch.RequestStop();
    m_watch.wait();
    // The module thread may still run a handler; it must end before the sessions go.
    Stop(-1);
    std::lock_guard lock(m_sessionMutex);
    m_sessions.clear();  // each open session closes itself
}

// Has its own mutex because the watch thread calls the probe. With an empty probe CheckDiskSpace
// goes back to GetDiskSpace.
void CRealPlayMdl::SetDiskSpaceProbe(DiskSpaceProbe probe)
{
    std::lock_guard lock(m_probeMutex);
    m_diskProbe = std::move(probe);
}

size_t CRealPlayMdl::SessionCount() const
{
    std::lock_guard lock(m_sessionMutex);
    return m_sessions.size();
}

// Finding a session is not enough: one whose open failed, or which CloseChannel closed, stays in
// the map with handle 0.
bool CRealPlayMdl::HasOpenSession(int device, int channel) const
{
    std::lock_guard lock(m_sessionMutex);
    const CRealPlaySession* s = FindSessionLocked(device, channel);
    return s && s->Handle() != 0;
}

int CRealPlayMdl::SessionPort(int device, int channel) const
{
    std::lock_guard lock(m_sessionMutex);
    const CRealPlaySession* s = FindSessionLocked(device, channel);
    return s ? s->Port() : -1;
}

uint64_t CRealPlayMdl::SessionReceivedBytes(int device, int channel) const
{
    std::lock_guard lock(m_sessionMutex);
    const CRealPlaySession* s = FindSessionLocked(device, channel);
    return s ? s->ReceivedBytes() : 0;
}

bool CRealPlayMdl::SessionRecording(int device, int channel) const
{
    std::lock_guard lock(m_sessionMutex);
    const CRealPlaySession* s = FindSessionLocked(device, channel);
    return s && s->IsRecording();
}

// The caller must hold m_sessionMutex and keep it for as long as it uses the pointer, since a
// close may erase the session once the mutex is free.
CRealPlaySession* CRealPlayMdl::FindSessionLocked(int device, int channel) const
{
    const auto it = m_sessions.find(MakeChannelKey(device, channel));
    return it == m_sessions.end() ? nullptr : it->second.get();
}

// ---- Dispatch -------------------------------------------------------------------------------

int CRealPlayMdl::OnRequest(const MODULE_MSG& msg)
{
    // Each handler posts its own reply before it returns 0. Any other value means that no reply
    // was posted.
    switch (msg.msg.type) {
    case CMD_LIVE_CLOSE_WINDOW:
        return CloseWindow(msg);
    case CMD_LIVE_CLOSE_CHANNEL:
        return CloseChannel(msg);
    case CMD_LIVE_CLOSE_DEVICE:
        return CloseDevice(msg);
    case CMD_LIVE_START_RECORD:
        return StartLocalRecord(msg);
    case CMD_LIVE_STOP_RECORD:
        return StopLocalRecord(msg);
    case CMD_LIVE_SVAC_PARAM:
        return SetSvacLive(msg);
    default:
        return -1;
    }
}

// The sender gets no result from here: the return value is 0 even for an unknown type, and
// commands with an outcome report it in a notice of their own.
int CRealPlayMdl::OnNotify(const MODULE_MSG& msg)
{
    switch (msg.msg.type) {
    case CMD_LIVE_OPEN:
        OpenVideo(msg);
        break;
    case CMD_LIVE_SNAPSHOT:
        Capture(msg);
        break;
    case CMD_LIVE_SOUND_ON:
        PlaySound(msg);
        break;
    case CMD_LIVE_SET_COLOR:
        SetColor(msg);
        break;
    case CMD_LIVE_GET_COLOR:
        GetColor(msg);
        break;
    case CMD_LIVE_SET_VOLUME:
        SetVolume(msg);
        break;
    case CMD_LIVE_GET_VOLUME:
        GetVolume(msg);
        break;
    case CMD_LIVE_DRAW_RECT:
        DrawRect(msg, false);
        break;
    case CMD_LIVE_ZOOM_RECT:
        DrawRect(msg, true);
        break;
    case CMD_LIVE_DEVICE_GONE:
        OnDeviceGone(msg);
        break;
    default:
        break;
    }
    return 0;
}

int CRealPlayMdl::OnReply(const MODULE_MSG& reply, const MODULE_MSG& request)
{
    if (request.msg.type != CMD_LOGIN_DEVICE)
        return 0;
    // The context number is the one ParkForLogin put into the request. Taking it out removes the
    // parked command, so one login reply resumes it once at most.
    MODULE_MSG parked;
    if (TakeContext(request.msg.context, &parked) == 0)
        OnLoginReply(reply, parked);
    return 0;
}

// ---- Open and login -------------------------------------------------------------------------

void CRealPlayMdl::ParkForLogin(const MODULE_MSG& msg)
{
    // Parked before the login request is sent, since its number has to travel in that request. The
    // request starts as a copy of the command and so keeps its payload, device id included; only
    // the type, kind, context and addresses are replaced.
    const int context = SaveContext(msg);
    MODULE_MSG login = msg;
    login.msg.type = CMD_LOGIN_DEVICE;
    login.msg.kind = MSG_KIND_REQUEST;
    login.msg.context = context;
    login.source = MODULE_REALPLAY;
    login.destination = MODULE_LOGIN;
    SendMessage(login);
}

void CRealPlayMdl::OpenVideo(const MODULE_MSG& msg)
{
    const PROCESS_MSG& m = msg.msg;
    const int device = m.Get(MsgLiveOpen::DeviceId);
    const int channel = m.Get(MsgLiveOpen::Channel);
    const int source = m.Get(MsgLiveOpen::Source);
    const int32_t window = m.Get(MsgLiveOpen::WindowId);
    const int32_t partner = m.Get(MsgLiveOpen::PartnerWindowId);
    CDataManager* store = CDataManager::Instance();
    // Checked before the login state, so an open for a device that was deleted meanwhile is
    // answered with -1 instead of starting a login.
    if (!store->GetDevice(device)) {
        NotifyOpenResult(msg, -1);
        return;
    }
    ORVANE_LOG(LOG_FINE, "open live video of device %d channel %d in window %d (id %d)", device, channel,
               m.Get(MsgLiveOpen::WindowIndex), window);
    const int state = store->GetDeviceState(device);
    // Nothing is reported yet. OnLoginReply calls this method again with the same message, or
    // reports -1 if the login failed.
    if (state == DEVICE_STATE_LOGGED_OUT) {
        ParkForLogin(msg);
        return;
    }
    if (state != DEVICE_STATE_LOGGED_IN)
        return;  // connection lost: the reconnect reopens what the live view still wants

    const QByteArray key = MakeChannelKey(device, channel);
    int result = -1;
    {
        std::lock_guard lock(m_sessionMutex);
        // Creates the slot on the first open of a channel. If Open then fails, the session stays
        // in the map with handle 0 and the next attempt uses it again.
        auto& slot = m_sessions[key];
        if (!slot)
            slot = std::make_unique<CRealPlaySession>(device, channel);
        CRealPlaySession& session = *slot;
        if (session.Handle() != 0) {
            // Only the window that already shows the channel is refused: another window of the
            // same opener (a saved layout, open-all) shows the channel too instead of staying
            // black while its record says it plays.
            if (session.ShowsWindow(window)) {
                // Result 1 tells the user interface that this window shows the channel already. It
                // changes no state and takes no snapshot below.
                result = 1;
            } else {
                // The status is read first so that its stream and the other openers' bits survive.
                // With the user's bit set (1), a tour (source 3, bit 4) makes it 1 | 4 = 5. The
                // stream asked for is not looked at here: a further window joins the stream that
                // is already running.
                CHANNEL_STATUS status{};
                store->GetChannelStatus(key, &status);
                status.openers |= SourceBit(source);
                store->SetChannelStatus(key, status);
                session.AddWindow(window, partner);
                session.NoteOpener(window, source);
                result = 0;
            }
        } else {
            const int stream = m.Get(MsgLiveOpen::Stream);
            // Has to come before Open, which is not passed a stream and works with the type set on
            // the session.
            session.SetStreamType(stream);
            if (session.Open(window, partner, m.Get(MsgLiveOpen::WindowIndex))) {
                // A fresh stream has exactly one opener, so the status is written whole instead of
                // being merged with what an earlier stream left.
                store->SetChannelStatus(key, CHANNEL_STATUS{1, stream, SourceBit(source)});
                session.NoteOpener(window, source);
                result = 0;
            }
        }
    }
    NotifyOpenResult(msg, result);

    // The lock was given up for the notice, so the session is looked up again under a new one.
    // SnapshotLocked copes with a null result and reports it as a failed snapshot.
    if (result == 0 && m.Get(MsgLiveOpen::SnapshotAfterOpen) != 0) {
        std::lock_guard lock(m_sessionMutex);
        SnapshotLocked(FindSessionLocked(device, channel), device, channel, m.Get(MsgLiveOpen::CaptureKind),
                       store->GetCaptureFormat());
    }
}

void CRealPlayMdl::OnLoginReply(const MODULE_MSG& reply, const MODULE_MSG& parked)
{
    const int device = parked.msg.Get(MsgLiveOpen::DeviceId);
    const int result = reply.msg.result;
    // Sent whatever the result, before the parked command goes on, so the user interface hears of
    // the device before it hears of the window.
    NotifyDeviceState(device);
    const CDataManager::DevicePtr record = CDataManager::Instance()->GetDevice(device);
    // Result 1 means the device was logged in already, so there is no login to put into the log.
    if (parked.msg.Get(MsgLiveOpen::Source) == 1 && record && result != 1) {
        // The translated pieces are whole words, so the line puts its own separators between them.
        NotifyLogLine(QStringLiteral("%1[%2]: %3")
                          .arg(Tr("Oper.Device"), DeviceName(*record),
                               Tr(result == 0 ? "Tip.Login success" : "Tip.Login error")));
    }
    // The command runs again from its beginning and checks the device state anew, because the
    // connection may have changed since the reply was posted.
    if (result == 0 || result == 1) {
        if (parked.msg.type == CMD_LIVE_OPEN)
            OpenVideo(parked);
        else if (parked.msg.type == CMD_LIVE_SNAPSHOT)
            Capture(parked);
        return;
    }
    if (parked.msg.type == CMD_LIVE_OPEN)
        NotifyOpenResult(parked, -1);
}

// ---- Snapshots ------------------------------------------------------------------------------

QString CRealPlayMdl::BuildPictureFileName(int device, int channel, int captureKind, uint32_t* time) const
{
    // Returns an empty string for an unknown device, which SnapshotLocked treats as a failed
    // snapshot. For channel 0 of a device named Gate, capture kind 14 and format 0 the name is
    // "[RealCapture][Gate_1]", then the local time and ".jpg".
    CDataManager* store = CDataManager::Instance();
    const CDataManager::DevicePtr record = store->GetDevice(device);
    if (!record)
        return {};
    STORAGE_CONFIG storage;
    store->GetStorageConfig(&storage);
    const QString folder = storage.PicturePath;
    if (!folder.isEmpty())
        MakeFolder(folder);

    // One clock reading serves both the notice and the file name, so the two agree on the moment.
    // The notice gets UTC seconds, the name local time.
    const int64_t nowMs = CClock::Current().UtcMs();
    if (time)
        *time = static_cast<uint32_t>(nowMs / 1000);
    const QString stamp =
        QDateTime::fromMSecsSinceEpoch(nowMs).toLocalTime().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    QString tag;
    if (captureKind == 14) {
        tag = QStringLiteral("[RealCapture]");
    } else {
        tag = "[" + Tr(IsMotionCaptureKind(captureKind) ? "Alarm.Motion" : "Alarm.AlarmSensor") + "]";
    }
    // Any format other than 0 is saved as a bitmap. Channels count from 0 inside the program and
    // from 1 in the name.
    const QString extension = store->GetCaptureFormat() != 0 ? QStringLiteral(".bmp") : QStringLiteral(".jpg");
    const QString name = tag + "[" + SafeFileNamePart(DeviceName(*record)) + "_" + QString::number(channel + 1) +
                         "]" + stamp + extension;
    // The device name is free text, which is why it is reduced to a file name part above and the
    // finished path is built to stay inside the picture folder.
    return PathInsideFolder(folder, name);
}

void CRealPlayMdl::SnapshotLocked(CRealPlaySession* session, int device, int channel, int captureKind,
                                  int pictureType)
{
    // Starts as a failure and posts one notice on every path, so a missing session or device is
    // reported too, with time 0 and an empty path. The caller holds m_sessionMutex.
    uint32_t time = 0;
    QString path;
    int result = -1;
    if (session) {
        path = BuildPictureFileName(device, channel, captureKind, &time);
        if (!path.isEmpty()) {
            // CatchPic takes the path in the local code page, while the notice keeps the original
            // string.
            char local[256];
            Utf8ToLocal(path.toUtf8().constData(), local, sizeof local);
            if (session->CatchPic(local, pictureType))
                result = 0;
        }
    }
    NotifyCaptureResult(result, device, channel, captureKind, time, path);
}

void CRealPlayMdl::Capture(const MODULE_MSG& msg)
{
    const int device = msg.msg.Get(MsgLiveSnapshot::DeviceId);
    // Unlike OpenVideo, this sends every state but logged in to the login module, a lost
    // connection included.
    if (CDataManager::Instance()->GetDeviceState(device) != DEVICE_STATE_LOGGED_IN) {
        ParkForLogin(msg);
        return;
    }
    const int channel = msg.msg.Get(MsgLiveSnapshot::Channel);
    std::lock_guard lock(m_sessionMutex);
    SnapshotLocked(FindSessionLocked(device, channel), device, channel, msg.msg.Get(MsgLiveSnapshot::CaptureKind),
                   msg.msg.Get(MsgLiveSnapshot::PictureType));
}

// ---- Closing --------------------------------------------------------------------------------

void CRealPlayMdl::StopRecordWithNotice(CRealPlaySession& session, int reason)
{
    // The recording has to be stopped first: the notice reads the stop time and the write result
    // from the session, and both are settled only then.
    session.StopRecord();
    NotifyRecordClosed(session, reason);
}

// Must run while the session still exists and before its Close, so that the finished file is
// announced with this channel's name and times. The manual record flag is cleared because nothing
// records any more.
void CRealPlayMdl::EndRecordingBeforeClose(CRealPlaySession& session)
{
    if (!session.IsRecording())
        return;
    StopRecordWithNotice(session, kReasonStopped);
    CDataManager::Instance()->SetManualRecordFlag(MakeChannelKey(session.DeviceId(), session.Channel()), 0);
}

int CRealPlayMdl::CloseWindow(const MODULE_MSG& msg)
{
    const PROCESS_MSG& m = msg.msg;
    const int device = m.Get(MsgLiveCloseWindow::DeviceId);
    const int channel = m.Get(MsgLiveCloseWindow::Channel);
    const int32_t window = m.Get(MsgLiveCloseWindow::WindowId);
    int source = m.Get(MsgLiveCloseWindow::Source);
    // A message without a source counts as the user's, so that a bit can be found for it below.
    if (source == 0)
        source = 1;
    ORVANE_LOG(LOG_FINE, "close live video of channel %d in window %d", channel, window);
    CDataManager* store = CDataManager::Instance();
    if (!store->GetDevice(device))
        return -1;
    const QByteArray key = MakeChannelKey(device, channel);
    {
        std::lock_guard lock(m_sessionMutex);
        CRealPlaySession* session = FindSessionLocked(device, channel);
        if (!session)
            return -1;
        if (m.Get(MsgLiveCloseWindow::StopRecord) != 0 && session->IsRecording())
            StopRecordWithNotice(*session, kReasonStopped);
        bool stoppedRecording = false;
        // Takes one window off the session, and the stream ends with the last of them. The flag
        // reports a recording that ended along with it.
        session->Close(window, m.Get(MsgLiveCloseWindow::PartnerWindowId), &stoppedRecording);
        if (stoppedRecording) {
            // The last window went while the channel recorded: the file is complete and must be
            // indexed like any other.
            NotifyRecordClosed(*session, kReasonStopped);
            store->SetManualRecordFlag(key, 0);
        }
        if (session->Handle() != 0) {
            // Other windows still show the channel, so only this opener's bit may go. With openers
            // 3 (user and alarm window) and source 2 closing, the mask is 7 & ~2 = 5 and 3 & 5
            // leaves 1, the user.
            CHANNEL_STATUS status{};
            store->GetChannelStatus(key, &status);
            // The opener's bit stays while another of its windows still shows the channel.
            if (!session->HasOpener(source))
                status.openers &= kSourceBits & ~SourceBit(source);
            store->SetChannelStatus(key, status);
        } else {
            // Destroys the session, so its pointer must not be used past this line. The record
            // notice above therefore has to come earlier.
            m_sessions.erase(key);
            store->SetChannelStatus(key, CHANNEL_STATUS{0, 0, 0});
        }
    }
    MODULE_MSG reply;
    MakeReply(msg, &reply, 0);
    SendMessage(reply);
    return 0;
}

int CRealPlayMdl::CloseChannel(const MODULE_MSG& msg)
{
    const int device = msg.msg.Get(MsgLiveChannel::DeviceId);
    const int channel = msg.msg.Get(MsgLiveChannel::Channel);
    CDataManager* store = CDataManager::Instance();
    if (!store->GetDevice(device))
        return -1;
    {
        std::lock_guard lock(m_sessionMutex);
        CRealPlaySession* session = FindSessionLocked(device, channel);
        if (!session)
            return -1;
        // A session without a port has nothing to close, and the request still succeeds. After a
        // close the session object stays in the map, ready for the next open.
        if (session->Port() >= 0) {
            ORVANE_LOG(LOG_FINE, "close live video of device %d channel %d", device, channel);
            EndRecordingBeforeClose(*session);
            session->Close();
            store->SetChannelStatus(MakeChannelKey(device, channel), CHANNEL_STATUS{0, 0, 0});
        }
    }
    MODULE_MSG reply;
    MakeReply(msg, &reply, 0);
    SendMessage(reply);
    return 0;
}

void CRealPlayMdl::CloseDeviceSessions(int device, bool resetStatus)
{
    CDataManager* store = CDataManager::Instance();
    std::lock_guard lock(m_sessionMutex);
    // Sessions of the device that have no open stream are passed over and stay in the map. The
    // status is written before the erase, since the key belongs to the entry being removed.
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        CRealPlaySession& session = *it->second;
        if (session.DeviceId() != device || session.Handle() == 0) {
            ++it;
            continue;
        }
        EndRecordingBeforeClose(session);
        session.Close();
        if (resetStatus)
            store->SetChannelStatus(it->first, CHANNEL_STATUS{0, 0, 0});
        it = m_sessions.erase(it);
    }
}

int CRealPlayMdl::CloseDevice(const MODULE_MSG& msg)
{
    // Succeeds even when the device has no open session, as there is no error to tell the
    // requester about. Channel statuses are reset because this close is deliberate.
    CloseDeviceSessions(msg.msg.Get(MsgLiveCloseDevice::DeviceId), true);
    MODULE_MSG reply;
    MakeReply(msg, &reply, 0);
    SendMessage(reply);
    return 0;
}

void CRealPlayMdl::OnDeviceGone(const MODULE_MSG& msg)
{
    // The statuses stay as they were, so the record of which channels were open, on which stream
    // and for whom, outlasts the lost connection.
    CloseDeviceSessions(msg.msg.Get(MsgDeviceOffline::DeviceId), false);
}

// ---- Local recording ------------------------------------------------------------------------

int CRealPlayMdl::StartLocalRecord(const MODULE_MSG& msg)
{
    const int device = msg.msg.Get(MsgLiveChannel::DeviceId);
    const int channel = msg.msg.Get(MsgLiveChannel::Channel);
    {
        std::lock_guard lock(m_sessionMutex);
        CRealPlaySession* session = FindSessionLocked(device, channel);
        if (!session || session->IsRecording())
            return -1;
        const bool started = session->StartRecord(0);
        // Written in both cases, so a failed start also clears a flag left from before.
        CDataManager::Instance()->SetManualRecordFlag(MakeChannelKey(device, channel), started ? 1 : 0);
        if (!started)
            return -1;
        // Has to be called before the mutex is released. Otherwise the watch could end between the
        // start of the recording and this call, and the file would go unwatched.
        StartWatch();
    }
    MODULE_MSG reply;
    MakeReply(msg, &reply, 0);
    SendMessage(reply);
    return 0;
}

int CRealPlayMdl::StopLocalRecord(const MODULE_MSG& msg)
{
    const int device = msg.msg.Get(MsgLiveChannel::DeviceId);
    const int channel = msg.msg.Get(MsgLiveChannel::Channel);
    std::lock_guard lock(m_sessionMutex);
    CRealPlaySession* session = FindSessionLocked(device, channel);
    if (!session || !session->IsRecording())
        return -1;
    // Stops and announces in separate steps, so that the requester's reply is posted ahead of the
    // notice about the finished file.
    session->StopRecord();
    MODULE_MSG reply;
    MakeReply(msg, &reply, 0);
    SendMessage(reply);
    NotifyRecordClosed(*session, kReasonStopped);
    return 0;
}

int CRealPlayMdl::SetSvacLive(const MODULE_MSG& msg)
{
    const PROCESS_MSG& m = msg.msg;
    // Copied out of the message before the lock is taken. The session receives it as raw bytes
    // together with the show type and the two windows.
    uint8_t block[256];
    m.GetBlock(0, &block);
    {
        std::lock_guard lock(m_sessionMutex);
        CRealPlaySession* session =
            FindSessionLocked(m.Get(MsgLiveSvacParam::DeviceId), m.Get(MsgLiveSvacParam::Channel));
        if (!session || session->Port() < 0)
            return -1;
        session->SetSvacParam(m.Get(MsgLiveSvacParam::ShowType), block, m.Get(MsgLiveSvacParam::WindowId),
                              m.Get(MsgLiveSvacParam::PartnerWindowId));
    }
    MODULE_MSG reply;
    MakeReply(msg, &reply, 0);
    SendMessage(reply);
    return 0;
}

// ---- Sound, colour, volume, rectangles ------------------------------------------------------

void CRealPlayMdl::PlaySound(const MODULE_MSG& msg)
{
    // A channel without a session is ignored silently, as this command has no answer that could
    // carry an error. SetColor, SetVolume and DrawRect do the same.
    std::lock_guard lock(m_sessionMutex);
    if (CRealPlaySession* s = FindSessionLocked(msg.msg.Get(MsgLiveChannel::DeviceId), msg.msg.Get(MsgLiveChannel::Channel)))
        s->PlaySound();
}

void CRealPlayMdl::SetColor(const MODULE_MSG& msg)
{
    const PROCESS_MSG& m = msg.msg;
    std::lock_guard lock(m_sessionMutex);
    if (CRealPlaySession* s = FindSessionLocked(m.Get(MsgLiveSetColor::DeviceId), m.Get(MsgLiveSetColor::Channel)))
        s->SetColor(m.Get(MsgLiveSetColor::Brightness), m.Get(MsgLiveSetColor::Contrast),
                    m.Get(MsgLiveSetColor::Saturation), m.Get(MsgLiveSetColor::Hue));
}

void CRealPlayMdl::GetColor(const MODULE_MSG& msg)
{
    const int device = msg.msg.Get(MsgLiveChannel::DeviceId);
    const int channel = msg.msg.Get(MsgLiveChannel::Channel);
    int b = kNeutralColor, c = kNeutralColor, s = kNeutralColor, h = kNeutralColor;
    {
        std::lock_guard lock(m_sessionMutex);
        CRealPlaySession* session = FindSessionLocked(device, channel);
        // Read into separate variables, so a GetColor that fails after writing some of the values
        // cannot mix them with the neutral ones. The notice goes out either way.
        int vb = 0, vc = 0, vs = 0, vh = 0;
        if (session && session->GetColor(&vb, &vc, &vs, &vh)) {
            b = vb;
            c = vc;
            s = vs;
            h = vh;
        }
    }
    NotifyColor(device, channel, b, c, s, h);
}

void CRealPlayMdl::SetVolume(const MODULE_MSG& msg)
{
    std::lock_guard lock(m_sessionMutex);
    // The level is limited to 0 to 10 before it reaches the session: 15 becomes 10, and -3 becomes
    // 0.
    if (CRealPlaySession* s =
            FindSessionLocked(msg.msg.Get(MsgLiveSetVolume::DeviceId), msg.msg.Get(MsgLiveSetVolume::Channel)))
        s->SetVolume(std::clamp(msg.msg.Get(MsgLiveSetVolume::Level), 0, 10));
}

void CRealPlayMdl::GetVolume(const MODULE_MSG& msg)
{
    const int device = msg.msg.Get(MsgLiveChannel::DeviceId);
    const int channel = msg.msg.Get(MsgLiveChannel::Channel);
    // Reported unchanged when the channel has no session, so the user interface gets an answer in
    // that case as well.
    int level = 0;
    {
        std::lock_guard lock(m_sessionMutex);
        if (CRealPlaySession* s = FindSessionLocked(device, channel))
            s->GetVolume(&level);
    }
    NotifyVolume(device, channel, level);
}

void CRealPlayMdl::DrawRect(const MODULE_MSG& msg, bool zoom)
{
    const PROCESS_MSG& m = msg.msg;
    // The two opposite corners lie in separate blocks of the message, so each is fetched on its
    // own. Zooming also passes the enable field; a drawn rectangle does not use it.
    Point first{}, second{};
    m.GetBlock(0, &first);
    m.GetBlock(kMsgSecondBlock, &second);
    std::lock_guard lock(m_sessionMutex);
    CRealPlaySession* s = FindSessionLocked(m.Get(MsgLiveRect::DeviceId), m.Get(MsgLiveRect::Channel));
    if (!s)
        return;
    const int32_t window = m.Get(MsgLiveRect::WindowId);
    if (zoom)
        s->SetZoomRect(window, first.x, first.y, second.x, second.y, m.Get(MsgLiveRect::Enable) != 0);
    else
        s->SetDrawRect(window, first.x, first.y, second.x, second.y);
}

// ---- Recording watch ------------------------------------------------------------------------

void CRealPlayMdl::StartWatch()
{
    // Called under the session mutex, which the watch also holds when it decides to end; so a
    // recording started here is either stopped by that pass or watched by a new thread.
    if (m_watchRunning.load())
        return;
    // m_watchRunning turns false shortly before the old thread returns, and starting a QThread
    // that still runs does nothing, hence the wait. It happens with the session mutex held, so the
    // watch must not take that mutex again once it has cleared the flag.
    m_watch.wait();  // a watch that just ended is leaving its loop
    // Both flags are set before the start, since the new thread tests m_watchStop first and would
    // leave at once if it were still set.
    m_watchStop = false;
    m_watchRunning = true;
    m_watch.start(QThread::InheritPriority);
}

int CRealPlayMdl::WatchThread(void* user)
{
    static_cast<CRealPlayMdl*>(user)->RecordWatchLoop();
    return 0;
}

void CRealPlayMdl::RecordWatchLoop()
{
    // Runs until it is told to stop or the disk is full with isCover off. With isCover on, a full
    // disk only sends a notice on each pass, and the recordings go on and are rotated as usual.
    while (!m_watchStop.load()) {
        const bool full = CheckDiskSpace();
        STORAGE_CONFIG storage;
        CDataManager::Instance()->GetStorageConfig(&storage);
        if (full && !storage.isCover) {
            // Clears m_watchRunning itself, so this exit must not do so again: by then a new watch
            // may have been started and set it.
            StopAllRecords();  // ends the watch under the session mutex
            ++m_watchPasses;
            return;
        }
        if (full)
            NotifyDiskFull();
        RotateRecords();
        ++m_watchPasses;
        CMyThread::MSleep(kWatchPeriodMs);
    }
    m_watchRunning = false;
}

bool CRealPlayMdl::CheckDiskSpace()
{
    STORAGE_CONFIG storage;
    CDataManager::Instance()->GetStorageConfig(&storage);
    unsigned freeMb = 0;
    bool known = false;
    {
        // Held during the call as well, so SetDiskSpaceProbe cannot replace the probe while it
        // runs.
        std::lock_guard lock(m_probeMutex);
        if (m_diskProbe)
            known = m_diskProbe(storage.HandleRecordPath, &freeMb);
        else
            known = GetDiskSpace(&freeMb, storage.HandleRecordPath.toUtf8().constData(), 1);
    }
    // The setting is raised to at least 0 before the cast, as a negative number would turn into a
    // huge unsigned limit. A setting of 500 keeps 500 MB free, while 0 or -5 gives the floor of 2.
    const unsigned limit = std::max(kDiskFloorMb, static_cast<unsigned>(std::max(storage.MiniLimitSpace, 0)));
    // Free space that cannot be determined counts as a full disk. Exactly the limit is still
    // enough.
    if (!known || freeMb < limit) {
        ORVANE_LOG(LOG_WARNING, "recording folder short of space: %u MB free, %u MB kept free", freeMb, limit);
        return true;
    }
    return false;
}

void CRealPlayMdl::StopAllRecords()
{
    std::lock_guard lock(m_sessionMutex);
    for (auto& [key, session] : m_sessions) {
        if (session->IsRecording())
            StopRecordWithNotice(*session, kReasonDiskFull);
    }
    // Cleared under the same lock that stopped the recordings. A StartLocalRecord waiting for the
    // mutex then sees no watch and starts a new one, so its recording is not left alone.
    m_watchRunning = false;
}

void CRealPlayMdl::RotateRecords()
{
    STORAGE_CONFIG storage;
    CDataManager::Instance()->GetStorageConfig(&storage);
    const int minutes = storage.HandlePackInterval > 0 ? storage.HandlePackInterval : kDefaultPackMinutes;
    std::lock_guard lock(m_sessionMutex);
    // Read after the mutex is obtained, so that waiting for it does not make the time stale.
    const int64_t now = CClock::Current().UtcSeconds();
    for (auto& [key, session] : m_sessions) {
        // With the default of 30 minutes the limit is 1800 seconds: a file 1799 seconds old goes
        // on and one of 1800 is replaced. Since this is checked once per pass, a file can run some
        // seconds over.
        if (!session->IsRecording() || now - static_cast<int64_t>(session->RecordStart()) < int64_t{minutes} * 60)
            continue;
        // The finished file is announced before the next one starts, while name and times in the
        // session still belong to it.
        StopRecordWithNotice(*session, kReasonRotation);
        session->StartRecord(0);
    }
}

// ---- Notices --------------------------------------------------------------------------------

void CRealPlayMdl::SendToUi(MODULE_MSG& notice)
{
    notice.source = MODULE_REALPLAY;
    notice.destination = MODULE_UI;
    SendMessage(notice);
}

void CRealPlayMdl::NotifyDeviceState(int device)
{
    MODULE_MSG n = MODULE_MSG::Make(NOTICE_DEVICE_STATE, MSG_KIND_NOTICE, MODULE_REALPLAY, MODULE_UI);
    n.msg.Set(MsgDeviceState::DeviceId, device);
    SendToUi(n);
}

void CRealPlayMdl::NotifyOpenResult(const MODULE_MSG& open, int result)
{
    ORVANE_LOG(LOG_FINE, "live video open result %d", result);
    MODULE_MSG n = MODULE_MSG::Make(NOTICE_LIVE_RESULT, MSG_KIND_NOTICE, MODULE_REALPLAY, MODULE_UI);
    // The fields of the open command are sent back with the result, so the user interface can tell
    // which window and channel it belongs to.
    n.msg.Set(MsgLiveResult::Channel, open.msg.Get(MsgLiveOpen::Channel));
    n.msg.Set(MsgLiveResult::Result, result);
    n.msg.Set(MsgLiveResult::WindowIndex, open.msg.Get(MsgLiveOpen::WindowIndex));
    n.msg.Set(MsgLiveResult::DeviceId, open.msg.Get(MsgLiveOpen::DeviceId));
    n.msg.Set(MsgLiveResult::AlarmWindow, open.msg.Get(MsgLiveOpen::Source) == 2 ? 1 : 0);
    SendToUi(n);
}

// Call it only after the recording has stopped and while the session is alive, since all the
// file's details come from there.
void CRealPlayMdl::NotifyRecordClosed(const CRealPlaySession& session, int reason)
{
    MODULE_MSG n = MODULE_MSG::Make(NOTICE_RECORD_FILE, MSG_KIND_NOTICE, MODULE_REALPLAY, MODULE_UI);
    n.msg.Set(MsgRecordFile::Channel, session.Channel());
    // A file that could not be written whole is announced as a recording the disk ended, never
    // as a good one, whatever ended it.
    n.msg.Set(MsgRecordFile::Reason, session.RecordFailed() ? kReasonDiskFull : reason);
    n.msg.Set(MsgRecordFile::DeviceId, session.DeviceId());
    n.msg.Set(MsgRecordFile::StartTime, static_cast<int32_t>(session.RecordStart()));
    n.msg.Set(MsgRecordFile::StopTime, static_cast<int32_t>(session.RecordStop()));
    n.msg.SetTextAt(0, kRecordTextField, session.RecordFileName().toStdString());
    n.msg.SetTextAt(kMsgSecondBlock, kRecordTextField, session.RecordFolder().toStdString());
    SendToUi(n);
}

void CRealPlayMdl::NotifyDiskFull()
{
    MODULE_MSG n = MODULE_MSG::Make(NOTICE_DISK_FULL, MSG_KIND_NOTICE, MODULE_REALPLAY, MODULE_UI);
    SendToUi(n);
}

void CRealPlayMdl::NotifyVolume(int device, int channel, int level)
{
    MODULE_MSG n = MODULE_MSG::Make(NOTICE_VOLUME, MSG_KIND_NOTICE, MODULE_REALPLAY, MODULE_UI);
    n.msg.Set(MsgVolume::Channel, channel);
    n.msg.Set(MsgVolume::Level, level);
    n.msg.Set(MsgVolume::DeviceId, device);
    SendToUi(n);
}

void CRealPlayMdl::NotifyCaptureResult(int result, int device, int channel, int captureKind, uint32_t time,
                                       const QString& path)
{
    MODULE_MSG n = MODULE_MSG::Make(NOTICE_SNAPSHOT, MSG_KIND_NOTICE, MODULE_REALPLAY, MODULE_UI);
    // The result goes into the message header, not into a payload field as in NOTICE_LIVE_RESULT.
    // On failure the text may still hold the path that was tried, so the result has to be looked
    // at first.
    n.msg.result = result;
    n.msg.Set(MsgSnapshot::Channel, channel);
    n.msg.Set(MsgSnapshot::CaptureKind, captureKind);
    n.msg.Set(MsgSnapshot::DeviceId, device);
    n.msg.Set(MsgSnapshot::Time, static_cast<int32_t>(time));
    n.msg.SetText(path.toStdString());
    SendToUi(n);
}

void CRealPlayMdl::NotifyColor(int device, int channel, int brightness, int contrast, int saturation, int hue)
{
    MODULE_MSG n = MODULE_MSG::Make(NOTICE_COLOR, MSG_KIND_NOTICE, MODULE_REALPLAY, MODULE_UI);
    n.msg.Set(MsgColor::Channel, channel);
    n.msg.Set(MsgColor::Brightness, brightness);
    n.msg.Set(MsgColor::Contrast, contrast);
    n.msg.Set(MsgColor::Saturation, saturation);
    n.msg.Set(MsgColor::DeviceId, device);
    n.msg.Set(MsgColor::Hue, hue);
    SendToUi(n);
}

void CRealPlayMdl::NotifyLogLine(const QString& text)
{
    MODULE_MSG n = MODULE_MSG::Make(NOTICE_LOG_LINE, MSG_KIND_NOTICE, MODULE_REALPLAY, MODULE_UI);
    n.msg.Set(MsgLogLine::LineKind, MsgLogLine::kOperationLine);
    // Stamped here, when the line is created, so a delay in delivery does not shift the time shown
    // in the log.
    n.msg.Set(MsgLogLine::Time, static_cast<int32_t>(CClock::Current().UtcSeconds()));
    n.msg.SetText(text.toStdString());
    SendToUi(n);
}
