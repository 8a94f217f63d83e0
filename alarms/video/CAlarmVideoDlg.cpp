/*
 * Turns a linked alarm into live video in the alarm cells. HandleAlarm walks the targets of the
 * event's policy and, cell by cell, renews a matching stream's stay or closes the cell and opens
 * it again with commands on the bus. What a cell shows is held in the hub's shared record; the
 * dialog itself keeps only a generation and an opening time per cell. The timer reads those
 * records and closes cells that have run out. A close answer returns through the live handle and
 * reaches slot_refreshWnd, which compares its generation before it resets the grid cell.
 */
#include "alarms/video/CAlarmVideoDlg.h"

#include "core/db/CStorageInfoThread.h"
#include "core/formats/alarmlink/CAlarmLinkPolicy.h"
#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/util/CClock.h"
#include "core/util/CIdRegistry.h"
#include "engine/router/CCommandBus.h"
#include "liveview/handles/CConfigureHandle.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "panelux/CPanelux.h"
#include "shell/widgets/CPromptService.h"

#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QLoggingCategory>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcAlarmVideo, "orvane.alarms.video")

namespace {

// Picture type code of an alarm snapshot (the record type code in its picture form).
int PictureTypeCode(int kind)
{
    // Only input and motion alarms have a code of their own; video blind and video loss fall to 0.
    switch (kind) {
    case ALARM_KIND_INPUT: return 11;
    case ALARM_KIND_MOTION: return 12;
    default: return 0;
    }
}

int32_t SurfaceId(QWidget* surface)
{
    // Messages carry a window as a 32-bit number, so the widget is registered and its id sent in
    // place of the pointer.
    return static_cast<int32_t>(CIdRegistry::Instance().RegisterWindow(surface));
}

}  // namespace

CAlarmVideoDlg::CAlarmVideoDlg(QWidget* parent) : CTitleDialog(parent)
{
    setObjectName(QStringLiteral("CAlarmVideoDlg"));
    auto* content = new QWidget(this);
    m_layout = new QGridLayout(content);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(2);
    m_layout->setSizeConstraint(QLayout::SetMaximumSize);
    m_grid = new CPanelux(content, WND_TYPE_ALARM, kCells);
    m_grid->SetShowWndNo(kCells);
    m_layout->addWidget(m_grid, 0, 0);
    ContentLayout()->addWidget(content);
    const QString title = CInitLanguage::Instance()->Translate(QStringLiteral("Alarm.Alarm Video"));
    SetTitle(title);
    setWindowTitle(title);
    resize(768, 576);

    CRuntimeState* hub = CRuntimeState::Instance();
    // The cells' surfaces go to the hub before the timer starts. The grid hands them out as void
    // pointers that are really QWidgets; a cell without a surface is not registered.
    for (int n = 0; n < kCells; ++n) {
        if (void* surface = m_grid->GetHWND(n))
            hub->SetAlarmWndHandle(static_cast<QWidget*>(surface), n);
    }
    // SetDecoderLink may replace this, also with an empty function: HandleAlarm tests it before
    // calling, so an empty one switches decoder linking off.
    m_decoderLink = [](int deviceId, int channel, int decoderId, int decoderOutput) {
        CConfigureHandle::Instance()->LinkDecoderChannel(deviceId, channel, decoderId, decoderOutput);
    };

    connect(&m_timer, &QTimer::timeout, this, &CAlarmVideoDlg::slot_timerOut);
    // This signal is also the far end of the handle's sig_AlarmWndClosed, which AttachLiveHandle
    // forwards into it.
    connect(this, &CAlarmVideoDlg::sig_refreshWnd, this, &CAlarmVideoDlg::slot_refreshWnd);
    connect(this, &CAlarmVideoDlg::sig_playSound, this, &CAlarmVideoDlg::slot_playSound);
    connect(m_grid, &CPanelux::sig_OnWndBtnClick, this, &CAlarmVideoDlg::slot_OnWndBtnClicked);
    // With one tick a second, a stay or an open timeout is noticed up to about a second late.
    m_timer.start(1000);
}

