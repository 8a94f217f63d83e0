/*
 * Runs the playback windows and the recording downloads. A start gives the job a new task id,
 * stores it in the task manager, marks the window record and sends a command that carries the id;
 * the answer returns through OnResult, which finds the job by that id, cleans up and emits
 * signals. Local files skip the engine and go to the window's play channel, but wait while a
 * device stop for that window is unanswered. m_mutex guards the shared state and is locked again
 * by nested calls on one thread, so it must be recursive; methods ending in Locked expect it held.
 */
#include "liveview/handles/CPlayBackHandle.h"

#include "core/hub/CPlayWndInfo.h"
#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "core/log/CLogManager.h"
#include "core/task/CTaskParamManager.h"
#include "core/util/CClock.h"
#include "core/util/CIdRegistry.h"
#include "core/util/CodePage.h"
#include "core/util/ErrorText.h"
#include "engine/playback/PlaybackTypes.h"
#include "engine/router/CCommandBus.h"
#include "liveview/handles/LocalPlayChannel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>

namespace {

// The words of 403 to 408 that the engine's command view leaves unnamed.
namespace Word {
// Several of these words share a position: FollowFlag, Direction and JobWindow all sit at 24,
// FollowTask and Level at 44. What a word means therefore depends on the command it travels in,
// and setting two that share a position in one message would overwrite the first.
inline constexpr MsgWord<24> FollowFlag{};    // 403 by time: window other than 0; 404
inline constexpr MsgWord<24> Direction{};     // 407
inline constexpr MsgWord<24> JobWindow{};     // 408
inline constexpr MsgWord<28> SecondWindow{};  // 404, 405, 406
inline constexpr MsgWord<40> Flag{};          // 403 by file, 404 final, 405 pause, 406
inline constexpr MsgWord<44> FollowTask{};    // 404
inline constexpr MsgWord<44> Level{};         // 407
inline constexpr MsgWord<48> Window{};        // 404, 405, 406
}  // namespace Word

// Guards creating and releasing the single handle, not the work done through it. A pointer got
// from Instance is not kept alive by this lock, so it must not be used after Release.
std::mutex g_instanceMutex;
CPlayBackHandle* g_instance = nullptr;

// Guards the file-end tokens apart from the handle's mutex: the play library's thread reads
// them in its callback while the GUI thread may hold the handle's mutex and wait for that very
// thread to stop.
std::mutex g_tokenMutex;

QString Tr(const char* key) { return CInitLanguage::Instance()->Translate(QString::fromLatin1(key)); }

CTaskParamManager* Tasks() { return CTaskParamManager::Instance(); }

// Commands and stored jobs carry windows as registry ids rather than pointers; WidgetOf turns an
// id back into its widget, with 0 standing for no window.
int32_t WindowId(QWidget* widget) { return static_cast<int32_t>(CIdRegistry::Instance().RegisterWindow(widget)); }

QWidget* WidgetOf(int32_t id) { return id == 0 ? nullptr : CIdRegistry::Instance().Window(static_cast<uint32_t>(id)); }

// Both records must be linked together: the other methods reach the second window through
// `partner` and use `firstOfPair` to find the window whose port plays the pair. A link set on one
// side alone would send pause, seek or stop to the wrong port.
void Link(CPlayWndInfo* first, CPlayWndInfo* second)
{
    first->Update([&](PLAY_WND_STATE& s) {
        s.partner = second;
        s.firstOfPair = 1;
    });
    second->Update([&](PLAY_WND_STATE& s) {
        s.partner = first;
        s.firstOfPair = 0;
    });
}

// Show type 3 needs two windows, so its mode depends on whether a second one is there: with a
// partner it gives 2, alone it falls back to 1, the same mode as show type 2. Other values give 0.
int DisplayMode(int showType, bool single)
{
    switch (showType) {
    case 2:
        return 1;
    case 3:
        return single ? 1 : 2;
    default:
        return 0;
    }
}

}  // namespace

CPlayBackHandle* CPlayBackHandle::Instance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance = new CPlayBackHandle();  // freed by Release
    return g_instance;
}

void CPlayBackHandle::Release()
{
    // Declared outside the locked block, so the handle is destroyed after the lock has been given
    // back. A destructor that reached Instance would otherwise wait for a lock its own thread
    // holds. The next Instance call after this makes a new handle.
    std::unique_ptr<CPlayBackHandle> handle;
    {
        std::lock_guard lock(g_instanceMutex);
        handle.reset(g_instance);
        g_instance = nullptr;
    }
}

CPlayBackHandle::CPlayBackHandle()
{
    // The timer is only set up here; it starts when a local file has to wait for a device stop and
    // ends itself once no file waits.
    m_waitCheck.setInterval(kStopWaitCheckMs);
    connect(&m_waitCheck, &QTimer::timeout, this, &CPlayBackHandle::GiveUpLateWaitingFiles);
}

CPlayBackHandle::~CPlayBackHandle() = default;

CPlayWndInfo* CPlayBackHandle::Record(int window)
{
    // Callers rely on null for a number out of range: a partner window of -1 simply yields no
    // record, so they can ask for it without a test of their own.
    if (window < 0 || window >= kWindows)
        return nullptr;
    return CRuntimeState::Instance()->GetPlaybackWnd(window);
}

// A pair is played by one channel, on the port of its first window. If windows 2 and 3 are a pair
// with 2 first, asking for 3 gives the channel at kPlaybackPortBase + 2; a window without a
// partner gives its own.
ILocalPlayChannel* CPlayBackHandle::ChannelOfPair(int window)
{
    CPlayWndInfo* record = Record(window);
    if (!record)
        return nullptr;
    const PLAY_WND_STATE s = record->Get();
    int first = window;
    if (s.partner && !s.firstOfPair)
        first = s.partner->GetIndex();
    return CLocalPlayChannels::Get(kPlaybackPortBase + first);
}

bool CPlayBackHandle::SendCommand(PROCESS_MSG& msg) { return CCommandBus::Send(msg) == 0; }

void CPlayBackHandle::ResetPair(int window)
{
    CPlayWndInfo* record = Record(window);
    if (!record)
        return;
    // The partner is reached through this record's link, so it is reset first; once this record is
    // cleared there would be no way to find it.
    if (CPlayWndInfo* partner = record->GetPartner())
        partner->Reset();
    record->Reset();
}

// The level is the number of doublings or halvings away from normal, the same both ways: 2048 and
// 512 give 1, 4096 and 256 give 2, 8192 and 128 give 3. Anything else, normal speed included,
// gives 0. The direction tells which side of normal the speed lies on, not which way the last step
// went.
void CPlayBackHandle::SpeedLevel(int speed, int* direction, int* level)
{
    *direction = speed >= kNormalSpeed ? 1 : 0;
    switch (speed) {
    case 2048:
    case 512:
        *level = 1;
        break;
    case 4096:
    case 256:
        *level = 2;
        break;
    case 8192:
    case 128:
        *level = 3;
        break;
    default:
        *level = 0;
        break;
    }
}

// ---- Network playback by file ------------------------------------------------------------------

