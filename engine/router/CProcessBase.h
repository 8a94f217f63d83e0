#pragma once

#include "core/hub/CAtomicCounter.h"
#include "engine/router/ModuleMsg.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

// Base of every engine thread: a first-in first-out queue worked off one message per pass,
// the module's own requests waiting for replies, and commands parked while another module
// works for them.
//
// A derived module implements OnRequest / OnNotify / OnReply:
// - OnRequest returns 0 when it replied itself (MakeReply + SendMessage) or will reply once a
//   parked command resumes, or a nonzero result (-1 for failure and for numbers it does not
//   handle) that the base class sends back as the reply's result. Every request therefore gets
//   exactly one reply.
// - Asking another module: park the command (SaveContext), put the returned id into the
//   request's context word (+568), set source to this module and SendMessage it; OnReply
//   later gets the reply with the kept request, whose context word gives the parked command
//   back (TakeContext).
//
// Threads: PostMessage may be called from any thread; the handlers run on the module's own
// thread. Each container has its own mutex, none is held while a handler runs, and no
// operation holds two of them.
class CProcessBase : public QThread {
    Q_OBJECT
public:
    // `router` is the router messages are sent through (the router's own is itself).
    CProcessBase(CProcessBase* router, bool isRouter);
    // Stops the thread if it still runs, then drops whatever is queued, pending or parked.
    ~CProcessBase() override;

    virtual void Start(int priority = QThread::InheritPriority);
    // Sets the stop flag and waits up to `ms` (-1: without limit) for the thread to end.
    virtual bool Stop(int ms = -1);

    // Appends a copy to this thread's queue and wakes it. Any thread. Returns 0.
    int PostMessage(const MODULE_MSG& msg);
    // Posts to `target` (null: this module's router). A request first gets a new sequence
    // number from this module in its id word and is kept until its reply arrives. The caller
    // fills source and destination. -1 when there is no router to send through.
    int SendMessage(MODULE_MSG& msg, CProcessBase* target = nullptr);
    // The reply to `request`: the same record with kind 1, the result, and source and
    // destination swapped; id and context word are the request's.
    static void MakeReply(const MODULE_MSG& request, MODULE_MSG* out, int result);

    int TakeRequest(int sequence, MODULE_MSG* out);
    int SaveContext(const MODULE_MSG& msg);
    int TakeContext(int contextId, MODULE_MSG* out);

    // One pass of the loop: 1 when the queue was empty, otherwise 0.
    int ProcessMessage();

    CProcessBase* Router() const { return m_router; }
    // Messages waiting and the one being handled: 0 only when the module has nothing in hand.
    // A module that hands work on to threads of its own counts that work too.
    virtual size_t QueuedCount() const;
    size_t PendingRequestCount() const;
    size_t ParkedCount() const;

protected:
    void run() override;

    virtual int OnRoute(const MODULE_MSG& msg);
    // Base: -1, so a request nobody handles is still answered.
    virtual int OnRequest(const MODULE_MSG& msg);
    virtual int OnNotify(const MODULE_MSG& msg);
    virtual int OnReply(const MODULE_MSG& reply, const MODULE_MSG& request);

    void SaveRequest(const MODULE_MSG& msg);
    bool StopRequested() const { return m_stop.load(); }

private:
    std::atomic<bool> m_stop{false};
    CProcessBase* const m_router;
    const bool m_isRouter;

    mutable std::mutex m_queueMutex;
    std::condition_variable m_queueCv;
    std::deque<MODULE_MSG> m_queue;
    size_t m_handling = 0;  // under m_queueMutex

    mutable std::mutex m_requestMutex;
    std::map<int, MODULE_MSG> m_requests;
    CAtomicCounter m_requestCounter;

    mutable std::mutex m_contextMutex;
    std::map<int, MODULE_MSG> m_contexts;
    CAtomicCounter m_contextCounter;
};
