/*
 * Sends commands to the router and brings its replies and notices back through the hub's queue to
 * the waiting test. PumpOnce takes one message, and DispatchMessage records it, runs the handler
 * and wakes the waiters. With a pump thread the waits sleep on the condition variable; without one
 * they pump on the calling thread. m_mutex guards records and handlers and is released before a
 * handler runs.
 */
#include "CTestShell.h"

#include <chrono>

CTestShell::CTestShell() : CTestShell(Options{}) {}

CTestShell::CTestShell(Options options) : m_pumpThread(options.startPump)
{
    CRuntimeState::Release();  // start from a fresh hub
    m_hub = CRuntimeState::Instance();
    m_hub->AdoptLogic(std::make_unique<CLogicMdl>(options.modules));
    m_router = m_hub->GetLogic();
    m_router->SetUiCallback(&CTestShell::OnLogicMessage, this);
    if (m_pumpThread) {
        m_pump = std::make_unique<CMyThread>();
        m_pump->SetCallback(&CTestShell::MessageLoop, this);
        m_pump->start();
    }
}

CTestShell::~CTestShell()
{
    // The main window's order: engine first, then the pump, then the hub.
    m_hub->ReleaseLogic();
    // The loop uses the hub up to its last round, so it must have ended before the hub is
    // released.
    StopMessageLoop();
    CRuntimeState::Release();
}

int CTestShell::SendCommand(PROCESS_MSG& msg)
{
    // The request must be kept before it is posted: the reply may come back on another thread at
    // once, and DispatchMessage drops a reply whose request it cannot find.
    if (msg.kind == MSG_KIND_REQUEST)
        m_hub->PushRequest(&msg);
    m_router->PostUiMessage(msg);
    return 0;
}

int CTestShell::OnLogicMessage(const MODULE_MSG* msg, void* user)
{
    auto* shell = static_cast<CTestShell*>(user);
    if (shell && msg)
        shell->m_hub->PushMessage(msg->msg);
    return 0;
}

int CTestShell::MessageLoop(void* user)
{
    auto* shell = static_cast<CTestShell*>(user);
    // The flag is read between messages, so a running handler finishes first; messages still
    // queued after that are not dispatched.
    while (!shell->m_stop.load()) {
        if (!shell->PumpOnce())
            shell->m_hub->WaitForMessage(10);
    }
    return 0;
}

bool CTestShell::PumpOnce()
{
    PROCESS_MSG msg;
    // Set before the message is taken. Otherwise Settle could find the queue empty and the pump
    // idle while a message is in its hands.
    m_pumping.store(true);
    if (m_hub->TakeFirstMessage(&msg) != 0) {
        m_pumping.store(false);
        return false;
    }
    DispatchMessage(msg);
    m_pumping.store(false);
    return true;
}

int CTestShell::DispatchMessage(const PROCESS_MSG& msg)
{
    if (msg.kind == MSG_KIND_REPLY) {
        PROCESS_MSG request;
        // A dropped reply is not recorded and reaches no handler, but it still counts as
        // dispatched below.
        if (m_hub->TakeRequest(msg.id, &request) != 0) {
            m_droppedReplies++;
        } else {
            // A copy is called after the lock is gone, so the handler may itself send commands,
            // read the records or install another handler.
            std::function<void(const PROCESS_MSG&, const PROCESS_MSG&)> handler;
            {
                std::lock_guard lock(m_mutex);
                m_replies.push_back(Reply{msg, request});
                handler = m_replyHandler;
            }
            if (handler)
                handler(msg, request);
        }
    } else if (msg.kind == MSG_KIND_NOTICE) {
        std::function<void(const PROCESS_MSG&)> handler;
        {
            std::lock_guard lock(m_mutex);
            m_notices.push_back(msg);
            handler = m_noticeHandler;
        }
        if (handler)
            handler(msg);
    }
    {
        std::lock_guard lock(m_mutex);
        m_dispatched++;
    }
    // Comes after the handler has returned. A wait that begins while the handler runs can still
    // find the message, since it is recorded first.
    m_cv.notify_all();
    return 0;
}

void CTestShell::StopMessageLoop()
{
    // Without a pump thread, or after an earlier stop, there is nothing to do; a test may
    // therefore stop the loop before the destructor does.
    if (!m_pump)
        return;
    // Set before the wake-up, so that the woken thread sees it.
    m_stop.store(true);
    m_hub->WakeMessageWaiters();
    m_pump->wait();
    m_pump.reset();
}

void CTestShell::SetReplyHandler(std::function<void(const PROCESS_MSG&, const PROCESS_MSG&)> handler)
{
    std::lock_guard lock(m_mutex);
    m_replyHandler = std::move(handler);
}

void CTestShell::SetNoticeHandler(std::function<void(const PROCESS_MSG&)> handler)
{
    std::lock_guard lock(m_mutex);
    m_noticeHandler = std::move(handler);
}

// The predicate runs with m_mutex held and must not lock it again, for example through Replies().
// It is tested before the deadline counts, so even a timeout of 0 finds what is already recorded.
template <class Pred>
bool CTestShell::WaitUntil(int timeoutMs, Pred pred)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (m_pumpThread) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_until(lock, deadline, [&] { return pred(); });
    }
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (pred())
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (!PumpOnce())
            m_hub->WaitForMessage(10);
    }
}

std::optional<CTestShell::Reply> CTestShell::WaitForReply(int id, int timeoutMs)
{
    std::optional<Reply> found;
    // Finding and removing happen under one lock, so two waits cannot take the same reply. On a
    // timeout the result stays empty.
    WaitUntil(timeoutMs, [&] {
        for (auto it = m_replies.begin(); it != m_replies.end(); ++it) {
            if (it->reply.id == id) {
                found = *it;
                m_replies.erase(it);
                return true;
            }
        }
        return false;
    });
    return found;
}

std::optional<PROCESS_MSG> CTestShell::WaitForNotice(int type, int timeoutMs)
{
    std::optional<PROCESS_MSG> found;
    WaitUntil(timeoutMs, [&] {
        for (auto it = m_notices.begin(); it != m_notices.end(); ++it) {
            if (it->type == type) {
                found = *it;
                m_notices.erase(it);
                return true;
            }
        }
        return false;
    });
    return found;
}

bool CTestShell::Settle(int timeoutMs)
{
    auto idle = [this] {
        // The queues before the pump: a message it took after the count is still in its hands.
        if (m_hub->PendingMessageCount() != 0 || m_router->QueuedCount() != 0 || m_pumping.load())
            return false;
        for (int id : {MODULE_REALPLAY, MODULE_LOGIN, MODULE_CONFIGURE, MODULE_TALK, MODULE_PLAYBACK}) {
            if (m_router->Module(id)->QueuedCount() != 0)
                return false;
        }
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Seen idle twice in a row with a pass of every thread between: nothing is in flight.
    int idleRounds = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // No other thread empties the hub's queue here, so it is drained before each check.
        if (!m_pumpThread)
            while (PumpOnce()) {}
        if (idle()) {
            // A busy check starts the count again: idle, idle, busy, idle, idle, idle succeeds at
            // the sixth.
            if (++idleRounds >= 3)
                return true;
        } else {
            idleRounds = 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::vector<CTestShell::Reply> CTestShell::Replies() const
{
    // Copies under the lock and removes nothing, so a later wait can still take these replies.
    std::lock_guard lock(m_mutex);
    return {m_replies.begin(), m_replies.end()};
}

std::vector<PROCESS_MSG> CTestShell::Notices() const
{
    std::lock_guard lock(m_mutex);
    return {m_notices.begin(), m_notices.end()};
}