bool CPlayBackHandle::StartPlayByFile(FILE_PLAY_TASK* job)
{
    if (!job)
        return false;
    std::lock_guard lock(m_mutex);
    CPlayWndInfo* record = Record(job->window);
    if (!record)
        return false;
    // Both windows are emptied before the job gets its id, so the stops go out ahead of the new
    // start and the records are free to be filled. A partner equal to the main window counts as
    // none: window 2 with partner 2 is stored with partner -1.
    StopWindowLocked(job->window, 0);
    CPlayWndInfo* second = job->partnerWindow != job->window ? Record(job->partnerWindow) : nullptr;
    if (second)
        StopWindowLocked(job->partnerWindow, 0);
    else
        job->partnerWindow = -1;

    // A fresh id for each start is what lets a late answer be told from the current playback: the
    // reply handlers compare it with the id in the window record.
    job->taskId = CRuntimeState::Instance()->NewRequestId();
    if (job->windowHandle == 0)
        job->windowHandle = WindowId(record->GetWndHandle());
    if (second && job->partnerWindowHandle == 0)
        job->partnerWindowHandle = WindowId(second->GetWndHandle());
    // The start command carries the id and not the job, so the job has to be stored, with its
    // window ids filled in, before the command is sent.
    Tasks()->SetFilePlayTask(job->taskId, job);

    RECORD_FILE_INFO file{};
    // An index outside the list leaves `file` zeroed, and the window then records 0 as start and
    // end time; the start still goes out.
    if (job->fileIndex >= 0 && static_cast<size_t>(job->fileIndex) < job->files.size())
        file = job->files[static_cast<size_t>(job->fileIndex)];
    auto fill = [&](PLAY_WND_STATE& s) {
        s.deviceId = job->deviceId;
        s.channel = job->channel;
        s.playbackTaskId = job->taskId;
        s.state = WND_STATE_PLAYBACK;
        s.playStatus = 1;
        s.playbackMode = PLAYBACK_BY_FILE;
        s.speed = kNormalSpeed;
        s.taskStartTime = file.beginTime;
        s.taskEndTime = file.endTime;
    };
    record->Update(fill);
    if (second) {
        second->Update(fill);
        Link(record, second);
    }

    PROCESS_MSG m = PROCESS_MSG::Make(CMD_PB_START, MSG_KIND_REQUEST);
    m.Set(MsgPlayback::TaskId, job->taskId);
    m.Set(MsgPlayback::PlaybackKind, PLAYBACK_BY_FILE);
    m.Set(Word::Flag, 1);
    // The result of the send is not looked at, so true means the job was accepted here. A refusal
    // by the engine arrives later in OnStartResult, which resets the windows and emits
    // sig_PlayRefused.
    SendCommand(m);
    return true;
}

bool CPlayBackHandle::StopPlayByFile(int taskId, bool final, int nextFile, int followTaskId, int followFlag)
{
    std::lock_guard lock(m_mutex);
    return StopPlayByFileLocked(taskId, final, nextFile, followTaskId, followFlag);
}

// Stops a playback by file and, unless `final`, goes on with another file under the same task id.
// `nextFile` -1 means the file after the current one, any other value is an index into the job's
// list. False means that nothing was sent, because the job is gone or its window now belongs to
// another task.
bool CPlayBackHandle::StopPlayByFileLocked(int taskId, bool final, int nextFile, int followTaskId, int followFlag)
{
    const auto job = Tasks()->GetFilePlayTask(taskId);
    if (!job)
        return false;
    CPlayWndInfo* record = Record(job->window);
    // The window may have been given to another playback since the caller read the id. Without
    // this test an outdated stop would reset the newcomer's record.
    if (!record || record->Get().playbackTaskId != taskId)
        return false;

    PROCESS_MSG m = PROCESS_MSG::Make(CMD_PB_STOP, MSG_KIND_REQUEST);
    m.Set(MsgPlayback::TaskId, taskId);
    m.Set(MsgPlayback::PlaybackKind, PLAYBACK_BY_FILE);
    m.Set(Word::Flag, final ? 1 : 0);
    m.Set(Word::Window, job->window);
    m.Set(Word::SecondWindow, job->partnerWindow >= 0 ? job->partnerWindow : -1);
    m.Set(Word::FollowTask, followTaskId);
    m.Set(Word::FollowFlag, followFlag);
    // Counted before the send, so that an answer can never find a stop that was not yet counted.
    // The count belongs to the job's main window, whose port the stream uses.
    CountStopSent(job->window);
    SendCommand(m);

    CPlayWndInfo* second = Record(job->partnerWindow);
    // The records are cleared at once, without waiting for the engine. That is why the stop
    // carries both window numbers: OnStopResult can no longer learn them from the records.
    if (final) {
        if (second)
            second->Reset();
        record->Reset();
        return true;
    }
    if (nextFile == -1) {
        const int next = job->fileIndex + 1;
        // With three files and index 2 playing, `next` is 3, which is outside the list: the stop
        // has gone out, no start follows and the call still counts as done.
        if (next < 0 || static_cast<size_t>(next) >= job->files.size())
            return true;  // nothing follows: the stop stands on its own
        Tasks()->EditFilePlayTask(taskId, [&](FILE_PLAY_TASK& t) { t.fileIndex = next; });
        const RECORD_FILE_INFO& file = job->files[static_cast<size_t>(next)];
        auto move = [&](PLAY_WND_STATE& s) {
            s.speed = kNormalSpeed;
            s.taskStartTime = file.beginTime;
            s.taskEndTime = file.endTime;
        };
        record->Update(move);
        if (second)
            second->Update(move);
    } else {
        if (nextFile < 0 || static_cast<size_t>(nextFile) >= job->files.size())
            return true;
        Tasks()->EditFilePlayTask(taskId, [&](FILE_PLAY_TASK& t) { t.fileIndex = nextFile; });
    }
    // The restart reuses the task id. This works because the stop before it was sent with Flag 0,
    // for which OnStopResult keeps the stored job; a final stop's answer would delete it under the
    // new start.
    PROCESS_MSG start = PROCESS_MSG::Make(CMD_PB_START, MSG_KIND_REQUEST);
    start.Set(MsgPlayback::TaskId, taskId);
    start.Set(MsgPlayback::PlaybackKind, PLAYBACK_BY_FILE);
    start.Set(Word::Flag, 1);
    SendCommand(start);
    return true;
}

// ---- Downloads --------------------------------------------------------------------------------

bool CPlayBackHandle::StartDownload(int kind, int taskId, int deviceId, int channel, const QString& fileName)
{
    DownloadTarget target;
    target.path = fileName;
    // Has to be read before the start goes out, since afterwards a file at this path may be the
    // download's own. DropDownloadFile uses it to spare a file that was there earlier.
    target.existedBefore = QFileInfo::exists(fileName);
    target.deviceId = deviceId;
    target.channel = channel;
    // Entered before the send, so the reply finds the target however quickly it comes. The caller
    // holds the mutex that guards this map.
    m_downloads[taskId] = target;

    PROCESS_MSG m = PROCESS_MSG::Make(CMD_PB_START, MSG_KIND_REQUEST);
    m.Set(MsgPlayback::TaskId, taskId);
    m.Set(MsgPlayback::PlaybackKind, kind);
    const QByteArray utf8 = fileName.toUtf8();
    // Copies without a length check of its own: both callers have passed the name through
    // IsUsableTarget, which keeps it shorter than the text field. A new caller must do the same.
    std::memcpy(m.text, utf8.constData(), static_cast<size_t>(utf8.size()));
    SendCommand(m);
    return true;
}

namespace {
// A download target must be a plain absolute path that fits the command with its terminator.
bool IsUsableTarget(const QString& fileName)
{
    if (fileName.isEmpty() || !QDir::isAbsolutePath(fileName))
        return false;
    // Refuses names that are not already in their simplest form: "C:/rec/../a.mp4" cleans to
    // "C:/a.mp4" and so differs. DropDownloadFile makes the same comparison before it deletes
    // anything.
    if (QDir::cleanPath(fileName) != QDir::fromNativeSeparators(fileName))
        return false;
    // The length is counted in UTF-8 bytes, not characters, because that is what gets copied; a
    // Chinese character usually takes three. Strictly smaller leaves room for the terminator.
    return static_cast<size_t>(fileName.toUtf8().size()) < PROCESS_MSG::kTextSize;
}
}  // namespace

