/*
 * Drives each planned channel through a state machine kept in its slot. Evaluate compares the
 * clock with the plan and sends opens and closes; the engine's answers arrive through OnNotice and
 * OnReply and move the slot from Opening to Starting to Recording, or from Closing to Idle, with
 * Failed as the wait before another try. Finished files become index rows on the way. Methods
 * ending in Locked expect m_mutex to be held; it is not recursive, so they must not call a public
 * method that takes it. Deadlines and retries take effect only inside Evaluate, so it has to be
 * called repeatedly.
 */
#include "platform/vaultry3/CTimeRecorder.h"

#include "core/hub/ProcessCmd.h"
#include "core/log/CLogManager.h"
#include "core/store/CDataManager.h"
#include "core/util/CClock.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMainStream = 1;
constexpr int kSourceOperator = 1;  // opened like a user's window; no alarm window, no tour
constexpr int kNoWindow = -1;       // the open result names no window of ours
// Why a file ended. After a rotation the slot stays Recording and only the finished file is
// indexed; the other two reasons take a recording slot out of that stage.
enum RecordCloseReason { kStopped = 0, kRotation = 1, kDiskFullOrUnwritten = 2 };

QString TextOf(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void Log(int level, const QString& text)
{
    // The text goes in as an argument, not as the format, so a percent sign in a device name or
    // path is printed as it is.
    CLogManager::Instance()->Log(level, __FILE__, __LINE__, "timed recording: %s", text.toUtf8().constData());
}

}  // namespace

CTimeRecorder::CTimeRecorder(Hooks hooks) : m_hooks(std::move(hooks)) {}

QString CTimeRecorder::Describe(const PLANNED_CHANNEL& channel)
{
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(channel.deviceId);
    const QString name = device ? QString::fromUtf8(device->DevName, static_cast<qsizetype>(strnlen(device->DevName, sizeof device->DevName)))
                                : QStringLiteral("device id %1").arg(channel.deviceId);
    return QStringLiteral("channel %1 of %2").arg(channel.channel + 1).arg(name);
}

void CTimeRecorder::SetPlan(TimeRecordPlan plan)
{
    std::lock_guard lock(m_mutex);
    for (const QString& problem : plan.problems)
        Log(LOG_WARNING, problem);
    if (plan.schedule.IsEmpty())
        Log(LOG_INFO, QStringLiteral("the timetable plans no time: nothing is recorded"));
    m_schedule = plan.schedule;
    // Slots outside the new plan are only marked, not erased: one may have an open stream, and its
    // stage is what lets Evaluate send the close.
    for (Slot& slot : m_slots) {
        slot.inPlan = std::find(plan.channels.begin(), plan.channels.end(), slot.channel) != plan.channels.end();
    }
    for (const PLANNED_CHANNEL& channel : plan.channels) {
        // A channel found in both plans keeps its slot and stage, so a new plan does not interrupt
        // its recording.
        if (!FindLocked(channel.deviceId, channel.channel))
            m_slots.push_back(Slot{channel});
    }
    Log(LOG_INFO, QStringLiteral("the plan holds %1 channels").arg(plan.channels.size()));
}

void CTimeRecorder::SetRunning(bool running)
{
    std::lock_guard lock(m_mutex);
    if (m_running != running)
        Log(LOG_INFO, running ? QStringLiteral("started") : QStringLiteral("paused"));
    m_running = running;
}

bool CTimeRecorder::IsRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

CTimeRecorder::Slot* CTimeRecorder::FindLocked(int deviceId, int channel)
{
    for (Slot& slot : m_slots) {
        if (slot.channel.deviceId == deviceId && slot.channel.channel == channel)
            return &slot;
    }
    return nullptr;
}

