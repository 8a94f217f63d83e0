/*
 * Brings up the shared engine singletons, carries commands to the router and brings its messages
 * back to the program's thread. Send passes commands down; OnLogicMessage stores what comes up in
 * the hub and queues a Dispatch, which pairs replies with their requests and calls the handlers.
 * Handlers should be set before Start, since messages dispatched without one are dropped. The m_up
 * flag gates Send and Dispatch, and Stop clears it before taking anything down.
 */
#include "platform/vaultry3/CVaultryEngine.h"

#include "core/hub/CRuntimeState.h"
#include "core/log/CLogManager.h"
#include "engine/decode/CDecodeChannelManage.h"
#include "engine/render/NewPlayer.h"
#include "engine/router/CLogicMdl.h"
#include "engine/router/ModuleMsg.h"
#include "engine/sdk/CSdkManager.h"

namespace {
constexpr int kDecodeChannels = 80;  // as many as the operator program has
}

CVaultryEngine::CVaultryEngine(QObject* parent) : QObject(parent) {}

CVaultryEngine::~CVaultryEngine()
{
    Stop();
}

void CVaultryEngine::SetHandlers(ReplyHandler onReply, NoticeHandler onNotice)
{
    m_onReply = std::move(onReply);
    m_onNotice = std::move(onNotice);
}

bool CVaultryEngine::Start(QString* error)
{
    if (m_up)
        return true;
    CRuntimeState::Instance();  // the hub exists before any engine thread
    CSdkManager::SetWarningPresenter([](const QString& title, const QString& text) {
        CLogManager::Instance()->Log(LOG_WARNING, __FILE__, __LINE__, "%s: %s", title.toUtf8().constData(),
                                     text.toUtf8().constData());
    });
    CSdkManager* registry = CSdkManager::Instance();
    registry->LoadAll();
    if (!registry->FirstNetSdk() || !registry->GetPlaySdk(0)) {
        *error = QStringLiteral("%1 lacks the device adapters or the play library").arg(registry->SdkFolder());
        CSdkManager::Release();
        return false;
    }
    NewPlayer::Instance();  // created on this thread, which plays the GUI thread's part
    if (!CDecodeChannelManage::Instance()->CreateChannels(kDecodeChannels)) {
        *error = QStringLiteral("cannot create the decode channels");
        CDecodeChannelManage::Release();
        CSdkManager::Release();
        return false;
    }
    // Registered last, when the parts above exist. A message arriving before m_up is set is not
    // lost: its Dispatch is queued and runs only when this thread returns to its event loop.
    CRuntimeState::Instance()->GetLogic()->SetUiCallback(&CVaultryEngine::OnLogicMessage, this);
    m_up = true;
    return true;
}

void CVaultryEngine::Stop()
{
    if (!m_up)
        return;
    // Cleared first, so a Dispatch still queued returns at once instead of using the hub during or
    // after the teardown.
    m_up = false;
    CRuntimeState* hub = CRuntimeState::Instance();
    hub->ReleaseLogic();  // stops the engine threads; open sessions close, devices log out
    PROCESS_MSG leftover;
    // Empties the hub, so that messages of this run are not delivered after a later Start.
    while (hub->TakeFirstMessage(&leftover) == 0) {
    }
    CDecodeChannelManage::Release();
    CSdkManager::Release();
    NewPlayer::Release();
}

void CVaultryEngine::Send(PROCESS_MSG& msg)
{
    if (!m_up)
        return;
    CRuntimeState* hub = CRuntimeState::Instance();
    // Kept before it is posted: the router runs on other threads, and a quick reply would
    // otherwise find no request to pair with.
    if (msg.kind == MSG_KIND_REQUEST)
        hub->PushRequest(&msg);
    hub->GetLogic()->PostUiMessage(msg);
}

int CVaultryEngine::OnLogicMessage(const MODULE_MSG* msg, void* user)
{
    auto* engine = static_cast<CVaultryEngine*>(user);
    if (!engine || !msg)
        return 0;
    // The message is stored before the call is queued, so the Dispatch it causes can find it. The
    // engine is the context object, which makes the lambda run on its thread.
    CRuntimeState::Instance()->PushMessage(msg->msg);
    QMetaObject::invokeMethod(engine, [engine] { engine->Dispatch(); }, Qt::QueuedConnection);
    return 0;
}

void CVaultryEngine::Dispatch()
{
    if (!m_up)
        return;
    CRuntimeState* hub = CRuntimeState::Instance();
    PROCESS_MSG msg;
    // Takes everything waiting, so one call may serve several messages and the calls queued for
    // them then find nothing.
    while (hub->TakeFirstMessage(&msg) == 0) {
        if (msg.kind == MSG_KIND_REPLY) {
            PROCESS_MSG request;
            // A reply whose request is no longer kept is dropped, as the handler needs both.
            if (hub->TakeRequest(msg.id, &request) == 0 && m_onReply)
                m_onReply(msg, request);
        } else if (msg.kind == MSG_KIND_NOTICE && m_onNotice) {
            m_onNotice(msg);
        }
    }
}