bool CPlayBackHandle::StartDownloadByFile(FILE_PLAY_TASK* job, const QString& fileName)
{
    if (!job || !IsUsableTarget(fileName))
        return false;
    std::lock_guard lock(m_mutex);
    job->taskId = CRuntimeState::Instance()->NewRequestId();
    Tasks()->SetFilePlayTask(job->taskId, job);
    return StartDownload(DOWNLOAD_BY_FILE, job->taskId, job->deviceId, job->channel, fileName);
}

bool CPlayBackHandle::StartDownloadByTime(TIME_PLAY_TASK* job, const QString& fileName)
{
    if (!job || !IsUsableTarget(fileName))
        return false;
    std::lock_guard lock(m_mutex);
    job->taskId = CRuntimeState::Instance()->NewRequestId();
    Tasks()->SetTimePlayTask(job->taskId, job);
    return StartDownload(DOWNLOAD_BY_TIME, job->taskId, job->deviceId, job->channel, fileName);
}

bool CPlayBackHandle::StopDownloadByFile(int taskId)
{
    // Marked before the stop is sent, so a start that asks DownloadHoldsChannel from now on no
    // longer sees this channel as taken.
    MarkDownloadStopping(taskId);
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_PB_STOP, MSG_KIND_REQUEST);
    m.Set(MsgPlayback::TaskId, taskId);
    m.Set(MsgPlayback::PlaybackKind, DOWNLOAD_BY_FILE);
    // Final: a download never goes on under the same id (a resumed job starts a new one), so
    // the stop's reply drops the stored job instead of keeping one per download.
    m.Set(Word::Flag, 1);
    SendCommand(m);
    return true;
}

bool CPlayBackHandle::StopDownloadByTime(int taskId)
{
    MarkDownloadStopping(taskId);
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_PB_STOP, MSG_KIND_REQUEST);
    m.Set(MsgPlayback::TaskId, taskId);
    m.Set(MsgPlayback::PlaybackKind, DOWNLOAD_BY_TIME);
    // No Flag is needed here: OnStopResult deletes a download by time whatever the flag says,
    // while a download by file is deleted only when it is set.
    SendCommand(m);
    return true;
}

// An id without an entry is ignored, for instance when the start was refused and the entry is
// already gone.
void CPlayBackHandle::MarkDownloadStopping(int taskId)
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_downloads.find(taskId); it != m_downloads.end())
        it->second.stopping = true;
}

bool CPlayBackHandle::DownloadHoldsChannel(int deviceId, int channel) const
{
    std::lock_guard lock(m_mutex);
    // The engine carries out commands in the order they are sent, so a download whose stop went
    // out before a start no longer holds the channel for that start.
    return std::any_of(m_downloads.begin(), m_downloads.end(), [&](const auto& entry) {
        const DownloadTarget& d = entry.second;
        return !d.stopping && d.deviceId == deviceId && d.channel == channel;
    });
}

// Ends a running download as failed. It only sets a mark and sends the stop; the half-written file
// goes when the stop's answer reaches DropDownloadFile, which reads the mark. A second call for
// the same id finds the mark and sends nothing.
void CPlayBackHandle::FailDownload(int taskId, int kind)
{
    {
        std::lock_guard lock(m_mutex);
        auto it = m_downloads.find(taskId);
        if (it == m_downloads.end() || it->second.failed)
            return;
        it->second.failed = true;
    }
    if (kind == DOWNLOAD_BY_TIME)
        StopDownloadByTime(taskId);
    else
        StopDownloadByFile(taskId);
}

void CPlayBackHandle::DropDownloadFile(int taskId, bool failed)
{
    DownloadTarget target;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_downloads.find(taskId);
        if (it == m_downloads.end())
            return;
        // The entry is copied and erased under the lock in one go, so of two calls for the same id
        // only one goes on to the file. The disk work then happens without the lock.
        target = it->second;
        m_downloads.erase(it);
    }
    // A download has failed if the caller says so (a refused start) or if FailDownload marked it
    // earlier; the answer to an ordinary stop passes false and leaves the file in place.
    failed = failed || target.failed;
    // Only a half-written file that this download created goes: never a file that stood there
    // before, a link, or anything but the plain path the download was started with.
    if (!failed || target.existedBefore)
        return;
    // The path is looked at anew because the disk may have changed since the start: what stands
    // there now may be a link or a folder, and neither may be removed.
    const QFileInfo info(target.path);
    if (!info.isAbsolute() || info.isSymLink() || !info.isFile())
        return;
    if (QDir::cleanPath(info.absoluteFilePath()) != QDir::fromNativeSeparators(target.path))
        return;
    QFile::remove(target.path);
}

// ---- Network playback by time ------------------------------------------------------------------

void CPlayBackHandle::StartMultiPlay(std::vector<TIME_PLAY_TASK>& jobs)
{
    std::lock_guard lock(m_mutex);
    // The engine plays a device channel in one session at a time and refuses a second start of
    // it. A channel of this multi play may still play in another window (a single play in a
    // later window of this multi play, or in a window it leaves alone): that window's stop
    // has to go out before the channel's start, or the start is refused and the channel plays
    // nowhere once the later window is taken over. So every window the multi play takes, and
    // every window that plays one of its channels from the device, stops before the first start.
    for (int w = 0; w < kWindows; ++w) {
        // Only device playbacks count as holding a channel. Windows showing a local file are left
        // alone unless a job takes them, even if their record names the same device and channel.
        CPlayWndInfo* record = Record(w);
        if (!record)
            continue;
        const PLAY_WND_STATE s = record->Get();
        const bool taken = std::any_of(jobs.begin(), jobs.end(), [w](const TIME_PLAY_TASK& j) {
            return j.window == w;
        });
        const bool holdsChannel = s.state == WND_STATE_PLAYBACK &&
                                  std::any_of(jobs.begin(), jobs.end(), [&s](const TIME_PLAY_TASK& j) {
                                      return j.deviceId == s.deviceId && j.channel == s.channel;
                                  });
        if (taken || holdsChannel)
            StopWindowLocked(w, 0);
    }
    m_multiTasks.clear();
    for (TIME_PLAY_TASK& job : jobs) {
        // The id is read after the call because StartPlayByTime writes it into the job. A job that
        // was not started adds no id, so IsMultiPlay does not look for it. Every window except 0
        // passes the flag as true.
        if (StartPlayByTime(&job, job.window != 0))
            m_multiTasks.push_back(job.taskId);
    }
    if (!jobs.empty())
        m_multiPlay = true;
}