void CTimeRecorder::Evaluate()
{
    std::lock_guard lock(m_mutex);
    // One reading of the clock serves the whole pass, so all slots are judged by the same moment.
    const int64_t now = CClock::Current().UtcMs();
    const bool planned = m_running && m_schedule.IsPlannedAt(now);
    for (Slot& slot : m_slots) {
        const bool wanted = planned && slot.inPlan;
        switch (slot.stage) {
        case Stage::Idle:
            if (wanted)
                OpenLocked(slot, now);
            break;
        case Stage::Failed:
            // Dropping the failure when the planned time ends means the next planned time opens
            // the channel at once, whatever retry time was left.
            if (!wanted)
                slot.stage = Stage::Idle;
            else if (now >= slot.retryAtMs)
                OpenLocked(slot, now);
            break;
        case Stage::Opening:
        case Stage::Starting:
            // Checked before the plan, so an overdue slot fails even if it is no longer wanted.
            // The close is sent as well because the engine may still carry out the open late. An
            // open sent at 0 ms fails at 30000 and is tried again from 90000.
            if (now >= slot.deadlineMs) {
                FailLocked(slot, QStringLiteral("the engine did not answer within %1 s (device unreachable?)")
                                     .arg(kAnswerWaitMs / 1000),
                           now + kRetryMs);
                SendClose(slot.channel.deviceId, slot.channel.channel);
            } else if (!wanted) {
                // Commands reach the module in order: this close follows the open or start.
                CloseLocked(slot, now);
            }
            break;
        case Stage::Recording:
            if (!wanted)
                CloseLocked(slot, now);
            break;
        case Stage::Closing:
            // An unanswered close counts as done; otherwise the slot would stay in Closing and its
            // channel could not be opened again.
            if (now >= slot.deadlineMs)
                slot.stage = Stage::Idle;
            break;
        }
    }
    // Channels that left the plan are forgotten once nothing of theirs is open any more.
    std::erase_if(m_slots, [](const Slot& s) { return !s.inPlan && (s.stage == Stage::Idle || s.stage == Stage::Failed); });
}

void CTimeRecorder::OpenLocked(Slot& slot, int64_t nowMs)
{
    // Sent as a notice, so no request is kept for it; the outcome comes back as NOTICE_LIVE_RESULT
    // carrying the same window index. Calling this on a slot already in Opening sends the command
    // again and gives it a fresh deadline.
    PROCESS_MSG open = PROCESS_MSG::Make(CMD_LIVE_OPEN, MSG_KIND_NOTICE);
    open.Set(MsgLiveOpen::DeviceId, slot.channel.deviceId);
    open.Set(MsgLiveOpen::Channel, slot.channel.channel);
    open.Set(MsgLiveOpen::Stream, kMainStream);
    open.Set(MsgLiveOpen::Source, kSourceOperator);
    open.Set(MsgLiveOpen::WindowIndex, kNoWindow);
    slot.stage = Stage::Opening;
    slot.deadlineMs = nowMs + kAnswerWaitMs;
    m_hooks.send(open);
}

// Works from plain ids and touches no slot, so it can also close a channel that has no slot or has
// just been marked Failed.
void CTimeRecorder::SendClose(int deviceId, int channel)
{
    PROCESS_MSG close = PROCESS_MSG::Make(CMD_LIVE_CLOSE_CHANNEL, MSG_KIND_REQUEST);
    close.Set(MsgLiveChannel::DeviceId, deviceId);
    close.Set(MsgLiveChannel::Channel, channel);
    m_hooks.send(close);
}

void CTimeRecorder::CloseLocked(Slot& slot, int64_t nowMs)
{
    slot.stage = Stage::Closing;
    slot.deadlineMs = nowMs + kAnswerWaitMs;
    SendClose(slot.channel.deviceId, slot.channel.channel);
}

// Only records the failure and the earliest retry. A caller whose stream may be open has to send
// the close itself; the slot then stays Failed while that close is answered.
void CTimeRecorder::FailLocked(Slot& slot, const QString& why, int64_t retryAtMs)
{
    Log(LOG_WARNING, QStringLiteral("cannot record %1: %2").arg(Describe(slot.channel), why));
    slot.stage = Stage::Failed;
    slot.retryAtMs = retryAtMs;
}

void CTimeRecorder::OnReply(const PROCESS_MSG& reply, const PROCESS_MSG& request)
{
    std::lock_guard lock(m_mutex);
    // The channel is taken from the kept request; of the reply only the result is used. Both
    // request types handled below were filled through MsgLiveChannel, so these fields fit them.
    const int deviceId = request.Get(MsgLiveChannel::DeviceId);
    const int channel = request.Get(MsgLiveChannel::Channel);
    Slot* slot = FindLocked(deviceId, channel);
    const int64_t now = CClock::Current().UtcMs();
    switch (request.type) {
    case CMD_LIVE_START_RECORD:
        if (!slot || slot->stage != Stage::Starting)
            break;  // closed meanwhile: the close that follows ends the file
        if (reply.result == 0) {
            slot->stage = Stage::Recording;
            Log(LOG_INFO, QStringLiteral("recording %1").arg(Describe(slot->channel)));
        } else {
            FailLocked(*slot, QStringLiteral("the recording could not be started (is the storage folder writable?)"),
                       now + kRetryMs);
            SendClose(deviceId, channel);
        }
        break;
    case CMD_LIVE_CLOSE_CHANNEL:
        // The stage check matters because closes are also sent for failed slots: their reply must
        // not turn Failed into Idle, which would skip the retry delay.
        if (slot && slot->stage == Stage::Closing)
            slot->stage = Stage::Idle;
        break;
    default:
        break;
    }
}

