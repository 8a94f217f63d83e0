#pragma once

// CTestShell plays the main window's part of the message spine in tests, so an engine test
// drives the engine exactly as the pages will:
//
//   SendCommand      the pages' single entry: keeps a request (kind 0) in the hub, which writes
//                    its id into the record, then hands every record to the router.
//   OnLogicMessage   the router's UI callback: pushes each reply and notice into the hub's UI
//                    queue (router thread, never blocks).
//   MessageLoop      the reply pump: takes the oldest message of the UI queue and hands it to
//                    DispatchMessage, on a CMyThread of its own (or on the test's thread, see
//                    Options::startPump).
//   DispatchMessage  a reply is matched with its kept request (a reply without one is
//                    dropped) and recorded with it; a notice is recorded by number.
//
// Typical use:
//
//   CTestShell shell;                            // process hub + a router with its modules
//   PROCESS_MSG m = PROCESS_MSG::Make(CMD_LOGIN_DEVICE, MSG_KIND_REQUEST);
//   m.Set(MsgLogin::DeviceId, 9);
//   shell.SendCommand(m);                        // m.id is now the request id
//   auto reply = shell.WaitForReply(m.id);       // std::optional<CTestShell::Reply>
//   ASSERT_TRUE(reply);
//   EXPECT_EQ(reply->reply.result, 0);
//   auto notice = shell.WaitForNotice(NOTICE_DEVICE_STATE);
//
// Modules can be replaced: Options::modules is a CLogicMdl::ModuleFactory; return a module of
// the test for an id, or null for the engine's own.
//
// The shell takes over the process-wide hub (CRuntimeState::Instance) for its lifetime, since
// engine code reaches the hub through it; its destructor stops the pump and the router and
// releases the hub, so the next test starts with fresh counters. One shell at a time.
//
// Waits are bounded by a generous real-time limit that only a failing test reaches; they
// return as soon as the awaited message is dispatched.

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/thread/CMyThread.h"
#include "engine/router/CLogicMdl.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CTestShell {
public:
    struct Options {
        CLogicMdl::ModuleFactory modules;  // null: the engine's own modules
        bool startPump = true;             // false: the Wait* calls pump on the test's thread
    };
    struct Reply {
        PROCESS_MSG reply;
        PROCESS_MSG request;  // the kept request it answers
    };
    // A bound, not a pause: waits end as soon as what they wait for arrives, and a loaded
    // two-core machine may take seconds for a login.
    static constexpr int kDefaultWaitMs = 30000;

    CTestShell();
    explicit CTestShell(Options options);
    ~CTestShell();
    CTestShell(const CTestShell&) = delete;
    CTestShell& operator=(const CTestShell&) = delete;

    CRuntimeState& Hub() { return *m_hub; }
    CLogicMdl& Router() { return *m_router; }

    // Main-window operations.
    int SendCommand(PROCESS_MSG& msg);
    static int OnLogicMessage(const MODULE_MSG* msg, void* user);
    int DispatchMessage(const PROCESS_MSG& msg);
    void StopMessageLoop();

    // Called on the pump thread for every matched reply / every notice, after recording it.
    void SetReplyHandler(std::function<void(const PROCESS_MSG& reply, const PROCESS_MSG& request)> handler);
    void SetNoticeHandler(std::function<void(const PROCESS_MSG& notice)> handler);

    // The reply to request `id`, once dispatched (taken out of the record).
    std::optional<Reply> WaitForReply(int id, int timeoutMs = kDefaultWaitMs);
    // The oldest recorded notice of this number (taken out of the record).
    std::optional<PROCESS_MSG> WaitForNotice(int type, int timeoutMs = kDefaultWaitMs);
    // Lets everything the engine has queued so far reach the dispatcher; true when the hub's
    // UI queue and the router's and modules' queues were seen empty together.
    bool Settle(int timeoutMs = kDefaultWaitMs);

    // What was dispatched and not yet waited for.
    std::vector<Reply> Replies() const;
    std::vector<PROCESS_MSG> Notices() const;
    int DroppedReplies() const { return m_droppedReplies.load(); }
    int Dispatched() const { return m_dispatched.load(); }

private:
    static int MessageLoop(void* user);
    bool PumpOnce();
    template <class Pred>
    bool WaitUntil(int timeoutMs, Pred pred);

    CRuntimeState* m_hub = nullptr;
    CLogicMdl* m_router = nullptr;
    bool m_pumpThread = true;
    std::unique_ptr<CMyThread> m_pump;
    std::atomic<bool> m_stop{false};

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Reply> m_replies;
    std::deque<PROCESS_MSG> m_notices;
    std::function<void(const PROCESS_MSG&, const PROCESS_MSG&)> m_replyHandler;
    std::function<void(const PROCESS_MSG&)> m_noticeHandler;
    std::atomic<int> m_droppedReplies{0};
    std::atomic<int> m_dispatched{0};
    // The pump between taking a message and the end of its handler: the hub no longer counts it.
    std::atomic<bool> m_pumping{false};
};
