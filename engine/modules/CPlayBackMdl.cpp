/*
 * Runs record queries, playback and downloads, with one session per device channel in m_sessions.
 * A command names a task by id: the handler reads the stored task record, finds the channel's
 * session, acts on it and posts the reply itself on success, while a failure leaves only its
 * return code. A query is answered later, when the adapter calls QueryCallback on its own thread
 * and the parked request is taken out again. Sessions report back through OnPlaybackEvent, which
 * turns their events into notices. Two locks with separate jobs are used: g_liveMutex guards which
 * modules exist, m_sessionMutex guards the map, and sessions are destroyed with the latter
 * released.
 */
#include "engine/modules/CPlayBackMdl.h"

#include "core/hub/ProcessCmd.h"
#include "core/store/CDataManager.h"
#include "core/task/CTaskParamManager.h"
#include "engine/login/CDeviceSdks.h"
#include "engine/playback/CPlaybackSession.h"
#include "engine/playback/PlaybackTypes.h"


#include <set>

namespace {

// Modules that can still take a query's answer: a query thread may call back after its module
// is gone, and then finds it missing here. Held while a callback runs, so a module is never
// destroyed under one.
std::mutex g_liveMutex;
// Pointers in a query context are compared against this set before they are followed, because the
// module behind one may already be gone.
std::set<const CPlayBackMdl*> g_liveModules;

// File tasks and time tasks are looked up by different calls, and this test picks between them. In
// SessionOfTask and HandleRestart every other kind counts as a time task.
bool IsFileTask(int kind) { return kind == PLAYBACK_BY_FILE || kind == DOWNLOAD_BY_FILE; }

}  // namespace

// Travels through the adapter as the callback's untyped user pointer. It holds the id of the
// parked request rather than the request itself, so whoever takes the context out first is the one
// who answers.
struct CPlayBackMdl::QueryContext {
    int contextId;
    CPlayBackMdl* module;
};

CPlayBackMdl::CPlayBackMdl(CProcessBase* router) : CProcessBase(router, false)
{
    std::lock_guard lock(g_liveMutex);
    g_liveModules.insert(this);
}

CPlayBackMdl::~CPlayBackMdl()
{
    {
        // Leaving the set comes first: taking this lock waits for a query callback that is running
        // inside the module, and later callbacks no longer find it.
        std::lock_guard lock(g_liveMutex);
        g_liveModules.erase(this);
    }
    std::map<QString, std::unique_ptr<CPlaybackSession>> sessions;
    {
        // The swap empties the map in one step, so a concurrent lookup finds either the sessions
        // as they were or none, and never one that is being destroyed.
        std::lock_guard lock(m_sessionMutex);
        sessions.swap(m_sessions);
    }
    sessions.clear();  // each stops its stream and thread; no lock held meanwhile
}

// Device 12, channel 3 gives "12:3". The colon keeps pairs apart that would otherwise run
// together, such as 1 with 23 and 12 with 3.
QString CPlayBackMdl::SessionKey(int device, int channel) { return QStringLiteral("%1:%2").arg(device).arg(channel); }

size_t CPlayBackMdl::SessionCount() const
{
    std::lock_guard lock(m_sessionMutex);
    return m_sessions.size();
}

// The map keeps ownership and the lock ends on return, so the pointer is good only until
// RemoveSession or the destructor takes the session out.
CPlaybackSession* CPlayBackMdl::FindSession(int device, int channel) const
{
    std::lock_guard lock(m_sessionMutex);
    const auto it = m_sessions.find(SessionKey(device, channel));
    return it == m_sessions.end() ? nullptr : it->second.get();
}

CPlaybackSession* CPlayBackMdl::SessionOrCreate(int device, int channel)
{
    std::lock_guard lock(m_sessionMutex);
    // The index operator inserts an empty slot for a new key. It is filled under the same lock, so
    // no other thread sees a null entry.
    auto& slot = m_sessions[SessionKey(device, channel)];
    if (!slot)
        slot = std::make_unique<CPlaybackSession>(this);
    return slot.get();
}