void CTimeRecorder::OnNotice(const PROCESS_MSG& notice)
{
    std::lock_guard lock(m_mutex);
    const int64_t now = CClock::Current().UtcMs();
    switch (notice.type) {
    case NOTICE_LIVE_RESULT: {
        // The open command carried kNoWindow, so a result naming another window does not answer
        // it.
        if (notice.Get(MsgLiveResult::WindowIndex) != kNoWindow)
            break;
        const int deviceId = notice.Get(MsgLiveResult::DeviceId);
        const int channel = notice.Get(MsgLiveResult::Channel);
        const int result = notice.Get(MsgLiveResult::Result);
        const bool open = result == 0 || result == 1;
        Slot* slot = FindLocked(deviceId, channel);
        // The plan is not consulted here: if the channel stopped being wanted meanwhile, the next
        // Evaluate finds it in Starting and closes it.
        if (slot && slot->stage == Stage::Opening) {
            if (open) {
                PROCESS_MSG start = PROCESS_MSG::Make(CMD_LIVE_START_RECORD, MSG_KIND_REQUEST);
                start.Set(MsgLiveChannel::DeviceId, deviceId);
                start.Set(MsgLiveChannel::Channel, channel);
                slot->stage = Stage::Starting;
                slot->deadlineMs = now + kAnswerWaitMs;
                m_hooks.send(start);
            } else {
                FailLocked(*slot,
                           QStringLiteral("its live stream could not be opened (login refused, device unreachable "
                                          "or no such channel on the device)"),
                           now + kRetryMs);
            }
        } else if (open && (!slot || (slot->stage != Stage::Starting && slot->stage != Stage::Recording))) {
            // An open that was no longer wanted (paused, out of plan, or given up): close it.
            SendClose(deviceId, channel);
        }
        break;
    }
    case NOTICE_RECORD_FILE: {
        // Done before the slot is looked at, so the last file of a channel that is closing, or
        // whose slot is already gone, is indexed too.
        IndexLocked(notice);
        Slot* slot = FindLocked(notice.Get(MsgRecordFile::DeviceId), notice.Get(MsgRecordFile::Channel));
        // In Closing the end of the file is the expected result of our own close, so it must not
        // be taken for a lost connection.
        if (!slot || slot->stage != Stage::Recording)
            break;
        const int reason = notice.Get(MsgRecordFile::Reason);
        // A full disk seldom clears within a minute, so the retry waits for the next half-hour
        // mark in UTC: a failure at 10:10 is tried again from 10:30.
        if (reason == kDiskFullOrUnwritten) {
            FailLocked(*slot,
                       QStringLiteral("the storage folder is full or the file could not be written; trying again at "
                                      "the next half hour"),
                       CBackupSchedule::NextHalfHour(now));
            SendClose(slot->channel.deviceId, slot->channel.channel);
        } else if (reason == kStopped) {
            // Ended without our asking: the device went away. Opened again when it is back.
            Log(LOG_WARNING, QStringLiteral("recording of %1 ended: the device connection was lost").arg(Describe(slot->channel)));
            // Idle without a retry time, so the next Evaluate opens the channel again if it is
            // still planned.
            slot->stage = Stage::Idle;
        }
        break;
    }
    case NOTICE_DEVICE_STATE:
        OnDeviceStateLocked(notice, now);
        break;
    case NOTICE_DISK_FULL:
        if (m_hooks.storageLow)
            m_hooks.storageLow();
        break;
    default:
        break;
    }
}