// Starts one window on a device's recordings between two times. The order matters: the old
// playback's stop goes out first, then the record and the stored job get the new id, and the
// command, which carries only that id, comes last.
bool CPlayBackHandle::StartPlayByTime(TIME_PLAY_TASK* job, bool flag)
{
    if (!job)
        return false;
    std::lock_guard lock(m_mutex);
    CPlayWndInfo* record = Record(job->window);
    if (!record)
        return false;
    StopWindowLocked(job->window, 0);
    job->taskId = CRuntimeState::Instance()->NewRequestId();
    job->windowHandle = WindowId(record->GetWndHandle());
    record->Update([&](PLAY_WND_STATE& s) {
        s.deviceId = job->deviceId;
        s.channel = job->channel;
        s.taskStartTime = job->beginTime;
        s.taskEndTime = job->endTime;
        s.playbackTaskId = job->taskId;
        s.state = WND_STATE_PLAYBACK;
        s.byTime = 1;
        s.playStatus = 1;
        s.playbackMode = PLAYBACK_BY_TIME;
        s.speed = kNormalSpeed;
    });
    Tasks()->SetTimePlayTask(job->taskId, job);

    PROCESS_MSG m = PROCESS_MSG::Make(CMD_PB_START, MSG_KIND_REQUEST);
    m.Set(MsgPlayback::TaskId, job->taskId);
    m.Set(MsgPlayback::PlaybackKind, PLAYBACK_BY_TIME);
    m.Set(Word::FollowFlag, flag ? 1 : 0);
    SendCommand(m);
    return true;
}

bool CPlayBackHandle::StopPlayByTime(int taskId, int followTaskId, int followFlag)
{
    std::lock_guard lock(m_mutex);
    return StopPlayByTimeLocked(taskId, followTaskId, followFlag);
}

// Unlike the stop by file there is no going on under the same id: both windows are reset at once,
// and OnStopResult deletes the job with no final flag set. `followTaskId` names a local file job
// to open after the stop has been answered, 0 for none.
bool CPlayBackHandle::StopPlayByTimeLocked(int taskId, int followTaskId, int followFlag)
{
    const auto job = Tasks()->GetTimePlayTask(taskId);
    if (!job)
        return false;
    CPlayWndInfo* record = Record(job->window);
    if (!record || record->Get().playbackTaskId != taskId)
        return false;
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_PB_STOP, MSG_KIND_REQUEST);
    m.Set(MsgPlayback::TaskId, taskId);
    m.Set(MsgPlayback::PlaybackKind, PLAYBACK_BY_TIME);
    m.Set(Word::Window, job->window);
    m.Set(Word::SecondWindow, job->partnerWindow >= 0 ? job->partnerWindow : -1);
    m.Set(Word::FollowTask, followTaskId);
    m.Set(Word::FollowFlag, followFlag);
    CountStopSent(job->window);
    SendCommand(m);
    if (CPlayWndInfo* second = Record(job->partnerWindow))
        second->Reset();
    record->Reset();
    return true;
}

// ---- Window operations --------------------------------------------------------------------------

void CPlayBackHandle::StopWindow(int window)
{
    std::lock_guard lock(m_mutex);
    StopWindowLocked(window, 0);
}

// Empties a window whatever it shows, and its partner with it. `keepTaskId` protects one stored
// local job from deletion, which the opening and chaining of files need because they stop the
// window for the very job they are about to play; 0 protects none.
void CPlayBackHandle::StopWindowLocked(int window, int keepTaskId)
{
    CPlayWndInfo* record = Record(window);
    if (!record)
        return;
    DropWaitingFile(window, keepTaskId);
    const PLAY_WND_STATE s = record->Get();
    if (s.state == WND_STATE_PLAYBACK) {
        if (s.playbackMode == PLAYBACK_BY_TIME)
            StopPlayByTimeLocked(s.playbackTaskId, 0, 0);
        else
            StopPlayByFileLocked(s.playbackTaskId, true, -1, 0, 0);
        return;
    }
    if (s.state != WND_STATE_LOCAL_FILE)
        return;
    int first = window;
    if (s.partner && !s.firstOfPair)
        first = s.partner->GetIndex();
    {
        // The token is cleared before the channel is stopped, so an end reported while Stop runs
        // finds task 0 and is ignored. The lock is given back before Stop: the play library's
        // thread may need it in the callback while Stop waits for that thread. This mutex is taken
        // inside m_mutex, not the other way round.
        std::lock_guard tokens(g_tokenMutex);
        m_fileEnd[static_cast<size_t>(first)] = FileEndToken{};
    }
    if (ILocalPlayChannel* channel = CLocalPlayChannels::Get(kPlaybackPortBase + first)) {
        channel->Stop();
        channel->CloseFile();
    }
    // A local job stopped from outside ends here; the chaining of its files keeps it.
    if (s.playbackTaskId != keepTaskId)
        Tasks()->DelFilePlayTask(s.playbackTaskId);
    ResetPair(window);
}

void CPlayBackHandle::StopAll()
{
    std::lock_guard lock(m_mutex);
    // A pair is stopped when its first member is reached; the other one's record has been reset by
    // then, so its turn has nothing left to stop.
    for (int w = 0; w < kWindows; ++w)
        StopWindowLocked(w, 0);
    m_multiPlay = false;
    m_multiTasks.clear();
}

// Finds a window that would still hold the device channel when a start into `window` and `partner`
// goes out, or -1. Passing -1 for both leaves no window out of the search.
int CPlayBackHandle::WindowPlayingChannel(int deviceId, int channel, int window, int partner) const
{
    std::lock_guard lock(m_mutex);
    // The playbacks a start into these windows stops before it goes out.
    std::vector<int> stopped;
    // Task ids are collected rather than window numbers because a pair stops as a whole. If
    // windows 2 and 3 both play task 17 and the start goes into 2, window 3 is freed as well and
    // must not be reported.
    for (int w : {window, partner}) {
        if (const CPlayWndInfo* record = Record(w)) {
            const PLAY_WND_STATE s = record->Get();
            if (s.state == WND_STATE_PLAYBACK)
                stopped.push_back(s.playbackTaskId);
        }
    }
    for (int w = 0; w < kWindows; ++w) {
        const CPlayWndInfo* record = Record(w);
        if (!record || w == window || w == partner)
            continue;
        const PLAY_WND_STATE s = record->Get();
        if (s.state == WND_STATE_PLAYBACK && s.deviceId == deviceId && s.channel == channel &&
            std::find(stopped.begin(), stopped.end(), s.playbackTaskId) == stopped.end())
            return w;
    }
    return -1;
}

bool CPlayBackHandle::IsMultiPlay() const
{
    std::lock_guard lock(m_mutex);
    // The flag alone is not enough, since the windows may have been stopped or reused one by one.
    // The multi play counts as running while some window that is not idle still carries one of its
    // task ids.
    if (!m_multiPlay)
        return false;
    // Task ids are never reused, so a window that plays one of them plays the multi play.
    for (int w = 0; w < kWindows; ++w) {
        const CPlayWndInfo* record = Record(w);
        if (!record)
            continue;
        const PLAY_WND_STATE s = record->Get();
        if (s.state != WND_STATE_IDLE &&
            std::find(m_multiTasks.begin(), m_multiTasks.end(), s.playbackTaskId) != m_multiTasks.end())
            return true;
    }
    return false;
}

// Switches between playing (status 1) and paused (status 2). True for an idle window too, and for
// a local channel that refuses; the status then stays as it was. False is kept for a window number
// out of range.
bool CPlayBackHandle::Pause(int window)
{
    std::lock_guard lock(m_mutex);
    CPlayWndInfo* record = Record(window);
    if (!record)
        return false;
    const PLAY_WND_STATE s = record->Get();
    const bool paused = s.playStatus == 2;
    if (s.state == WND_STATE_PLAYBACK) {
        PROCESS_MSG m = PROCESS_MSG::Make(CMD_PB_PAUSE, MSG_KIND_REQUEST);
        m.Set(MsgPlayback::TaskId, s.playbackTaskId);
        m.Set(MsgPlayback::PlaybackKind, s.playbackMode == PLAYBACK_BY_TIME ? 1 : 0);
        m.Set(Word::Flag, paused ? 0 : 1);
        m.Set(Word::Window, window);
        m.Set(Word::SecondWindow, s.partner ? s.partner->GetIndex() : -1);
        SendCommand(m);
        record->SetPlayStatus(paused ? 1 : 2);
    } else if (s.state == WND_STATE_LOCAL_FILE) {
        ILocalPlayChannel* channel = ChannelOfPair(window);
        if (!channel || !channel->Pause(!paused))
            return true;
        record->SetPlayStatus(paused ? 1 : 2);
    } else {
        return true;
    }
    if (s.partner)
        s.partner->CopyFrom(*record);
    return true;
}

