/*
 * Runs one voice talk at a time for commands that arrive as module messages. A start builds a
 * session, keeps it only after it has started, and then answers 0; a stop, or the notice that its
 * device went away, drops it. The handlers change m_session and m_talkingDevice together, the
 * number being an atomic copy that can be read without touching the session.
 */
#include "engine/modules/CDevTalkMdl.h"

#include "core/hub/ProcessCmd.h"
#include "core/store/CDataManager.h"
#include "engine/talk/CTalkSession.h"

CDevTalkMdl::CDevTalkMdl(CProcessBase* router) : CProcessBase(router, false) {}

CDevTalkMdl::~CDevTalkMdl()
{
    // The handlers use m_session, so the module thread ends before the session goes.
    Stop();
    m_session.reset();
}

int CDevTalkMdl::TalkingDevice() const { return m_talkingDevice.load(); }

void CDevTalkMdl::Reply(const MODULE_MSG& request, int result)
{
    MODULE_MSG reply;
    MakeReply(request, &reply, result);
    SendMessage(reply);
}

int CDevTalkMdl::OnRequest(const MODULE_MSG& msg)
{
    switch (msg.msg.type) {
    case CMD_TALK_START:
        return StartTalk(msg);
    case CMD_TALK_STOP:
        return StopTalk(msg);
    default:
        return -1;
    }
}

int CDevTalkMdl::OnNotify(const MODULE_MSG& msg)
{
    switch (msg.msg.type) {
    case CMD_TALK_STOP:
        // Handled (and answered 0) like the request; the user interface drops a reply it did
        // not keep.
        StopTalk(msg);
        return 0;
    case CMD_TALK_DEVICE_GONE:
        if (m_session && m_session->DeviceId() == msg.msg.Get(MsgTalk::DeviceId)) {
            m_session.reset();
            m_talkingDevice = 0;
        }
        return 0;
    default:
        return 0;
    }
}

int CDevTalkMdl::OnReply(const MODULE_MSG&, const MODULE_MSG&) { return 0; }

int CDevTalkMdl::StartTalk(const MODULE_MSG& msg)
{
    if (m_session)
        return -2;
    const int device = msg.msg.Get(MsgTalk::DeviceId);
    if (!CDataManager::Instance()->GetDevice(device))
        return -1;
    auto session = std::make_unique<CTalkSession>(device, msg.msg.Get(MsgTalk::TalkType));
    if (!session->Start())
        return -3;  // the session closed what it had opened
    // Kept only now: a failed start leaves m_session empty, so the next start is not refused with
    // -2.
    m_session = std::move(session);
    m_talkingDevice = device;
    Reply(msg, 0);
    return 0;
}

int CDevTalkMdl::StopTalk(const MODULE_MSG& msg)
{
    // With no talk running, a stop for any device passes this test and is answered 0.
    if (m_session && m_session->DeviceId() != msg.msg.Get(MsgTalk::DeviceId))
        return -1;
    m_session.reset();
    m_talkingDevice = 0;
    Reply(msg, 0);
    return 0;
}