void CTimeRecorder::OnDeviceStateLocked(const PROCESS_MSG& notice, int64_t nowMs)
{
    const int deviceId = notice.Get(MsgDeviceState::DeviceId);
    const int oldHandle = notice.Get(MsgDeviceState::OldLoginHandle);
    if (oldHandle != 0) {
        // The connection was lost: as the live view does, clean up the old login and report the
        // device gone (its sessions close, each recording ends with its notice); the engine then
        // reconnects it.
        PROCESS_MSG cleanUp = PROCESS_MSG::Make(CMD_LOGOUT_DEVICE, MSG_KIND_NOTICE);
        cleanUp.Set(MsgLogin::DeviceId, deviceId);
        cleanUp.Set(MsgLogin::OldLoginHandle, oldHandle);
        PROCESS_MSG offline = PROCESS_MSG::Make(CMD_DEVICE_OFFLINE, MSG_KIND_NOTICE);
        offline.Set(MsgDeviceOffline::DeviceId, deviceId);
        m_hooks.send(cleanUp);
        m_hooks.send(offline);
        return;
    }
    // The notice alone is not taken as proof of a login; the stored device state decides.
    if (CDataManager::Instance()->GetDeviceState(deviceId) != DEVICE_STATE_LOGGED_IN)
        return;
    // Back again: an open the engine let pass while the device was away is sent again, and its
    // failed channels try at once.
    for (Slot& slot : m_slots) {
        if (slot.channel.deviceId != deviceId)
            continue;
        // Other stages are left alone. A failed slot is only made due, and the next Evaluate opens
        // it; this also cuts short a wait for the half hour after a full disk.
        if (slot.stage == Stage::Opening)
            OpenLocked(slot, nowMs);
        else if (slot.stage == Stage::Failed)
            slot.retryAtMs = nowMs;
    }
}

void CTimeRecorder::IndexLocked(const PROCESS_MSG& notice)
{
    // The notice carries two texts: the file name in the first block and its folder in the second.
    const QString name = TextOf(notice.TextAt(0));
    const QString folder = TextOf(notice.TextAt(kMsgSecondBlock));
    if (name.isEmpty())
        return;
    const QFileInfo file(folder + QLatin1Char('/') + name);
    const int deviceId = notice.Get(MsgRecordFile::DeviceId);
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(deviceId);
    // Without the file there is nothing to index, and without the device its address cannot be
    // filled in.
    if (!file.exists() || !device)
        return;
    // Zeroed first: the path is copied without a terminator, and the zero bytes left behind it end
    // the string.
    RECORD_FILE_INFO info{};
    info.deviceId = deviceId;
    info.picture = 0;
    info.recordType = kRecordType;
    info.channel = static_cast<uint8_t>(notice.Get(MsgRecordFile::Channel));
    info.beginTime = notice.Get(MsgRecordFile::StartTime);
    info.endTime = notice.Get(MsgRecordFile::StopTime);
    const QByteArray path = file.filePath().toUtf8();
    // Measured in UTF-8 bytes, not characters. A path as long as the field is refused too, since
    // no room for the ending zero would remain.
    if (path.size() >= static_cast<qsizetype>(sizeof info.filePath)) {
        Log(LOG_WARNING, QStringLiteral("%1 is kept but not indexed: its path is too long").arg(file.filePath()));
        return;
    }
    std::memcpy(info.filePath, path.constData(), static_cast<size_t>(path.size()));
    // Whole units of 1024 bytes, rounded down: 1500000 bytes are stored as 1464, and a file under
    // 1024 bytes as 0.
    info.fileSize = static_cast<int32_t>(file.size() / 1024);
    std::memcpy(info.deviceAddress, device->Adress, std::min(sizeof info.deviceAddress, sizeof device->Adress));
    // An unset hook counts as a failed write: the file stays on disk, a warning is logged and the
    // count does not rise.
    if (m_hooks.index && m_hooks.index(info))
        ++m_indexed;
    else
        Log(LOG_WARNING, QStringLiteral("%1 is kept but could not be added to the storage index").arg(file.filePath()));
}

// Returns copies made under the lock, so the caller's list stays valid while slots change; it
// shows one moment and may soon be out of date.
std::vector<PLANNED_CHANNEL> CTimeRecorder::ChannelsAt(Stage stage) const
{
    std::lock_guard lock(m_mutex);
    std::vector<PLANNED_CHANNEL> out;
    for (const Slot& slot : m_slots) {
        if (slot.stage == stage)
            out.push_back(slot.channel);
    }
    return out;
}

std::vector<PLANNED_CHANNEL> CTimeRecorder::RecordingChannels() const
{
    return ChannelsAt(Stage::Recording);
}

std::vector<PLANNED_CHANNEL> CTimeRecorder::FailedChannels() const
{
    return ChannelsAt(Stage::Failed);
}

// Failed counts as settled, because it waits for the clock and not for the engine. With no slots
// at all the answer is true.
bool CTimeRecorder::IsSettled() const
{
    std::lock_guard lock(m_mutex);
    return std::none_of(m_slots.begin(), m_slots.end(), [](const Slot& s) {
        return s.stage == Stage::Opening || s.stage == Stage::Starting || s.stage == Stage::Closing;
    });
}

int CTimeRecorder::IndexedFiles() const
{
    std::lock_guard lock(m_mutex);
    return m_indexed;
}
