#pragma once

#include "engine/router/CProcessBase.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// An engine module for tests: records what reaches it and answers through optional handlers.
// Without a request handler it answers -1 like an engine module that does not know a number.
// Hand it to CTestShell / CLogicMdl through a ModuleFactory.
class CFakeModule : public CProcessBase {
    Q_OBJECT
public:
    using RequestHandler = std::function<int(CFakeModule& self, const MODULE_MSG& msg)>;
    using ReplyHandler = std::function<int(CFakeModule& self, const MODULE_MSG& reply, const MODULE_MSG& request)>;
    using NoticeHandler = std::function<int(CFakeModule& self, const MODULE_MSG& msg)>;

    CFakeModule(CProcessBase* router, int moduleId) : CProcessBase(router, false), m_id(moduleId) {}

    int Id() const { return m_id; }
    void SetRequestHandler(RequestHandler h) { std::lock_guard l(m_mutex); m_onRequest = std::move(h); }
    void SetReplyHandler(ReplyHandler h) { std::lock_guard l(m_mutex); m_onReply = std::move(h); }
    void SetNoticeHandler(NoticeHandler h) { std::lock_guard l(m_mutex); m_onNotice = std::move(h); }

    std::vector<MODULE_MSG> Requests() const { std::lock_guard l(m_mutex); return m_requests; }
    std::vector<MODULE_MSG> Notices() const { std::lock_guard l(m_mutex); return m_notices; }
    std::vector<MODULE_MSG> Replies() const { std::lock_guard l(m_mutex); return m_replies; }
    // Blocks (real time, bounded) until `n` messages of any kind have been handled.
    bool WaitHandled(size_t n, int timeoutMs = 30000) const
    {
        std::unique_lock l(m_mutex);
        return m_cv.wait_for(l, std::chrono::milliseconds(timeoutMs),
                             [&] { return m_requests.size() + m_notices.size() + m_replies.size() >= n; });
    }

    // Exposed for handlers.
    using CProcessBase::SaveContext;
    using CProcessBase::TakeContext;

protected:
    int OnRequest(const MODULE_MSG& msg) override
    {
        RequestHandler h = Record(m_requests, msg, m_onRequest);
        return h ? h(*this, msg) : -1;
    }
    int OnNotify(const MODULE_MSG& msg) override
    {
        NoticeHandler h = Record(m_notices, msg, m_onNotice);
        return h ? h(*this, msg) : 0;
    }
    int OnReply(const MODULE_MSG& reply, const MODULE_MSG& request) override
    {
        ReplyHandler h = Record(m_replies, reply, m_onReply);
        return h ? h(*this, reply, request) : 0;
    }

private:
    template <class H>
    H Record(std::vector<MODULE_MSG>& list, const MODULE_MSG& msg, const H& handler)
    {
        H copy;
        {
            std::lock_guard l(m_mutex);
            list.push_back(msg);
            copy = handler;
        }
        m_cv.notify_all();
        return copy;
    }

    const int m_id;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    RequestHandler m_onRequest;
    ReplyHandler m_onReply;
    NoticeHandler m_onNotice;
    std::vector<MODULE_MSG> m_requests, m_notices, m_replies;
};