// Searches by address because the caller holds only the session, not its key. A pointer that is
// not in the map changes nothing.
void CPlayBackMdl::RemoveSession(CPlaybackSession* session)
{
    std::unique_ptr<CPlaybackSession> owned;
    {
        std::lock_guard lock(m_sessionMutex);
        for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
            if (it->second.get() == session) {
                owned = std::move(it->second);
                m_sessions.erase(it);
                break;
            }
        }
    }
    owned.reset();  // stops outside the lock: callbacks may be asking for the map meanwhile
}

CPlaybackSession* CPlayBackMdl::SessionOfTask(int taskId, int kind) const
{
    // The kind selects the task table, the task gives device and channel, and those give the
    // session. A missing task and a channel without a session both end as null.
    CTaskParamManager* tasks = CTaskParamManager::Instance();
    CPlaybackSession* session = nullptr;
    if (IsFileTask(kind)) {
        const auto task = tasks->GetFilePlayTask(taskId);
        session = task ? FindSession(task->deviceId, task->channel) : nullptr;
    } else {
        const auto task = tasks->GetTimePlayTask(taskId);
        session = task ? FindSession(task->deviceId, task->channel) : nullptr;
    }
    // The channel's session may be another task's: a start refused because the channel already
    // played leaves its task without one, and nothing asked in that task's name may reach the
    // playback that caused the refusal.
    return session && session->TaskId() == taskId ? session : nullptr;
}

// Handlers use this for success, while OnQueryResult also sends failures with it, since by then
// HandleQuery has long returned 0.
void CPlayBackMdl::Reply(const MODULE_MSG& request, int result)
{
    MODULE_MSG reply;
    MakeReply(request, &reply, result);
    SendMessage(reply);
}

int CPlayBackMdl::OnRequest(const MODULE_MSG& msg)
{
    switch (msg.msg.type) {
    case CMD_PB_QUERY:
        return HandleQuery(msg);
    case CMD_PB_START:
        return HandleStart(msg);
    case CMD_PB_STOP:
        return HandleStop(msg);
    case CMD_PB_PAUSE:
        return HandlePause(msg);
    case CMD_PB_SEEK:
        return HandleRestart(msg);
    case CMD_PB_SPEED:
        return HandleSpeed(msg);
    case CMD_PB_SVAC_PARAM:
        return HandleSvac(msg);
    default:
        return -1;
    }
}

// The module works on requests alone, so notices and replies are turned down.
int CPlayBackMdl::OnNotify(const MODULE_MSG&) { return -1; }

int CPlayBackMdl::OnReply(const MODULE_MSG&, const MODULE_MSG&) { return -1; }

// ---- 402 query record files -----------------------------------------------------------------

int CPlayBackMdl::HandleQuery(const MODULE_MSG& msg)
{
    const int taskId = msg.msg.Get(MsgPlayback::TaskId);
    RECORD_QUERY_PARAM condition{};
    if (CTaskParamManager::Instance()->GetQueryParam(taskId, &condition) != 0)
        return -1;
    const auto device = CDataManager::Instance()->GetDevice(condition.deviceId);
    // A login handle of 0 means the device is not logged in, and the query needs the handle.
    if (!device || device->LoginHandle == 0)
        return -1;
    IDeviceSdk* sdk = CDeviceSdks::Get(device->DevFac);
    if (!sdk)
        return -1;
    // The request is parked before the adapter is called, because the answer may arrive on the
    // query thread before QueryRecrodFile has even returned.
    auto context = std::make_unique<QueryContext>(QueryContext{SaveContext(msg), this});
    condition.loginHandle = device->LoginHandle;
    const int result = sdk->QueryRecrodFile(&condition, &QueryCallback, context.get());
    // A refused query gets no callback, so the parked request is withdrawn here and the context is
    // freed on return. Callers see a negative code in any case: -2 stays -2, while 5 becomes -1.
    if (result != 0) {
        MODULE_MSG parked;
        TakeContext(context->contextId, &parked);
        return result < 0 ? result : -1;
    }
    context.release();  // the callback frees it
    return 0;
}

void CPlayBackMdl::QueryCallback(RECORD_FILE_INFO* items, int32_t count, void* user)
{
    // Takes over the ownership HandleQuery released, so the context is freed on every path,
    // including the one where the module no longer exists.
    std::unique_ptr<QueryContext> context(static_cast<QueryContext*>(user));
    if (!context)
        return;
    // Stays locked until OnQueryResult has returned, which makes the module's destructor wait for
    // it.
    std::lock_guard lock(g_liveMutex);
    if (g_liveModules.count(context->module))
        context->module->OnQueryResult(context->contextId, items, count < 0 ? -1 : count);
}