bool CPlayBackHandle::Seek(int window, int perMille)
{
    std::lock_guard lock(m_mutex);
    CPlayWndInfo* record = Record(window);
    if (!record)
        return false;
    // The position is in thousandths of the whole and is forced into 0 to 1000. The engine gets it
    // as it is, a local channel as a fraction: 250 becomes 0.25.
    perMille = std::clamp(perMille, 0, 1000);
    const PLAY_WND_STATE s = record->Get();
    if (s.state == WND_STATE_PLAYBACK) {
        PROCESS_MSG m = PROCESS_MSG::Make(CMD_PB_SEEK, MSG_KIND_REQUEST);
        m.Set(MsgPlayback::TaskId, s.playbackTaskId);
        m.Set(MsgPlayback::PlaybackKind, s.playbackMode == PLAYBACK_BY_TIME ? 1 : 0);
        m.Set(Word::Flag, 1);
        m.Set(MsgPlayback::PositionPerMille, perMille);
        m.Set(Word::Window, window);
        m.Set(Word::SecondWindow, s.partner ? s.partner->GetIndex() : -1);
        SendCommand(m);
    } else if (s.state == WND_STATE_LOCAL_FILE) {
        if (ILocalPlayChannel* channel = ChannelOfPair(window))
            channel->SetPlayPos(static_cast<float>(perMille) / 1000.0f);
    }
    return true;
}

bool CPlayBackHandle::Fast(int window)
{
    return ChangeSpeed(window, true);
}

bool CPlayBackHandle::Slow(int window)
{
    return ChangeSpeed(window, false);
}

// One step up or down the speed ladder: the device is asked for the new speed (network
// playback), the play channel paces to it, and both windows of a pair record it.
bool CPlayBackHandle::ChangeSpeed(int window, bool faster)
{
    std::lock_guard lock(m_mutex);
    CPlayWndInfo* record = Record(window);
    if (!record)
        return false;
    const PLAY_WND_STATE s = record->Get();
    if (s.state != WND_STATE_PLAYBACK && s.state != WND_STATE_LOCAL_FILE)
        return false;
    // A paused window keeps its speed, and the ends of the ladder refuse a further step, so
    // doubling and halving stay between kSlowest and kFastest.
    if (s.playStatus == 2 || (faster ? s.speed >= kFastest : s.speed <= kSlowest))
        return false;
    const int speed = faster ? s.speed * 2 : s.speed / 2;
    if (s.state == WND_STATE_PLAYBACK) {
        int direction = 0;
        int level = 0;
        // Only the level is used from here. Slowing from 4096 gives 2048: the level is 1, and the
        // direction word sent below is 0 because the step goes down.
        SpeedLevel(speed, &direction, &level);
        PROCESS_MSG m = PROCESS_MSG::Make(CMD_PB_SPEED, MSG_KIND_REQUEST);
        m.Set(MsgPlayback::TaskId, s.playbackTaskId);
        m.Set(MsgPlayback::PlaybackKind, s.playbackMode);
        // The engine moves the device one step the way the word says: the step's own way, so a
        // step back from 2X towards normal slows the device instead of speeding it up.
        m.Set(Word::Direction, faster ? 1 : 0);
        m.Set(Word::Level, level);
        SendCommand(m);
    }
    ILocalPlayChannel* channel = ChannelOfPair(window);
    if (!channel)
        return false;
    if (faster)
        channel->Fast();
    else
        channel->Slow();
    record->SetSpeed(speed);
    if (s.partner)
        s.partner->SetSpeed(speed);
    return true;
}

// ---- Local files ----------------------------------------------------------------------------------

bool CPlayBackHandle::OpenLocalFile(FILE_PLAY_TASK job, bool newJob)
{
    std::lock_guard lock(m_mutex);
    return OpenLocalFileLocked(std::move(job), newJob);
}

bool CPlayBackHandle::OpenLocalFileLocked(FILE_PLAY_TASK job, bool newJob)
{
    CPlayWndInfo* record = Record(job.window);
    // Checked before anything is stopped, so a bad index leaves whatever the window is showing
    // untouched.
    if (!record || job.fileIndex < 0 || static_cast<size_t>(job.fileIndex) >= job.files.size())
        return false;
    // A new job gets its id and is stored here. With `newJob` false the job must already be stored
    // under its id: a file that has to wait is later found again by that id alone.
    if (newJob) {
        job.taskId = CRuntimeState::Instance()->NewRequestId();
        Tasks()->SetFilePlayTask(job.taskId, &job);
    }
    StopWindowLocked(job.window, job.taskId);
    CPlayWndInfo* second = job.partnerWindow != job.window ? Record(job.partnerWindow) : nullptr;
    if (second)
        StopWindowLocked(job.partnerWindow, job.taskId);
    // A device playback's stop is carried out by the engine later, and until then its stream
    // holds the channel: the file opens once the engine has answered every such stop.
    if (m_stopsInFlight[static_cast<size_t>(job.window)] > 0) {
        // Only the id, the partner and a deadline are kept, and the caller gets true although
        // nothing has opened yet. OnPortStopAnswered opens the file after the last stop's answer;
        // if none comes by the deadline, GiveUpLateWaitingFiles drops it.
        m_waitingFile[static_cast<size_t>(job.window)] =
            WaitingFile{job.taskId, second ? job.partnerWindow : -1, CClock::Current().SteadyMs() + kStopWaitMs};
        // A QTimer may be started only from the thread it lives in, which is one reason why local
        // files have to be opened on the handle's own thread.
        if (!m_waitCheck.isActive())
            m_waitCheck.start();
        return true;
    }

    ILocalPlayChannel* channel = CLocalPlayChannels::Get(kPlaybackPortBase + job.window);
    const RECORD_FILE_INFO& file = job.files[static_cast<size_t>(job.fileIndex)];
    // The path field may be filled to its last byte without a terminator, so the length is bounded
    // by the field's size.
    const QString path = QString::fromUtf8(file.filePath, static_cast<qsizetype>(strnlen(file.filePath, sizeof file.filePath)));
    if (!channel || !channel->OpenFile(path)) {
        Tasks()->DelFilePlayTask(job.taskId);
        RefuseLocalFile(job, path);
        return false;
    }
    // Opened is not playable: a file with nothing to show (random bytes, say) would leave the
    // window blank with its bar as if it played, and end unseen.
    if (!channel->FileHoldsPictures()) {
        channel->CloseFile();
        Tasks()->DelFilePlayTask(job.taskId);
        RefuseLocalFile(job, path);
        return false;
    }
    QWidget* main = job.windowHandle ? WidgetOf(job.windowHandle) : record->GetWndHandle();
    QWidget* secondary = nullptr;
    if (job.partnerWindowHandle)
        secondary = WidgetOf(job.partnerWindowHandle);
    else if (second)
        secondary = second->GetWndHandle();
    channel->AddWindow(main, secondary);
    // Heard before the play begins: a short file may end before Play has returned, and an end
    // told to no one would leave the window playing for ever.
    {
        std::lock_guard tokens(g_tokenMutex);
        m_fileEnd[static_cast<size_t>(job.window)] = FileEndToken{job.taskId, job.fileIndex};
    }
    channel->SetFileEndCallBack(&CPlayBackHandle::FileEndCallback, this);
    if (!channel->Play()) {
        {
            std::lock_guard tokens(g_tokenMutex);
            m_fileEnd[static_cast<size_t>(job.window)] = FileEndToken{};
        }
        channel->CloseFile();
        Tasks()->DelFilePlayTask(job.taskId);
        RefuseLocalFile(job, path);
        return false;
    }
    ApplyLocalSvac(job.window, channel, secondary == nullptr);

    // An end reported during Play is already queued by now, but OnLocalFileEnd needs the mutex
    // held here. It therefore runs after the record names this task and accepts the end.
    record->Update([&](PLAY_WND_STATE& s) {
        s.sound = 1;
        s.state = WND_STATE_LOCAL_FILE;
        s.playbackTaskId = job.taskId;
        s.playStatus = 1;
        s.speed = kNormalSpeed;
        s.deviceId = job.deviceId;
        s.channel = job.channel;
    });
    if (second) {
        // Linked after the copy, so that each record ends up pointing at the other and only the
        // main window is marked as first.
        second->CopyFrom(*record);
        Link(record, second);
    }
    emit sig_SpeedInfo(job.window, kNormalSpeed);
    if (second)
        emit sig_SpeedInfo(second->GetIndex(), kNormalSpeed);
    return true;
}

