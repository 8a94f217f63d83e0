/*
 * Holds the process-wide state that threads exchange: the message queue, pending requests, window
 * records, alarm linkage events, the pool of alarm lines and the tour name. Messages, requests and
 * events are copied in under a number and leave when taken, so each can be taken once. Each group
 * has its own mutex, and window records lock themselves. Numbers come from atomic counters, which
 * need no lock.
 */
#include "core/hub/CRuntimeState.h"

#include <chrono>

namespace {
CRuntimeState* g_instance = nullptr;
}

// Creation takes no lock, so the first call has to finish before other threads use the instance. A
// call after Release builds a new, empty one.
CRuntimeState* CRuntimeState::Instance()
{
    if (!g_instance)
        g_instance = new CRuntimeState;  // owned through Release()
    return g_instance;
}

void CRuntimeState::Release()
{
    delete g_instance;
    g_instance = nullptr;
}

// The records lie in one array as live, alarm, then playback windows. Indexes restart at 0 in each
// group, so GetIndex alone does not tell which group a record belongs to.
CRuntimeState::CRuntimeState()
{
    for (int i = 0; i < kLiveWindows; ++i)
        m_windows[i] = std::make_unique<CPlayWndInfo>(i);
    for (int i = 0; i < kAlarmWindows; ++i)
        m_windows[kLiveWindows + i] = std::make_unique<CPlayWndInfo>(i);
    for (int i = 0; i < kPlaybackWindows; ++i)
        m_windows[kLiveWindows + kAlarmWindows + i] = std::make_unique<CPlayWndInfo>(i);
}

CRuntimeState::~CRuntimeState()
{
    // The main window releases the router first; a router still here (a test, an early exit)
    // is stopped before the window records it may touch go away.
    if (m_logic && m_logicDeleter)
        m_logicDeleter(m_logic);
    m_logic = nullptr;
}

int CRuntimeState::PushMessage(const PROCESS_MSG& msg)
{
    const int key = m_queueCounter.Increment();
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.emplace(key, msg);
    }
    // All waiters wake for one message, so a waiter told that the queue is not empty may still get
    // -1 from TakeFirstMessage.
    m_queueCv.notify_all();
    return key;
}

bool CRuntimeState::WaitForMessage(int ms)
{
    std::unique_lock lock(m_queueMutex);
    // Remembering the count lets a wake-up end the wait with an empty queue: if it was 4 and
    // WakeMessageWaiters makes it 5, the call returns false early. A wake-up before this point is
    // not seen.
    const uint64_t wakeups = m_wakeups;
    m_queueCv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !m_queue.empty() || m_wakeups != wakeups; });
    return !m_queue.empty();
}

void CRuntimeState::WakeMessageWaiters()
{
    {
        // Changing the count under the queue mutex keeps a waiter from missing it between testing
        // its condition and going to sleep.
        std::lock_guard lock(m_queueMutex);
        ++m_wakeups;
    }
    m_queueCv.notify_all();
}

int CRuntimeState::TakeFirstMessage(PROCESS_MSG* out)
{
    std::lock_guard lock(m_queueMutex);
    // A null out leaves the message queued.
    if (m_queue.empty() || !out)
        return -1;
    auto it = m_queue.begin();
    *out = it->second;
    m_queue.erase(it);
    return 0;
}

size_t CRuntimeState::PendingMessageCount() const
{
    std::lock_guard lock(m_queueMutex);
    return m_queue.size();
}

void CRuntimeState::PushRequest(PROCESS_MSG* msg)
{
    if (!msg)
        return;
    // The id is set before the copy is stored, so the caller and the stored request carry the same
    // one for TakeRequest.
    msg->id = m_requestCounter.Increment();
    std::lock_guard lock(m_requestMutex);
    m_requests[msg->id] = *msg;
}

int CRuntimeState::TakeRequest(int id, PROCESS_MSG* out)
{
    std::lock_guard lock(m_requestMutex);
    auto it = m_requests.find(id);
    if (it == m_requests.end() || !out)
        return -1;
    *out = it->second;
    m_requests.erase(it);
    return 0;
}

// Draws from the same counter as PushRequest, so the two never share a number while it has not
// wrapped. Nothing is stored, and TakeRequest finds nothing for such an id.
int CRuntimeState::NewRequestId() { return m_requestCounter.Increment(); }

size_t CRuntimeState::PendingRequestCount() const
{
    std::lock_guard lock(m_requestMutex);
    return m_requests.size();
}

CPlayWndInfo* CRuntimeState::Record(int first, int count, int n)
{
    // Checks against the group's own size; otherwise a too large alarm number would reach a
    // playback record.
    if (n < 0 || n >= count)
        return nullptr;
    return m_windows[first + n].get();
}

