/*
 * Carries a command record to the installed sender, or to the hub's router when none is set, with
 * one mutex guarding the stored sender.
 */
#include "engine/router/CCommandBus.h"

#include "core/hub/CRuntimeState.h"
#include "engine/router/CLogicMdl.h"

#include <mutex>

namespace {

std::mutex& SenderMutex()
{
    static std::mutex mutex;
    return mutex;
}

CCommandBus::Sender& InstalledSender()
{
    static CCommandBus::Sender sender;
    return sender;
}

}  // namespace

int CCommandBus::Send(PROCESS_MSG& msg)
{
    // Copied out first, so the mutex is free while the sender runs and the sender may itself call
    // Send or Install.
    Sender sender;
    {
        std::lock_guard lock(SenderMutex());
        sender = InstalledSender();
    }
    return sender ? sender(msg) : SendThroughHub(msg);
}

void CCommandBus::Install(Sender sender)
{
    std::lock_guard lock(SenderMutex());
    InstalledSender() = std::move(sender);
}

int CCommandBus::SendThroughHub(PROCESS_MSG& msg)
{
    CRuntimeState* hub = CRuntimeState::Instance();
    if (msg.kind == MSG_KIND_REQUEST)
        hub->PushRequest(&msg);
    hub->GetLogic()->PostUiMessage(msg);
    return 0;
}
