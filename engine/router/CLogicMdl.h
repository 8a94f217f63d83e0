#pragma once

#include "engine/router/CProcessBase.h"

#include <functional>
#include <memory>
#include <mutex>

// The engine's router: the user interface's commands come in through PostUiMessage, go to the
// module that owns their number, and everything addressed to the user interface leaves through
// the UI callback. It owns the five module threads.
//
// Threads: PostUiMessage and SetUiCallback may be called from any thread; the UI callback runs
// on the router thread, one message at a time, and must not block.
class CLogicMdl : public CProcessBase {
    Q_OBJECT
public:
    using UiCallback = int (*)(const MODULE_MSG* msg, void* user);
    // Makes the module of `id` (MODULE_REALPLAY, MODULE_LOGIN, MODULE_CONFIGURE, MODULE_TALK,
    // MODULE_PLAYBACK) with `router` as its router; null picks the engine's own module.
    using ModuleFactory = std::function<std::unique_ptr<CProcessBase>(int id, CProcessBase* router)>;

    // Creates live video, device login, configuration, talk and playback, starts them in that
    // order, then starts the router's own thread.
    CLogicMdl();
    // The same with modules from `factory` (tests inject their own).
    explicit CLogicMdl(const ModuleFactory& factory);
    // Stops the router's thread, then the modules in creation order, then deletes them.
    ~CLogicMdl() override;

    void SetUiCallback(UiCallback callback, void* user);
    // Entry of the user interface's commands: wraps a copy with source 6 and the destination
    // of its number and queues it on the router. The id (the hub's request id) is kept.
    int PostUiMessage(const PROCESS_MSG& msg);
    // The module that owns a command number (MODULE_ROUTER for numbers outside every range).
    static int DestinationOf(int command);
    // The module thread of `id`, or null.
    CProcessBase* Module(int id) const;

    void StopModules();

protected:
    int OnRoute(const MODULE_MSG& msg) override;
    // Requests addressed to the router itself: nothing here handles them, so they are
    // answered -1 like any unhandled request rather than left without a reply.
    int OnRequest(const MODULE_MSG& msg) override;
    int OnNotify(const MODULE_MSG& msg) override;

private:
    void HandleOwn(const MODULE_MSG& msg);
    void DeliverToUi(const MODULE_MSG& msg);

    std::unique_ptr<CProcessBase> m_realPlay;
    std::unique_ptr<CProcessBase> m_login;
    std::unique_ptr<CProcessBase> m_configure;
    std::unique_ptr<CProcessBase> m_talk;
    std::unique_ptr<CProcessBase> m_playback;
    std::mutex m_callbackMutex;
    UiCallback m_callback = nullptr;
    void* m_user = nullptr;
};