void CPlayBackMdl::OnQueryResult(int contextId, const RECORD_FILE_INFO* items, int count)
{
    MODULE_MSG request;
    if (TakeContext(contextId, &request) != 0)
        return;  // nobody waits for it any more
    // Only a negative count is a failure. A count of 0 is a query that found nothing and is
    // answered with success.
    if (count < 0) {
        Reply(request, -1);
        return;
    }
    // Successive queries of one task add up; the last batch tells how many came now.
    CTaskParamManager::Instance()->AppendQueryResult(request.msg.Get(MsgPlayback::TaskId), items, count);
    // Sent after the append, so whoever receives the reply already finds the batch in the task
    // record.
    Reply(request, 0);
}

// ---- 403 start ------------------------------------------------------------------------------

int CPlayBackMdl::HandleStart(const MODULE_MSG& msg)
{
    // Failure codes: -1 for an unknown task or kind or a stream that did not start, -7 for a
    // device missing from the store, -10 for a channel that already plays, -9 for a target file
    // that could not be opened.
    const int taskId = msg.msg.Get(MsgPlayback::TaskId);
    const int kind = msg.msg.Get(MsgPlayback::PlaybackKind);
    const bool byTimeInFile = msg.msg.Get(MsgPlayback::ByTimeOrSeek) != 0;
    const QString target = QString::fromUtf8(msg.msg.Text().data(), static_cast<qsizetype>(msg.msg.Text().size()));
    CTaskParamManager* tasks = CTaskParamManager::Instance();
    CDataManager* store = CDataManager::Instance();

    if (IsFileTask(kind)) {
        const auto task = tasks->GetFilePlayTask(taskId);
        if (!task)
            return -1;
        if (!store->GetDevice(task->deviceId))
            return -7;
        CPlaybackSession* session = SessionOrCreate(task->deviceId, task->channel);
        // A session can exist without a stream, for instance after an earlier start failed, and is
        // then used again. A handle other than 0 means the channel is busy, and the running
        // playback is left alone.
        if (session->Handle() != 0)
            return -10;
        if (kind == DOWNLOAD_BY_FILE) {
            // Both download settings are made before the stream starts, so the target file is open
            // when the first data arrives.
            session->SetOpenAfterStop(task->openPictureOnStop != 0);
            if (session->OpenTargetFile(target, task->noTargetFile != 0) != 0)
                return -9;
        }
        // The result is a handle, so 0 means failure here, whereas OpenTargetFile reports success
        // with 0.
        if (session->StartByFile(kind == DOWNLOAD_BY_FILE, *task, byTimeInFile, 0) == 0)
            return -1;
    } else if (kind == PLAYBACK_BY_TIME || kind == DOWNLOAD_BY_TIME) {
        const auto task = tasks->GetTimePlayTask(taskId);
        if (!task)
            return -1;
        if (!store->GetDevice(task->deviceId))
            return -7;
        CPlaybackSession* session = SessionOrCreate(task->deviceId, task->channel);
        if (session->Handle() != 0)
            return -10;
        // The target is opened only for a download; playback by time skips the call and goes
        // straight to the start.
        if (kind == DOWNLOAD_BY_TIME && session->OpenTargetFile(target, false) != 0)
            return -9;
        if (session->StartByTime(kind == DOWNLOAD_BY_TIME, *task, 0) == 0)
            return -1;
    } else {
        return -1;
    }
    Reply(msg, 0);
    return 0;
}

// ---- 404 stop, 405 pause, 406 restart, 407 speed --------------------------------------------

int CPlayBackMdl::HandleStop(const MODULE_MSG& msg)
{
    CPlaybackSession* session = SessionOfTask(msg.msg.Get(MsgPlayback::TaskId), msg.msg.Get(MsgPlayback::PlaybackKind));
    if (!session)
        return -1;
    // Removal destroys the session and so ends its stream and thread. The reply follows only then,
    // so the channel is free for a new start once the requester hears of it.
    RemoveSession(session);
    Reply(msg, 0);
    return 0;
}

