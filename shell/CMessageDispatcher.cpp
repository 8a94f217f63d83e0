/*
 * Sorts the messages taken by the main window's pump to handlers, by message type. A reply is
 * first matched with its stored request in the hub, and the handler gets both; a notice goes to
 * its handler alone. Requests noted with NoteRequest have a deadline, and ExpireRequests answers
 * the overdue ones with a made-up reply on the same route. Handlers and deadlines are guarded by
 * separate mutexes, and neither is held while a handler runs. Handlers run on the thread that
 * calls Dispatch or ExpireRequests.
 */
#include "shell/CMessageDispatcher.h"

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/util/CClock.h"

CMessageDispatcher::CMessageDispatcher(CRuntimeState* hub) : m_hub(hub) {}

// Types listed by name are decided first; the ranges after the switch catch only what it left
// over. A type in neither is dropped, though Dispatch has by then removed its request.
CMessageDispatcher::Route CMessageDispatcher::RouteOfReply(int32_t type)
{
    switch (type) {
    case CMD_LIVE_CLOSE_WINDOW:
    case CMD_LIVE_CLOSE_CHANNEL:
    case CMD_LIVE_CLOSE_DEVICE:
    case CMD_LIVE_START_RECORD:
    case CMD_LIVE_STOP_RECORD:
    case CMD_LIVE_SVAC_PARAM:
    case CMD_LOGIN_DEVICE:
    case CMD_SVAC_CHECK:
    case CMD_TALK_START:
    case CMD_TALK_STOP:
        return Route::LiveReply;
    case CMD_CFG_GET:
    case CMD_CFG_SET:  // a written page is answered to the host that wrote it
        return Route::RemoteConfigReply;
    case CMD_SYNC_TIME:  // its outcome is told in the log and, when asked for, a tip
        return Route::ConfigureReply;
    case CMD_PB_QUERY:
    case CMD_PB_START:
    case CMD_PB_STOP:
    case CMD_PB_PAUSE:
    case CMD_PB_SEEK:
    case CMD_PB_SPEED:  // the speed shown follows the device's answer
    case CMD_PB_SVAC_PARAM:
        return Route::PlaybackReply;
    default:
        break;
    }
    if (type >= CMD_PTZ_GET_PRESETS && type <= CMD_PTZ_OTHER)
        return Route::PtzReply;
    if (type >= CMD_REFRESH_CHANNEL_NAMES && type <= CMD_DEC_SET_DIVISION)
        return Route::ConfigureReply;
    return Route::Dropped;
}

CMessageDispatcher::Route CMessageDispatcher::RouteOfNotice(const PROCESS_MSG& notice)
{
    switch (notice.type) {
    // These notice types are given by number only; all seven share the live handler.
    case 1:
    case 3:
    case 4:
    case 6:
    case 10:
    case 11:
    case 14:
        return Route::LiveNotice;
    case NOTICE_ALARM:
        return Route::AlarmNotice;
    case NOTICE_LOG_LINE:
        // Any line kind other than the operation line counts as an alarm line.
        return notice.Get(MsgLogLine::LineKind) == MsgLogLine::kOperationLine ? Route::OperateLog : Route::AlarmLog;
    case NOTICE_PLAYBACK_EVENT:
        return Route::PlaybackNotice;
    case NOTICE_DEVICE_CHANGED:
        return Route::DeviceChanged;
    case NOTICE_SEARCH_RESULT:
        return Route::SearchResult;
    case NOTICE_VOLUME:
        return Route::Volume;
    case NOTICE_DECODE_PASSWORD:
        return Route::DecodePassword;
    case NOTICE_COLOR:
        return Route::ColorNotice;
    default:
        return Route::Dropped;
    }
}

// Replaces the whole set, including handlers set one by one before, so call it ahead of
// SetReplyTarget and SetNoticeTarget.
void CMessageDispatcher::SetTargets(Targets targets)
{
    std::lock_guard lock(m_targetMutex);
    m_targets = std::move(targets);
}

// An empty handler switches the route off; a route that is not a reply route is ignored without a
// word.
void CMessageDispatcher::SetReplyTarget(Route route, ReplyHandler handler)
{
    std::lock_guard lock(m_targetMutex);
    switch (route) {
    case Route::LiveReply: m_targets.liveReply = std::move(handler); break;
    case Route::PtzReply: m_targets.ptzReply = std::move(handler); break;
    case Route::RemoteConfigReply: m_targets.remoteConfigReply = std::move(handler); break;
    case Route::ConfigureReply: m_targets.configureReply = std::move(handler); break;
    case Route::PlaybackReply: m_targets.playbackReply = std::move(handler); break;
    default: break;
    }
}

void CMessageDispatcher::SetNoticeTarget(Route route, NoticeHandler handler)
{
    std::lock_guard lock(m_targetMutex);
    switch (route) {
    case Route::LiveNotice: m_targets.liveNotice = std::move(handler); break;
    case Route::AlarmNotice: m_targets.alarmNotice = std::move(handler); break;
    case Route::AlarmLog: m_targets.alarmLog = std::move(handler); break;
    case Route::OperateLog: m_targets.operateLog = std::move(handler); break;
    case Route::PlaybackNotice: m_targets.playbackNotice = std::move(handler); break;
    case Route::DeviceChanged: m_targets.deviceChanged = std::move(handler); break;
    case Route::SearchResult: m_targets.searchResult = std::move(handler); break;
    case Route::Volume: m_targets.volume = std::move(handler); break;
    case Route::DecodePassword: m_targets.decodePassword = std::move(handler); break;
    case Route::ColorNotice: m_targets.colorNotice = std::move(handler); break;
    default: break;
    }
}