void CPlayBackHandle::CountStopSent(int window)
{
    if (window >= 0 && window < kWindows)
        ++m_stopsInFlight[static_cast<size_t>(window)];
}

// Takes one stop off the window's count and, once none is left, lets the waiting file open. With
// two stops under way the first answer brings the count to 1 and nothing happens; the second
// brings it to 0.
void CPlayBackHandle::OnPortStopAnswered(int window)
{
    std::lock_guard lock(m_mutex);
    if (window < 0 || window >= kWindows)
        return;
    int& inFlight = m_stopsInFlight[static_cast<size_t>(window)];
    if (inFlight > 0)
        --inFlight;
    // The id goes along with the queued call, so OpenWaitingFile can tell whether the window still
    // waits for the same file when the call finally runs.
    const int taskId = m_waitingFile[static_cast<size_t>(window)].taskId;
    if (inFlight > 0 || taskId == 0)
        return;
    // The decode channels are driven on the handle's own thread.
    QPointer<CPlayBackHandle> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, window, taskId] {
            if (self)
                self->OpenWaitingFile(window, taskId);
        },
        Qt::QueuedConnection);
}

void CPlayBackHandle::OpenWaitingFile(int window, int taskId)
{
    std::lock_guard lock(m_mutex);
    WaitingFile& waiting = m_waitingFile[static_cast<size_t>(window)];
    // Given something else meanwhile, or another stop went out since.
    if (waiting.taskId != taskId || m_stopsInFlight[static_cast<size_t>(window)] > 0)
        return;
    // Cleared before the file is opened; an entry left behind would reach its deadline and be
    // reported as refused although the file is playing.
    waiting = WaitingFile{};
    if (auto job = Tasks()->GetFilePlayTask(taskId))
        OpenLocalFileLocked(*job, false);
}

// Discards waiting files that a new use of `window` makes pointless, with their stored jobs. Each
// window has one entry, at its own index, but an entry also counts when it names the window as
// partner: a file waiting in 2 with partner 3 is dropped when 3 is taken.
void CPlayBackHandle::DropWaitingFile(int window, int keepTaskId)
{
    for (WaitingFile& waiting : m_waitingFile) {
        if (waiting.taskId == 0 || waiting.taskId == keepTaskId)
            continue;
        const size_t own = static_cast<size_t>(&waiting - m_waitingFile.data());
        if (static_cast<int>(own) != window && waiting.partnerWindow != window)
            continue;
        Tasks()->DelFilePlayTask(waiting.taskId);
        waiting = WaitingFile{};
    }
}

// The engine has not carried out the stop a waiting file needs: its playback module is held by
// a device call. Rather than open the file whenever that ends, with the operator long gone, the
// file is given up and named; the window stays idle, and the stop's late answer opens nothing.
void CPlayBackHandle::GiveUpLateWaitingFiles()
{
    std::lock_guard lock(m_mutex);
    const int64_t now = CClock::Current().SteadyMs();
    bool waiting = false;
    for (size_t w = 0; w < m_waitingFile.size(); ++w) {
        WaitingFile& file = m_waitingFile[w];
        if (file.taskId == 0)
            continue;
        // A file still within its time keeps the timer running; the timer stops after a pass that
        // finds none, and the next file that has to wait starts it again.
        if (now < file.deadlineMs) {
            waiting = true;
            continue;
        }
        const WaitingFile late = file;
        file = WaitingFile{};
        QString path;
        if (auto job = Tasks()->GetFilePlayTask(late.taskId)) {
            if (job->fileIndex >= 0 && static_cast<size_t>(job->fileIndex) < job->files.size()) {
                const RECORD_FILE_INFO& f = job->files[static_cast<size_t>(job->fileIndex)];
                path = QString::fromUtf8(f.filePath, static_cast<qsizetype>(strnlen(f.filePath, sizeof f.filePath)));
            }
        }
        // The path was read from the stored job above, before this deletes it; if the job was
        // already gone, the message has an empty path.
        Tasks()->DelFilePlayTask(late.taskId);
        ORVANE_LOG(LOG_WARNING, "playback window %d: the device playback before a local file did not stop within %d s",
                   static_cast<int>(w) + 1, static_cast<int>(kStopWaitMs / 1000));
        emit sig_ResetWndBtnStatus(static_cast<int>(w));
        if (late.partnerWindow >= 0)
            emit sig_ResetWndBtnStatus(late.partnerWindow);
        emit sig_PlayRefused(static_cast<int>(w),
                             Tr("Tip.The previous playback in this window has not stopped: %1").arg(QDir::toNativeSeparators(path)));
    }
    if (!waiting)
        m_waitCheck.stop();
}

// Whichever way the file came (a record page, the window's own file button, the next file of a
// list), the operator learns which file did not play and the windows look idle again.
void CPlayBackHandle::RefuseLocalFile(const FILE_PLAY_TASK& job, const QString& path)
{
    emit sig_ResetWndBtnStatus(job.window);
    if (job.partnerWindow >= 0 && job.partnerWindow != job.window)
        emit sig_ResetWndBtnStatus(job.partnerWindow);
    const char* key = QFileInfo::exists(path) ? "Tip.The file cannot be played: %1" : "Tip.The file does not exist: %1";
    emit sig_PlayRefused(job.window, Tr(key).arg(QDir::toNativeSeparators(path)));
}

void CPlayBackHandle::FileEndCallback(int32_t port, void* user)
{
    auto* handle = static_cast<CPlayBackHandle*>(user);
    const int window = port - kPlaybackPortBase;
    if (!handle || window < 0 || window >= kWindows)
        return;
    FileEndToken token;
    {
        // Runs on the play library's thread, so it takes only the token mutex. Waiting for m_mutex
        // here could block for ever against a GUI thread that holds it while stopping this
        // channel.
        std::lock_guard tokens(g_tokenMutex);
        token = handle->m_fileEnd[static_cast<size_t>(window)];
    }
    if (token.taskId == 0)
        return;
    // Never act inside the play library's thread: it may be the very thread a stop waits for.
    QMetaObject::invokeMethod(
        handle, [handle, port, token] { handle->OnLocalFileEnd(port, token.taskId, token.fileIndex); },
        Qt::QueuedConnection);
}