int CPlayBackMdl::HandlePause(const MODULE_MSG& msg)
{
    CPlaybackSession* session = SessionOfTask(msg.msg.Get(MsgPlayback::TaskId), msg.msg.Get(MsgPlayback::PlaybackKind));
    if (!session)
        return -1;
    // A session that declines to pause gives 1, which keeps it apart from -1 for a task without a
    // session.
    if (!session->Pause())
        return 1;
    Reply(msg, 0);
    return 0;
}

int CPlayBackMdl::HandleRestart(const MODULE_MSG& msg)
{
    const int taskId = msg.msg.Get(MsgPlayback::TaskId);
    const int kind = msg.msg.Get(MsgPlayback::PlaybackKind);
    const int flag = msg.msg.Get(MsgPlayback::ByTimeOrSeek);
    const int position = msg.msg.Get(MsgPlayback::PositionPerMille);
    CTaskParamManager* tasks = CTaskParamManager::Instance();
    // The session is resolved through the task id first, so a restart cannot move a playback that
    // another task started on the same channel. A missing session, a missing task and a refused
    // restart all end in -1.
    CPlaybackSession* session = SessionOfTask(taskId, kind);
    bool restarted = false;
    if (IsFileTask(kind)) {
        const auto task = tasks->GetFilePlayTask(taskId);
        restarted = session && task && session->RestartByFile(position, *task, flag);
    } else {
        const auto task = tasks->GetTimePlayTask(taskId);
        restarted = session && task && session->RestartByTime(position, *task, flag);
    }
    if (!restarted)
        return -1;
    Reply(msg, 0);
    return 0;
}

int CPlayBackMdl::HandleSpeed(const MODULE_MSG& msg)
{
    // Reduces the kind to the two playback kinds: whatever is not playback by file is looked up as
    // a time task.
    const int kind = msg.msg.Get(MsgPlayback::PlaybackKind) == PLAYBACK_BY_FILE ? PLAYBACK_BY_FILE : PLAYBACK_BY_TIME;
    CPlaybackSession* session = SessionOfTask(msg.msg.Get(MsgPlayback::TaskId), kind);
    if (!session || !session->Speed(msg.msg.Get(MsgPlayback::SpeedDirection)))
        return -1;
    Reply(msg, 0);
    return 0;
}

// ---- 408 SVAC display -----------------------------------------------------------------------

int CPlayBackMdl::HandleSvac(const MODULE_MSG& msg)
{
    // Only playback by record file shows SVAC streams; any other kind has nothing to apply.
    if (msg.msg.Get(MsgPlayback::PlaybackKind) != PLAYBACK_BY_FILE)
        return -1;
    const int taskId = msg.msg.Get(MsgPlayback::TaskId);
    // Both lookups are needed: the task record supplies the window, and the session is what the
    // display settings are applied to.
    const auto task = CTaskParamManager::Instance()->GetFilePlayTask(taskId);
    CPlaybackSession* session = SessionOfTask(taskId, PLAYBACK_BY_FILE);
    if (!task || !session)
        return -7;
    const int result = session->ApplySvac(task->window, msg.msg.Get(MsgPlayback::WindowId),
                                          msg.msg.Get(MsgPlayback::PartnerWindowId));
    if (result != 0)
        return result;
    Reply(msg, 0);
    return 0;
}

// ---- NOTICE_PLAYBACK_EVENT -------------------------------------------------------------------------------

int CPlayBackMdl::OnPlaybackEvent(int event, CPlaybackSession* session, int value)
{
    // Called on the sessions' adapter and position threads. It takes no lock, only reads the
    // session and posts a message, so it cannot block against a thread that is stopping the
    // session.
    if (!session)
        return -1;
    MODULE_MSG m = MODULE_MSG::Make(NOTICE_PLAYBACK_EVENT, MSG_KIND_NOTICE, MODULE_PLAYBACK, MODULE_UI);
    m.msg.Set(MsgPlaybackEvent::Event, event);
    m.msg.Set(MsgPlaybackEvent::PlaybackKind, session->Kind());
    m.msg.Set(MsgPlaybackEvent::TaskId, session->TaskId());
    m.msg.Set(MsgPlaybackEvent::Value, value);
    return SendMessage(m);
}