// Returns a copy, so the handler runs after the lock is released and may itself change targets. In
// turn, a handler just replaced can still be running or run once more.
CMessageDispatcher::ReplyHandler CMessageDispatcher::ReplyHook(Route route) const
{
    std::lock_guard lock(m_targetMutex);
    switch (route) {
    case Route::LiveReply: return m_targets.liveReply;
    case Route::PtzReply: return m_targets.ptzReply;
    case Route::RemoteConfigReply: return m_targets.remoteConfigReply;
    case Route::ConfigureReply: return m_targets.configureReply;
    case Route::PlaybackReply: return m_targets.playbackReply;
    default: return {};
    }
}

CMessageDispatcher::NoticeHandler CMessageDispatcher::NoticeHook(Route route) const
{
    std::lock_guard lock(m_targetMutex);
    switch (route) {
    case Route::LiveNotice: return m_targets.liveNotice;
    case Route::AlarmNotice: return m_targets.alarmNotice;
    case Route::AlarmLog: return m_targets.alarmLog;
    case Route::OperateLog: return m_targets.operateLog;
    case Route::PlaybackNotice: return m_targets.playbackNotice;
    case Route::DeviceChanged: return m_targets.deviceChanged;
    case Route::SearchResult: return m_targets.searchResult;
    case Route::Volume: return m_targets.volume;
    case Route::DecodePassword: return m_targets.decodePassword;
    case Route::ColorNotice: return m_targets.colorNotice;
    default: return {};
    }
}

// SendCommand calls this after storing the request and before posting it, so the deadline exists
// before an answer can come. Noting the same id again restarts its time.
void CMessageDispatcher::NoteRequest(int32_t id)
{
    std::lock_guard lock(m_timeMutex);
    m_deadlines[id] = CClock::Current().SteadyMs() + kRequestTimeoutMs;
}

size_t CMessageDispatcher::TimedRequestCount() const
{
    std::lock_guard lock(m_timeMutex);
    return m_deadlines.size();
}

int CMessageDispatcher::Dispatch(const PROCESS_MSG& msg)
{
    if (msg.kind == MSG_KIND_REPLY) {
        PROCESS_MSG request{};
        // Taking the request removes it from the hub, so of a reply and an expiry racing for the
        // same id only one reaches the handler.
        if (m_hub->TakeRequest(msg.id, &request) != 0)
            return 0;  // a second reply, or one to a request that expired
        {
            std::lock_guard lock(m_timeMutex);
            // A refused command has a stored request but no deadline; erasing an absent id does
            // nothing.
            m_deadlines.erase(msg.id);
        }
        RouteReply(request, msg);
    } else if (msg.kind == MSG_KIND_NOTICE) {
        const Route route = RouteOfNotice(msg);
        if (route == Route::Dropped)
            return 0;
        if (NoticeHandler hook = NoticeHook(route))
            hook(msg);
    }
    return 0;
}

// The route follows the reply's type, not the request's. A route without a handler drops the reply
// quietly.
void CMessageDispatcher::RouteReply(const PROCESS_MSG& request, const PROCESS_MSG& reply)
{
    const Route route = RouteOfReply(reply.type);
    if (route == Route::Dropped)
        return;
    if (ReplyHandler hook = ReplyHook(route))
        hook(request, reply);
}

// Called by the pump when no message waits, so a steady flow of messages delays expiry.
int CMessageDispatcher::ExpireRequests()
{
    const int64_t now = CClock::Current().SteadyMs();
    std::vector<int32_t> due;
    {
        std::lock_guard lock(m_timeMutex);
        // Scans at most once a second: after a scan at 5000 ms, a request due at 5200 is found by
        // the first call at 6000 or later.
        if (now < m_nextExpiryCheck)
            return 0;
        m_nextExpiryCheck = now + 1000;
        for (auto it = m_deadlines.begin(); it != m_deadlines.end();) {
            if (it->second <= now) {
                due.push_back(it->first);
                // erase returns the next element; the erased iterator must not be advanced.
                it = m_deadlines.erase(it);
            } else {
                ++it;
            }
        }
    }
    int answered = 0;
    // Answered after the lock is released, because a handler may send a new command and so enter
    // NoteRequest, which takes the same mutex.
    for (int32_t id : due) {
        PROCESS_MSG request{};
        if (m_hub->TakeRequest(id, &request) != 0)
            continue;  // its reply came meanwhile
        // Copying the request keeps its id and type, so the reply takes the route a real one
        // would.
        PROCESS_MSG reply = request;
        reply.kind = MSG_KIND_REPLY;
        reply.result = kExpiredResult;
        RouteReply(request, reply);
        ++answered;
    }
    // Counts the requests expired here, even those whose route has no handler.
    return answered;
}
