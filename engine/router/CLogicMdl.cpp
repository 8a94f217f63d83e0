/*
 * Routes messages between the user interface and five worker modules. A command is wrapped with
 * the destination its number implies and queued; the router's thread then takes it to a module's
 * queue, to the UI callback or to its own handlers. Replies the base class makes for a module come
 * back through the same queue. The modules are built before the router's thread starts and deleted
 * after it has ended, which lets routing use them without null checks.
 */
#include "engine/router/CLogicMdl.h"

#include "core/hub/ProcessCmd.h"
#include "engine/modules/CConfigureMdl.h"
#include "engine/modules/CDevTalkMdl.h"
#include "engine/modules/CLoginDeviceMdl.h"
#include "engine/modules/CPlayBackMdl.h"
#include "engine/modules/CRealPlayMdl.h"

namespace {

std::unique_ptr<CProcessBase> MakeEngineModule(int id, CProcessBase* router)
{
    switch (id) {
    case MODULE_REALPLAY:
        return std::make_unique<CRealPlayMdl>(router);
    case MODULE_LOGIN:
        return std::make_unique<CLoginDeviceMdl>(router);
    case MODULE_CONFIGURE:
        return std::make_unique<CConfigureMdl>(router);
    case MODULE_TALK:
        return std::make_unique<CDevTalkMdl>(router);
    case MODULE_PLAYBACK:
        return std::make_unique<CPlayBackMdl>(router);
    default:
        return nullptr;
    }
}

}  // namespace

CLogicMdl::CLogicMdl() : CLogicMdl(ModuleFactory()) {}

CLogicMdl::CLogicMdl(const ModuleFactory& factory) : CProcessBase(nullptr, true)
{
    // A null from the factory falls back module by module, so a test may replace one and keep four
    // of the engine's own; for these five ids the result is not null.
    auto make = [&](int id) {
        std::unique_ptr<CProcessBase> module = factory ? factory(id, this) : nullptr;
        return module ? std::move(module) : MakeEngineModule(id, this);
    };
    m_realPlay = make(MODULE_REALPLAY);
    m_login = make(MODULE_LOGIN);
    m_configure = make(MODULE_CONFIGURE);
    m_talk = make(MODULE_TALK);
    m_playback = make(MODULE_PLAYBACK);
    // All five pointers are set before the first thread starts. A module that posts early just
    // fills the router's queue, which is worked off once the router's thread runs.
    for (CProcessBase* m : {m_realPlay.get(), m_login.get(), m_configure.get(), m_talk.get(), m_playback.get()})
        m->Start(QThread::InheritPriority);
    Start(QThread::InheritPriority);
}

CLogicMdl::~CLogicMdl()
{
    // The router stops first: what modules send while they stop lands in its queue and is
    // dropped with it.
    Stop(-1);
    // Every module thread has ended before the first module is deleted, and the router object they
    // post to is still whole.
    StopModules();
    m_realPlay.reset();
    m_login.reset();
    m_configure.reset();
    m_talk.reset();
    m_playback.reset();
}

void CLogicMdl::StopModules()
{
    for (CProcessBase* m : {m_realPlay.get(), m_login.get(), m_configure.get(), m_talk.get(), m_playback.get()}) {
        if (m)
            m->Stop(-1);
    }
}

void CLogicMdl::SetUiCallback(UiCallback callback, void* user)
{
    std::lock_guard lock(m_callbackMutex);
    m_callback = callback;
    m_user = user;
}

int CLogicMdl::DestinationOf(int command)
{
    // Numbers in the gaps stay with the router: 199 goes to live video and 202 to login, but 200
    // and 201 match no range, and a request with such a number ends up answered -1.
    if (command >= 152 && command <= 199)
        return MODULE_REALPLAY;
    if (command >= 202 && command <= 249)
        return MODULE_LOGIN;
    if (command >= 252 && command <= 349)
        return MODULE_CONFIGURE;
    if (command >= 352 && command <= 399)
        return MODULE_TALK;
    if (command >= 402 && command <= 499)
        return MODULE_PLAYBACK;
    return MODULE_ROUTER;
}