// Moves a local list on to its next file, on the handle's thread. The task id and index come from
// the moment the end was reported, so an end that arrives after the window changed is recognised
// and ignored.
void CPlayBackHandle::OnLocalFileEnd(int port, int taskId, int fileIndex)
{
    std::lock_guard lock(m_mutex);
    const int window = port - kPlaybackPortBase;
    CPlayWndInfo* record = Record(window);
    if (!record)
        return;
    const PLAY_WND_STATE s = record->Get();
    if (s.state == WND_STATE_IDLE || s.playbackTaskId != taskId)
        return;
    auto job = Tasks()->GetFilePlayTask(taskId);
    // The index is moved on just below, so a second report of the same file's end no longer
    // matches and cannot skip a file.
    if (!job || job->fileIndex != fileIndex)
        return;
    const int next = fileIndex + 1;
    Tasks()->EditFilePlayTask(taskId, [&](FILE_PLAY_TASK& t) { t.fileIndex = next; });
    job->fileIndex = next;
    const int partner = s.partner ? s.partner->GetIndex() : -1;
    // Keeps the stored job, which the next file needs. The partner's number is taken before this
    // call because the stop resets the link. With two files, the end of index 1 gives `next` 2,
    // nothing opens and the job is deleted.
    StopWindowLocked(window, taskId);
    emit sig_ResetWndBtnStatus(window);
    if (partner >= 0)
        emit sig_ResetWndBtnStatus(partner);
    if (static_cast<size_t>(next) < job->files.size())
        OpenLocalFileLocked(*job, false);
    else
        Tasks()->DelFilePlayTask(taskId);
}

// Passes the window's stored display and decoding settings to a channel that has its file open.
// Without stored settings the channel is left as it is. `single` tells that there is no second
// window, which decides the mode for show type 3.
void CPlayBackHandle::ApplyLocalSvac(int window, ILocalPlayChannel* channel, bool single)
{
    SVAC_WND_INFO svac;
    if (!channel || Tasks()->GetSvacInfo(window, &svac) != 0)
        return;
    const PlayApi_DisplayModeParam mode{DisplayMode(svac.showType, single), 0};
    channel->SetParam(PLAYAPI_PARAM_DISPLAY_MODE, &mode);
    PlayApi_DecodeParam decode{};
    // Copies no more than the target holds; the rest of the structure was zeroed, so a shorter
    // password ends in zeros.
    std::memcpy(decode.password, svac.decodePassword, strnlen(svac.decodePassword, sizeof decode.password));
    decode.roi = svac.roiShown ? 1 : 0;
    channel->SetParam(PLAYAPI_PARAM_DECODE, &decode);
}

bool CPlayBackHandle::Capture(int window, const QString& fileName, int format)
{
    std::lock_guard lock(m_mutex);
    if (!Record(window))
        return false;
    const QByteArray utf8 = fileName.toUtf8();
    char local[256] = {};
    const size_t written = Utf8ToLocal(utf8.constData(), local, sizeof local);
    // A name cut short would write somewhere else: refuse it.
    if (utf8.isEmpty() || written + 1 >= sizeof local || written != static_cast<size_t>(utf8.size()))
        return false;
    ILocalPlayChannel* channel = ChannelOfPair(window);
    return channel && channel->CatchPic(local, format);
}

bool CPlayBackHandle::ClipRecord(int window, const QString& fileName, int format, bool start)
{
    std::lock_guard lock(m_mutex);
    if (!Record(window))
        return false;
    ILocalPlayChannel* channel = ChannelOfPair(window);
    if (!channel)
        return false;
    return start ? channel->StartDataRecord(fileName, format) : channel->StopDataRecord();
}

// Changes how a window shows its video, forming or splitting a pair on the way. Type 3 without a
// partner takes the next window as partner, another type with a partner gives that one up, and
// otherwise the pairing stays. The record, the stored job and the engine or local channel all have
// to learn of it.
void CPlayBackHandle::SetSVACShowType(int window, int showType)
{
    std::lock_guard lock(m_mutex);
    CPlayWndInfo* record = Record(window);
    if (!record)
        return;
    const PLAY_WND_STATE s = record->Get();
    if (s.state == WND_STATE_IDLE)
        return;
    const bool byTime = s.state == WND_STATE_PLAYBACK && s.playbackMode == PLAYBACK_BY_TIME;
    const int taskId = s.playbackTaskId;
    // The partner is written into the stored job as well, because later stops take the partner
    // window from there and not from the record.
    auto editJob = [&](int partnerWindow, int32_t partnerHandle) {
        if (byTime)
            Tasks()->EditTimePlayTask(taskId, [&](TIME_PLAY_TASK& t) {
                t.partnerWindow = partnerWindow;
                t.partnerWindowHandle = partnerHandle;
            });
        else
            Tasks()->EditFilePlayTask(taskId, [&](FILE_PLAY_TASK& t) {
                t.partnerWindow = partnerWindow;
                t.partnerWindowHandle = partnerHandle;
            });
    };
    // The window asked about may be the second of a pair, while the job and its port belong to the
    // first, so the job's own window is looked up.
    int jobWindow = window;
    if (byTime) {
        if (auto job = Tasks()->GetTimePlayTask(taskId))
            jobWindow = job->window;
    } else if (auto job = Tasks()->GetFilePlayTask(taskId)) {
        jobWindow = job->window;
    }

    const int32_t ownId = WindowId(s.wndHandle);
    // The two ids tell the engine what happened to the windows. A split sends 0 and the released
    // window, a new pair sends both windows, and a change without either sends this window and 0.
    int32_t data = 0;
    int32_t data2 = 0;
    bool split = false;
    bool formed = false;
    QWidget* released = nullptr;
    QWidget* partnerWidget = nullptr;
    if (s.partner && showType != 3) {
        released = s.partner->GetWndHandle();
        data2 = WindowId(released);
        editJob(-1, 0);
        s.partner->Reset();
        record->Update([](PLAY_WND_STATE& st) {
            st.partner = nullptr;
            st.firstOfPair = 0;
        });
        split = true;
    } else if (!s.partner && showType == 3) {
        // The partner is the next window, and the last window wraps round to window 0. Whatever
        // that window was playing is stopped to make room.
        const int p = (window + 1) % kWindows;
        if (CPlayWndInfo* partner = Record(p)) {
            StopWindowLocked(p, taskId);
            partnerWidget = partner->GetWndHandle();
            editJob(p, WindowId(partnerWidget));
            partner->CopyFrom(*record);
            Link(record, partner);
            data = ownId;
            data2 = WindowId(partnerWidget);
            formed = true;
        }
    } else {
        data = ownId;
    }
    record->SetSvacShowType(showType);

    if (s.state == WND_STATE_PLAYBACK) {
        PROCESS_MSG m = PROCESS_MSG::Make(CMD_PB_SVAC_PARAM, MSG_KIND_REQUEST);
        m.Set(MsgPlayback::TaskId, taskId);
        m.Set(MsgPlayback::PlaybackKind, byTime ? 1 : 0);
        m.Set(Word::JobWindow, jobWindow);
        m.Set(MsgPlayback::WindowId, data);
        m.Set(MsgPlayback::PartnerWindowId, data2);
        SendCommand(m);
    } else if (ILocalPlayChannel* channel = CLocalPlayChannels::Get(kPlaybackPortBase + jobWindow)) {
        if (split)
            channel->RemoveWindow(nullptr, released);
        else if (formed)
            channel->AddWindow(s.wndHandle, partnerWidget);
        ApplyLocalSvac(jobWindow, channel, record->GetPartner() == nullptr);
    }
    emit sig_WindowMessage(window, QString());
}

