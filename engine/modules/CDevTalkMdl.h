#pragma once

#include "engine/router/CProcessBase.h"

#include <atomic>
#include <memory>

class CTalkSession;

// The talk module: two-way voice with one device at a time.
//   352 start talk (request): 0 talking; -1 device not in the store; -2 a talk runs already;
//       -3 the start failed.
//   353 stop talk (request, also taken as a notice): 0; -1 when another device talks.
//   354 a device went away (notice): its talk, if it is the one running, ends.
// The session lives on the module thread; its callbacks run on the play library's capture
// thread and the adapter's thread until the session has been stopped.
class CDevTalkMdl : public CProcessBase {
    Q_OBJECT
public:
    explicit CDevTalkMdl(CProcessBase* router);
    // Stops the thread, then the talk.
    ~CDevTalkMdl() override;

    // The device that talks, 0 when none (for tests and diagnostics; module thread state).
    int TalkingDevice() const;

protected:
    int OnRequest(const MODULE_MSG& msg) override;
    int OnNotify(const MODULE_MSG& msg) override;
    int OnReply(const MODULE_MSG& reply, const MODULE_MSG& request) override;

private:
    int StartTalk(const MODULE_MSG& msg);
    int StopTalk(const MODULE_MSG& msg);
    void Reply(const MODULE_MSG& request, int result);

    std::unique_ptr<CTalkSession> m_session;
    std::atomic<int> m_talkingDevice{0};
};