CPlayWndInfo* CRuntimeState::GetLiveWnd(int n) { return Record(0, kLiveWindows, n); }
CPlayWndInfo* CRuntimeState::GetAlarmWnd(int n) { return Record(kLiveWindows, kAlarmWindows, n); }
CPlayWndInfo* CRuntimeState::GetPlaybackWnd(int n)
{
    return Record(kLiveWindows + kAlarmWindows, kPlaybackWindows, n);
}

void CRuntimeState::SetLiveWndHandle(QWidget* handle, int n)
{
    if (CPlayWndInfo* w = GetLiveWnd(n))
        w->SetWndHandle(handle);
}

void CRuntimeState::SetAlarmWndHandle(QWidget* handle, int n)
{
    if (CPlayWndInfo* w = GetAlarmWnd(n))
        w->SetWndHandle(handle);
}

void CRuntimeState::SetPlaybackWndHandle(QWidget* handle, int n)
{
    if (CPlayWndInfo* w = GetPlaybackWnd(n))
        w->SetWndHandle(handle);
}

CPlayWndInfo* CRuntimeState::FindLiveWnd(int deviceId, int channel)
{
    for (int i = 0; i < kLiveWindows; ++i) {
        CPlayWndInfo* w = m_windows[i].get();
        // One copy gives state, device and channel from the same moment; separate getters could
        // mix two. The window may still change after the search returns it.
        const PLAY_WND_STATE s = w->Get();
        if (s.state == WND_STATE_LIVE && s.deviceId == deviceId && s.channel == channel)
            return w;
    }
    return nullptr;
}

CPlayWndInfo* CRuntimeState::FindPlaybackWnd(int deviceId, int channel)
{
    for (int i = 0; i < kPlaybackWindows; ++i) {
        CPlayWndInfo* w = GetPlaybackWnd(i);
        const PLAY_WND_STATE s = w->Get();
        // Any state other than idle and live counts as playback here.
        if (s.state != WND_STATE_IDLE && s.state != WND_STATE_LIVE && s.deviceId == deviceId
            && s.channel == channel)
            return w;
    }
    return nullptr;
}

// Stores a copy that shares the policy with the caller's event. The returned id, also written to
// the event, is what TakeAlarmLinkEvent needs.
int CRuntimeState::PushAlarmLinkEvent(ALARM_LINK_EVENT* event)
{
    if (!event)
        return -1;
    event->id = m_eventCounter.Increment();
    std::lock_guard lock(m_eventMutex);
    m_events[event->id] = *event;
    return event->id;
}

int CRuntimeState::TakeAlarmLinkEvent(int id, ALARM_LINK_EVENT* out)
{
    std::lock_guard lock(m_eventMutex);
    auto it = m_events.find(id);
    if (it == m_events.end() || !out)
        return -1;
    *out = std::move(it->second);
    m_events.erase(it);
    return 0;
}

// Reuses the record released longest ago before allocating a new one, and registers it under its
// new id.
ALARM_INFO* CRuntimeState::NewAlarmInfo()
{
    std::lock_guard lock(m_poolMutex);
    ALARM_INFO* info = nullptr;
    if (!m_poolReleased.empty()) {
        info = m_poolReleased.front();
        m_poolReleased.pop_front();
        // A reused record takes a fresh id: a row or notice still holding the old id must
        // not reach the new alarm.
        info->id = static_cast<uint32_t>(m_poolCounter.Increment());
    } else {
        auto fresh = std::make_unique<ALARM_INFO>();
        fresh->id = static_cast<uint32_t>(m_poolCounter.Increment());
        info = fresh.get();
        // The storage owns the records through pointers, so its growth does not move them and
        // addresses already given out stay valid.
        m_poolStorage.push_back(std::move(fresh));
    }
    m_poolById[info->id] = info;
    return info;
}

// The lock covers only the lookup, not later use of the record through the returned pointer.
ALARM_INFO* CRuntimeState::GetAlarmInfo(uint32_t id)
{
    std::lock_guard lock(m_poolMutex);
    auto it = m_poolById.find(id);
    return it == m_poolById.end() ? nullptr : it->second;
}

void CRuntimeState::ReleaseAlarmInfo(uint32_t id)
{
    std::lock_guard lock(m_poolMutex);
    auto it = m_poolById.find(id);
    // A second release of the same id ends here, which keeps a record from entering the free list
    // twice and serving two alarms.
    if (it == m_poolById.end())
        return;
    it->second->released = 1;
    m_poolReleased.push_back(it->second);
    m_poolById.erase(it);
}

QString CRuntimeState::GetTourName() const
{
    std::lock_guard lock(m_tourNameMutex);
    return m_tourName;
}

void CRuntimeState::SetTourName(const QString& name)
{
    std::lock_guard lock(m_tourNameMutex);
    m_tourName = name;
}