CAlarmVideoDlg::~CAlarmVideoDlg()
{
    // The cells' registrations stay in the hub, which may already be gone at this point.
    StopTimer();
}

void CAlarmVideoDlg::StopTimer()
{
    if (m_timer.isActive())
        m_timer.stop();
}

void CAlarmVideoDlg::AttachLiveHandle(CRealPlayHandle* handle)
{
    // Connecting the same handle twice would deliver each of its events twice.
    if (m_handle == handle)
        return;
    // Cuts everything the old handle sends to this dialog. Passing null therefore detaches without
    // a successor, and slot_AlarmLinkEvent then ignores events still queued.
    if (m_handle)
        disconnect(m_handle, nullptr, this, nullptr);
    m_handle = handle;
    if (!handle)
        return;
    // Queued: the handle emits on the reply pump, the cells live on the GUI thread.
    connect(handle, &CRealPlayHandle::sig_AlarmLinkEvent, this, &CAlarmVideoDlg::slot_AlarmLinkEvent,
            Qt::QueuedConnection);
    connect(handle, &CRealPlayHandle::sig_AlarmWndClosed, this, &CAlarmVideoDlg::sig_refreshWnd,
            Qt::QueuedConnection);
}

void CAlarmVideoDlg::SetDecoderLink(DecoderLink link)
{
    m_decoderLink = std::move(link);
}

int CAlarmVideoDlg::Generation(int window) const
{
    // 0 also stands for a cell that has not been opened yet, since the counters start there.
    return window >= 0 && window < kCells ? m_generation[static_cast<size_t>(window)] : 0;
}

void CAlarmVideoDlg::slot_AlarmLinkEvent(int eventId, int, int, int, int state)
{
    // Only the start of an alarm (state 1) does anything. Its end closes no cell; the cell stays
    // until its time has run out.
    if (state != 1 || !m_handle)
        return;
    ALARM_LINK_EVENT event;
    // The signal carries only numbers; the event with its policy is fetched by id. When it cannot
    // be taken, the alarm is dropped here.
    if (!m_handle->TakeAlarmLinkEvent(eventId, &event))
        return;
    HandleAlarm(std::move(event));
}

int CAlarmVideoDlg::HandleAlarm(ALARM_LINK_EVENT event)
{
    if (!event.policy || !CDataManager::Instance()->GetDevice(event.deviceId))
        return -1;
    CAlarmLinkPolicy& policy = *event.policy;
    // Emitted once per alarm and before the target walk, so an alarm whose policy lists no target
    // is still heard.
    if (policy.Sound)
        emit sig_playSound(event.kind);
    const bool capture = policy.Capture != 0;
    CRuntimeState* hub = CRuntimeState::Instance();

    ALARM_LINK_TARGET target{};
    // The policy returns 0 as long as it has filled in a target; another value ends the walk.
    for (int more = policy.GetFirstTarget(&target); more == 0; more = policy.GetNextTarget(&target)) {
        const int n = target.window;
        // A target whose window number has no record skips the video and the preset, but its
        // decoder output is still linked below.
        if (CPlayWndInfo* record = hub->GetAlarmWnd(n)) {
            // Renew in one step when the cell already shows this channel.
            bool renewed = false;
            // The test and the renewal share one Update, so an open result arriving from the pump
            // cannot change the record between them.
            record->Update([&](PLAY_WND_STATE& w) {
                if (w.state != WND_STATE_IDLE && w.deviceId == static_cast<int32_t>(target.DevID) &&
                    w.channel == target.Channel) {
                    // The stay starts again from now: a cell with a stay of 30 s, renewed after 20
                    // s, shows its channel for about 50 s in all. A non-zero time also moves a
                    // cell still waiting for its open result from the open timeout to the stay
                    // check.
                    w.alarmOpenTime = CRealPlayHandle::AlarmStayClock();
                    w.stayTime = target.stayTime;
                    renewed = true;
                }
            });
            if (!renewed) {
                // The close must come first: it takes the old device and channel from the record,
                // which the open overwrites.
                CloseAlarmWindow(n);  // sends nothing for an idle cell
                OpenAlarmWindow(target, n, capture, static_cast<ALARM_KIND>(event.kind));
            }
            // Outside the renewal test, so a repeated alarm sends a camera that is already shown
            // to its preset again.
            if (target.Prepoint != 0)
                SendPreset(target);
        }
        if (target.Decoder != 0 && m_decoderLink) {
            m_decoderLink(static_cast<int>(target.DevID), target.Channel, static_cast<int>(target.Decoder),
                          target.DecoderChanner);
            emit sig_DecoderLinked(static_cast<int>(target.DevID), target.Channel,
                                   static_cast<int>(target.Decoder), target.DecoderChanner);
        }
    }
    return 0;
}