CProcessBase* CLogicMdl::Module(int id) const
{
    switch (id) {
    case MODULE_REALPLAY:
        return m_realPlay.get();
    case MODULE_LOGIN:
        return m_login.get();
    case MODULE_CONFIGURE:
        return m_configure.get();
    case MODULE_TALK:
        return m_talk.get();
    case MODULE_PLAYBACK:
        return m_playback.get();
    default:
        return nullptr;
    }
}

int CLogicMdl::PostUiMessage(const PROCESS_MSG& msg)
{
    MODULE_MSG m;
    m.msg = msg;
    m.source = MODULE_UI;
    m.destination = DestinationOf(msg.type);
    return PostMessage(m);
}

int CLogicMdl::OnRoute(const MODULE_MSG& msg)
{
    switch (msg.destination) {
    case MODULE_REALPLAY:
    case MODULE_TALK:
    case MODULE_PLAYBACK:
    case MODULE_CONFIGURE:
    case MODULE_LOGIN:
        // The copy keeps its destination, which MakeReply later turns into the source of the
        // module's answer.
        Module(msg.destination)->PostMessage(msg);
        break;
    case MODULE_UI:
        DeliverToUi(msg);
        break;
    default:
        HandleOwn(msg);
        break;
    }
    return 0;
}

void CLogicMdl::DeliverToUi(const MODULE_MSG& msg)
{
    // Held through the call: once SetUiCallback returns, the previous callback and its user
    // pointer are no longer in use. The callback must therefore not call SetUiCallback itself, as
    // this mutex is not recursive.
    std::lock_guard lock(m_callbackMutex);
    if (m_callback)
        m_callback(&msg, m_user);
}

void CLogicMdl::HandleOwn(const MODULE_MSG& msg)
{
    switch (msg.msg.kind) {
    case MSG_KIND_REQUEST: {
        const int result = OnRequest(msg);
        if (result != 0) {
            MODULE_MSG reply;
            // A request from the user interface to the router has source 6 and destination 0; the
            // reply swaps them, so OnRoute hands it to DeliverToUi within this same pass.
            MakeReply(msg, &reply, result);
            // Route the answer straight away: it goes back to the asker, never to the router.
            if (reply.destination != MODULE_ROUTER && reply.destination != MODULE_NONE)
                OnRoute(reply);
        }
        break;
    }
    case MSG_KIND_REPLY: {
        MODULE_MSG request;
        if (TakeRequest(msg.msg.id, &request) == 0)
            OnReply(msg, request);
        break;
    }
    case MSG_KIND_NOTICE:
        OnNotify(msg);
        break;
    default:
        break;
    }
}

int CLogicMdl::OnRequest(const MODULE_MSG&) { return -1; }

int CLogicMdl::OnNotify(const MODULE_MSG& msg)
{
    if (msg.msg.type != CMD_DEVICE_OFFLINE)
        return 0;
    // One offline notice becomes two, for live video and for talk, each with its own command
    // number and the same device id. They go straight into the modules' queues, past OnRoute.
    const int device = msg.msg.Get(MsgDeviceOffline::DeviceId);
    MODULE_MSG live = MODULE_MSG::Make(CMD_LIVE_DEVICE_GONE, MSG_KIND_NOTICE, MODULE_ROUTER, MODULE_REALPLAY);
    live.msg.Set(MsgDeviceOffline::DeviceId, device);
    m_realPlay->PostMessage(live);
    MODULE_MSG talk = MODULE_MSG::Make(CMD_TALK_DEVICE_GONE, MSG_KIND_NOTICE, MODULE_ROUTER, MODULE_TALK);
    talk.msg.Set(MsgDeviceOffline::DeviceId, device);
    m_talk->PostMessage(talk);
    return 0;
}
