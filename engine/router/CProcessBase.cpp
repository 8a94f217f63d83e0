/*
 * Runs a module as a thread that takes messages from its queue and passes each to a handler by its
 * kind, or to OnRoute in the router. Requests it sends are kept by sequence number until the
 * matching reply takes them out; parked commands are kept the same way under ids from a second
 * counter. A post wakes the sleeping thread through a condition variable. Stopping lets the
 * current handler finish and leaves the rest in the queue.
 */
#include "engine/router/CProcessBase.h"

#include <chrono>

namespace {
// An idle thread looks at its queue at least this often; a post wakes it at once.
constexpr auto kIdleWait = std::chrono::milliseconds(10);
}

CProcessBase::CProcessBase(CProcessBase* router, bool isRouter)
    : m_router(isRouter ? this : router), m_isRouter(isRouter)
{
}

CProcessBase::~CProcessBase()
{
    // The derived part is already gone here and its overrides are out of reach, so a module whose
    // handlers use its own members has to be stopped before its destruction gets this far.
    if (isRunning())
        Stop(-1);
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.clear();
    }
    {
        std::lock_guard lock(m_requestMutex);
        m_requests.clear();
    }
    std::lock_guard lock(m_contextMutex);
    m_contexts.clear();
}

void CProcessBase::Start(int priority)
{
    // Cleared before the thread starts, because run tests it first; a stopped module can thus be
    // started again.
    m_stop.store(false);
    start(static_cast<QThread::Priority>(priority));
}

bool CProcessBase::Stop(int ms)
{
    {
        // Set under the queue mutex so that the wake-up cannot fall between the waiter's test of
        // the flag and its sleep.
        std::lock_guard lock(m_queueMutex);
        m_stop.store(true);
    }
    m_queueCv.notify_all();
    return ms < 0 ? wait() : wait(static_cast<unsigned long>(ms));
}

int CProcessBase::PostMessage(const MODULE_MSG& msg)
{
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(msg);
    }
    m_queueCv.notify_one();
    return 0;
}

int CProcessBase::SendMessage(MODULE_MSG& msg, CProcessBase* target)
{
    if (!target)
        target = m_router;
    if (!target)
        return -1;
    if (msg.msg.kind == MSG_KIND_REQUEST) {
        // The id comes first because SaveRequest files the copy under it. Saving comes before
        // posting because the target may answer before PostMessage has returned.
        msg.msg.id = m_requestCounter.Increment();
        SaveRequest(msg);
    }
    return target->PostMessage(msg);
}

void CProcessBase::MakeReply(const MODULE_MSG& request, MODULE_MSG* out, int result)
{
    if (!out)
        return;
    *out = request;
    out->msg.kind = MSG_KIND_REPLY;
    out->msg.result = result;
    out->source = request.destination;
    out->destination = request.source;
}

void CProcessBase::SaveRequest(const MODULE_MSG& msg)
{
    std::lock_guard lock(m_requestMutex);
    m_requests[msg.msg.id] = msg;
}

int CProcessBase::TakeRequest(int sequence, MODULE_MSG* out)
{
    std::lock_guard lock(m_requestMutex);
    auto it = m_requests.find(sequence);
    if (it == m_requests.end() || !out)
        return -1;
    *out = it->second;
    m_requests.erase(it);
    return 0;
}

int CProcessBase::SaveContext(const MODULE_MSG& msg)
{
    const int id = m_contextCounter.Increment();
    std::lock_guard lock(m_contextMutex);
    m_contexts[id] = msg;
    return id;
}

int CProcessBase::TakeContext(int contextId, MODULE_MSG* out)
{
    std::lock_guard lock(m_contextMutex);
    auto it = m_contexts.find(contextId);
    if (it == m_contexts.end() || !out)
        return -1;
    *out = it->second;
    m_contexts.erase(it);
    return 0;
}

int CProcessBase::ProcessMessage()
{
    MODULE_MSG msg;
    {
        std::lock_guard lock(m_queueMutex);
        if (m_queue.empty())
            return 1;
        msg = m_queue.front();
        m_queue.pop_front();
        // Counted under the same lock as the removal, so QueuedCount does not show 0 while a
        // message is between queue and handler.
        ++m_handling;
    }
    struct Handled {
        CProcessBase* self;
        // Runs on each way out of the function, after any automatic reply is posted, so the module
        // does not look idle too soon.
        ~Handled()
        {
            std::lock_guard lock(self->m_queueMutex);
            --self->m_handling;
        }
    } handled{this};
    if (m_isRouter) {
        OnRoute(msg);
        return 0;
    }
    switch (msg.msg.kind) {
    case MSG_KIND_REQUEST: {
        const int result = OnRequest(msg);
        if (result != 0 && m_router) {
            MODULE_MSG reply;
            MakeReply(msg, &reply, result);
            m_router->PostMessage(reply);
        }
        break;
    }
    case MSG_KIND_REPLY: {
        MODULE_MSG request;
        // Taken out before OnReply runs, so a second reply with the same id finds nothing.
        if (TakeRequest(msg.msg.id, &request) == 0)
            OnReply(msg, request);
        break;  // a reply to nothing we asked is dropped
    }
    case MSG_KIND_NOTICE:
        OnNotify(msg);
        break;
    default:
        break;
    }
    return 0;
}

void CProcessBase::run()
{
    while (!m_stop.load()) {
        if (ProcessMessage() == 1) {
            std::unique_lock lock(m_queueMutex);
            // The predicate also catches a post made since ProcessMessage found the queue empty.
            m_queueCv.wait_for(lock, kIdleWait, [this] { return m_stop.load() || !m_queue.empty(); });
        }
    }
}

int CProcessBase::OnRoute(const MODULE_MSG&) { return 0; }
int CProcessBase::OnRequest(const MODULE_MSG&) { return -1; }
int CProcessBase::OnNotify(const MODULE_MSG&) { return 0; }
int CProcessBase::OnReply(const MODULE_MSG&, const MODULE_MSG&) { return 0; }

size_t CProcessBase::QueuedCount() const
{
    std::lock_guard lock(m_queueMutex);
    return m_queue.size() + m_handling;
}

size_t CProcessBase::PendingRequestCount() const
{
    std::lock_guard lock(m_requestMutex);
    return m_requests.size();
}

size_t CProcessBase::ParkedCount() const
{
    std::lock_guard lock(m_contextMutex);
    return m_contexts.size();
}