void CAlarmVideoDlg::SendPreset(const ALARM_LINK_TARGET& target)
{
    PROCESS_MSG msg = PROCESS_MSG::Make(CMD_PTZ_OTHER, MSG_KIND_REQUEST);
    msg.Set(MsgPtzControl::Channel, target.Channel);
    msg.Set(MsgPtzControl::PtzCode, 10);  // go to preset
    msg.Set(MsgPtzControl::SpeedOrArgument, target.Prepoint);
    msg.Set(MsgPtzControl::DeviceId, static_cast<int32_t>(target.DevID));
    CCommandBus::Send(msg);
}

void CAlarmVideoDlg::OpenAlarmWindow(const ALARM_LINK_TARGET& target, int window, bool capture, ALARM_KIND kind)
{
    // Without a record nothing is sent and the generation stays as it is.
    CPlayWndInfo* record = CRuntimeState::Instance()->GetAlarmWnd(window);
    if (!record)
        return;
    const size_t n = static_cast<size_t>(window);
    // Counting up makes answers to earlier closes stale. A close sent with generation 3 and
    // answered after this open has made it 4 no longer resets the cell.
    ++m_generation[n];
    m_openStartedMs[n] = CClock::Current().SteadyMs();
    QWidget* surface = nullptr;
    record->Update([&](PLAY_WND_STATE& w) {
        // These four values belong to the cell, not to the stream, so they are carried over the
        // full reset of the record.
        QWidget* handle = w.wndHandle;
        const int32_t index = w.index;
        const int32_t mode = w.playbackMode;
        const int32_t svac = w.svacShowType;
        w = PLAY_WND_STATE{};
        w.wndHandle = handle;
        w.index = index;
        w.playbackMode = mode;
        w.svacShowType = svac;
        w.deviceId = static_cast<int32_t>(target.DevID);
        w.channel = target.Channel;
        w.stream = 1;
        w.playStatus = 1;
        // Marked live before the open has succeeded, which lets the timer and the stop button
        // close a cell that is still waiting.
        w.state = WND_STATE_LIVE;
        w.source = WND_OPEN_ALARM;
        w.stayTime = target.stayTime;
        surface = handle;
    });
    if (capture)
        CStorageInfoThread::Instance()->StartRecycle(true, false);

    // Sent only after the record is filled, because the open result is written into that same
    // record from another thread.
    PROCESS_MSG open = PROCESS_MSG::Make(CMD_LIVE_OPEN, MSG_KIND_NOTICE);
    open.Set(MsgLiveOpen::Channel, target.Channel);
    open.Set(MsgLiveOpen::Stream, 1);
    open.Set(MsgLiveOpen::Source, WND_OPEN_ALARM);
    open.Set(MsgLiveOpen::CaptureKind, PictureTypeCode(kind));
    open.Set(MsgLiveOpen::WindowId, SurfaceId(surface));
    open.Set(MsgLiveOpen::DeviceId, static_cast<int32_t>(target.DevID));
    open.Set(MsgLiveOpen::SnapshotAfterOpen, capture ? 1 : 0);
    open.Set(MsgLiveOpen::WindowIndex, window);
    CCommandBus::Send(open);
}