// ---- Replies ----------------------------------------------------------------------------------------

int CPlayBackHandle::OnResult(const PROCESS_MSG& request, const PROCESS_MSG& reply)
{
    // Only starts and stops have something to finish when the answer comes. Pause, seek, speed and
    // display replies need nothing, as the records were already changed when those commands were
    // sent.
    switch (request.type) {
    case CMD_PB_START:
        OnStartResult(request, reply);
        return 0;
    case CMD_PB_STOP:
        OnStopResult(request, reply);
        return 0;
    default:
        return 0;
    }
}

int CPlayBackHandle::OnMessage(const PROCESS_MSG&) { return 0; }

// Finishes a start. A download reports running or failed; a playback reports its speed or, when
// refused, frees its windows and job and tells the operator. If a playback's job is no longer
// stored, it was stopped in the meantime and the reply is ignored.
void CPlayBackHandle::OnStartResult(const PROCESS_MSG& request, const PROCESS_MSG& reply)
{
    const int kind = request.Get(MsgPlayback::PlaybackKind);
    const int taskId = request.Get(MsgPlayback::TaskId);
    if (kind == DOWNLOAD_BY_FILE || kind == DOWNLOAD_BY_TIME) {
        if (reply.result == 0) {
            emit sig_DownloadStatus(taskId, DOWNLOAD_STATE_RUNNING, Tr("Playback.Down Loading"));
            return;
        }
        if (kind == DOWNLOAD_BY_FILE)
            Tasks()->DelFilePlayTask(taskId);
        else
            Tasks()->DelTimePlayTask(taskId);
        // Whatever the reason, a download that did not start is shown as failed, with it.
        QString text = GetErrorMessage(&reply);
        if (text.isEmpty())
            text = Tr("Playback.Download failed");
        emit sig_DownloadStatus(taskId, DOWNLOAD_STATE_FAILED, text);
        DropDownloadFile(taskId, true);
        return;
    }

    std::lock_guard lock(m_mutex);
    int window = -1;
    int deviceId = 0;
    int channel = 0;
    if (kind == PLAYBACK_BY_FILE) {
        if (auto job = Tasks()->GetFilePlayTask(taskId))
            std::tie(window, deviceId, channel) = std::tuple(job->window, job->deviceId, job->channel);
        else
            return;
    } else {
        if (auto job = Tasks()->GetTimePlayTask(taskId))
            std::tie(window, deviceId, channel) = std::tuple(job->window, job->deviceId, job->channel);
        else
            return;
    }
    CPlayWndInfo* record = Record(window);
    if (!record)
        return;
    record->Update([&](PLAY_WND_STATE& s) {
        if (s.playbackTaskId == taskId)
            s.linked = 1;
    });
    if (reply.result == 0) {
        const PLAY_WND_STATE s = record->Get();
        if (s.playbackTaskId == taskId) {
            emit sig_SpeedInfo(window, s.speed);
            if (s.partner && s.partner->Get().playbackTaskId == taskId)
                emit sig_SpeedInfo(s.partner->GetIndex(), s.speed);
        }
        return;
    }
    const PLAY_WND_STATE s = record->Get();
    // The window may have moved on to another task since the start was sent. Its record and
    // buttons are then left alone, though this task's job is still deleted and the refusal still
    // shown.
    const bool shown = s.playbackTaskId == taskId;
    int partner = -1;
    if (shown) {
        if (s.partner && s.partner->Get().playbackTaskId == taskId) {
            partner = s.partner->GetIndex();
            s.partner->Reset();
        }
        record->Reset();
    }
    if (kind == PLAYBACK_BY_FILE)
        Tasks()->DelFilePlayTask(taskId);
    else
        Tasks()->DelTimePlayTask(taskId);
    // A refused start is no playback: the windows it took look idle again, and the operator
    // hears why, rather than watching a window that never shows a picture.
    if (shown) {
        emit sig_ResetWndBtnStatus(window);
        if (partner >= 0)
            emit sig_ResetWndBtnStatus(partner);
    }
    QString text;
    // For result -10 the operator is told who holds the channel: first a playback window is looked
    // for, then a download. The search must come after the reset above, or the refused window
    // would find itself. Window index 2 is shown as 3.
    const int other = reply.result == -10 ? WindowPlayingChannel(deviceId, channel, -1, -1) : -1;
    if (other >= 0)
        text = Tr("Tip.This channel already plays in playback window %1!").arg(other + 1);
    else if (reply.result == -10 && DownloadHoldsChannel(deviceId, channel))
        text = Tr("Tip.This channel is being downloaded!");
    else
        text = Tr("Tip.The playback did not start: %1").arg(GetErrorMessage(&reply));
    emit sig_PlayRefused(window, text);
}

void CPlayBackHandle::OnStopResult(const PROCESS_MSG& request, const PROCESS_MSG& reply)
{
    const int kind = request.Get(MsgPlayback::PlaybackKind);
    const int taskId = request.Get(MsgPlayback::TaskId);
    const bool final = request.Get(Word::Flag) != 0;
    bool dropped = false;
    switch (kind) {
    case PLAYBACK_BY_FILE:
    case PLAYBACK_BY_TIME: {
        // The window numbers come from the request because the records were reset when a final
        // stop was sent and may already belong to another playback.
        emit sig_ResetWndBtnStatus(request.Get(Word::Window));
        const int second = request.Get(Word::SecondWindow);
        if (second >= 0 && second < kWindows)
            emit sig_ResetWndBtnStatus(second);
        // Called for each answered playback stop, whatever its result: a count that did not come
        // down would keep a waiting local file from opening until it is given up.
        OnPortStopAnswered(request.Get(Word::Window));
        if (kind == PLAYBACK_BY_TIME) {
            // A playback by time is over with its stop, so its job goes without a look at the
            // final flag. For a playback by file the flag decides, since the same id may already
            // be running its next file.
            Tasks()->DelTimePlayTask(taskId);
            dropped = true;
        } else if (final) {
            Tasks()->DelFilePlayTask(taskId);
            dropped = true;
        }
        break;
    }
    case DOWNLOAD_BY_FILE:
        // A stop the engine could not carry out leaves the file as it is: the row says the
        // download failed, and whatever came stays for the operator to look at.
        DropDownloadFile(taskId, false);
        if (final) {
            Tasks()->DelFilePlayTask(taskId);
            dropped = true;
        }
        emit sig_DownloadClosed(taskId, reply.result);
        break;
    case DOWNLOAD_BY_TIME:
        DropDownloadFile(taskId, false);
        Tasks()->DelTimePlayTask(taskId);
        dropped = true;
        emit sig_DownloadClosed(taskId, reply.result);
        break;
    default:
        return;
    }
    const int follow = request.Get(Word::FollowTask);
    // A following file opens only after a stop that ended its job, and only when the follow flag
    // is 0.
    if (dropped && follow != 0 && request.Get(Word::FollowFlag) == 0) {
        // The local file opens on the handle's own thread, where the decode channels are driven.
        QPointer<CPlayBackHandle> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, follow] {
                if (!self)
                    return;
                // Looked up when the queued call runs, not when the stop was answered, so a job
                // deleted in between opens nothing. It is already stored under its id, hence false
                // for `newJob`.
                if (auto job = Tasks()->GetFilePlayTask(follow))
                    self->OpenLocalFile(*job, false);
            },
            Qt::QueuedConnection);
    }
}