int CAlarmVideoDlg::CloseAlarmWindow(int window)
{
    CPlayWndInfo* record = CRuntimeState::Instance()->GetAlarmWnd(window);
    if (!record)
        return 0;
    PLAY_WND_STATE before;
    // The check and the reset are one step, so of two closes in a row only the first sends a
    // command. The former state is kept because the message needs the device, channel and surface
    // that the reset clears.
    if (!record->ResetIf([](const PLAY_WND_STATE& w) { return w.state == WND_STATE_LIVE; }, &before))
        return 0;
    PROCESS_MSG close = PROCESS_MSG::Make(CMD_LIVE_CLOSE_WINDOW, MSG_KIND_REQUEST);
    close.Set(MsgLiveCloseWindow::Channel, before.channel);
    close.Set(MsgLiveCloseWindow::WindowIndex, window);
    close.Set(MsgLiveCloseWindow::StopRecord, 0);
    close.Set(MsgLiveCloseWindow::Source, WND_OPEN_ALARM);
    close.Set(MsgLiveCloseWindow::WindowId, SurfaceId(before.wndHandle));
    close.Set(MsgLiveCloseWindow::DeviceId, before.deviceId);
    // The generation is sent unchanged, so the answer matches until the cell is next opened.
    close.Set(CRealPlayHandle::kAlarmCloseGeneration, m_generation[static_cast<size_t>(window)]);
    CCommandBus::Send(close);
    return 0;
}

void CAlarmVideoDlg::slot_timerOut()
{
    const int32_t now = CRealPlayHandle::AlarmStayClock();
    const int64_t nowMs = CClock::Current().SteadyMs();
    CRuntimeState* hub = CRuntimeState::Instance();
    for (int n = 0; n < kCells; ++n) {
        CPlayWndInfo* record = hub->GetAlarmWnd(n);
        if (!record)
            continue;
        // Works on a copy; CloseAlarmWindow tests the state again in the record before it resets
        // anything.
        const PLAY_WND_STATE w = record->Get();
        if (w.source != WND_OPEN_ALARM || w.state != WND_STATE_LIVE)
            continue;
        // Non-zero once the stay has begun. With a stay of 10 and an opening at 100, the cell is
        // kept at 110 and closed at 111.
        if (w.alarmOpenTime != 0) {
            // Monotonic seconds: a clock set back cannot make a difference negative.
            if (static_cast<int64_t>(now) - w.alarmOpenTime > w.stayTime)
                CloseAlarmWindow(n);
        } else if (nowMs - m_openStartedMs[static_cast<size_t>(n)] > int64_t{kOpenTimeoutSec} * 1000) {
            // Reached while alarmOpenTime is still 0 more than 30000 ms after the open: a cell
            // opened at 5000 is closed on the first tick past 35000.
            qCWarning(lcAlarmVideo) << "alarm cell" << n << "got no open result; closing it";
            CloseAlarmWindow(n);
        }
    }
}

void CAlarmVideoDlg::slot_refreshWnd(int window, int generation)
{
    // The range test has to come first, since the window number indexes m_generation.
    if (window < 0 || window >= kCells || generation != m_generation[static_cast<size_t>(window)])
        return;  // the cell has been opened again since this close
    m_grid->ResetWnd(window);
}

QString CAlarmVideoDlg::SoundFile(int kind)
{
    switch (kind) {
    case ALARM_KIND_INPUT: return QStringLiteral("/sound/outAlarm.wav");
    case ALARM_KIND_MOTION: return QStringLiteral("/sound/motion.wav");
    case ALARM_KIND_VIDEO_BLIND: return QStringLiteral("/sound/cover.wav");
    case ALARM_KIND_VIDEO_LOSS: return QStringLiteral("/sound/lost.wav");
    default: return {};
    }
}

void CAlarmVideoDlg::slot_playSound(int kind)
{
    const QString file = SoundFile(kind);
    if (file.isEmpty())
        return;
    QDir resources(QCoreApplication::applicationDirPath());
    // Resources is looked for beside the program's own directory, the layout of a macOS bundle.
    // The names from SoundFile begin with a slash, so they are appended as they are.
    const QString base = resources.cd(QStringLiteral("../Resources")) ? resources.absolutePath() : QString();
    CPromptService::Instance().PlaySound(base + file, false);
}

void CAlarmVideoDlg::slot_OnWndBtnClicked(int window, Btn_type_EX type)
{
    if (type == WND_BTN_STOP)
        CloseAlarmWindow(window);
}
