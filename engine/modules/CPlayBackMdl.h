#pragma once

#include "adapters/contract/QarnRecords.h"
#include "engine/playback/IPlaybackListener.h"
#include "engine/router/CProcessBase.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>

class CPlaybackSession;

// The playback module (module 3): record queries (402), playback and downloads (403 start,
// 404 stop, 405 pause, 406 restart at a position, 407 speed, 408 SVAC display), one
// CPlaybackSession per device channel; progress and ends go to the user interface as NOTICE_PLAYBACK_EVENT.
//
// The user interface stores the task records (CTaskParamManager) first and passes the task id.
//
// Threads: commands run on the module's thread; the query callback runs on the adapter's query
// thread and the sessions' events on adapter and position threads; they only store results and
// post messages. The session map has its own mutex.
class CPlayBackMdl : public CProcessBase, public IPlaybackListener {
    Q_OBJECT
public:
    explicit CPlayBackMdl(CProcessBase* router);
    // Deletes every session (each stops its stream and its thread first).
    ~CPlayBackMdl() override;

    int OnPlaybackEvent(int event, CPlaybackSession* session, int value) override;

    // The adapter's answer to a record query; user is the query's context.
    static void QueryCallback(RECORD_FILE_INFO* items, int32_t count, void* user);

    // "device:channel", the key of a session.
    static QString SessionKey(int device, int channel);
    size_t SessionCount() const;
    // The session of a device channel (for tests and diagnostics); null when none.
    CPlaybackSession* FindSession(int device, int channel) const;

protected:
    int OnRequest(const MODULE_MSG& msg) override;
    int OnNotify(const MODULE_MSG& msg) override;
    int OnReply(const MODULE_MSG& reply, const MODULE_MSG& request) override;

private:
    struct QueryContext;

    int HandleQuery(const MODULE_MSG& msg);
    int HandleStart(const MODULE_MSG& msg);
    int HandleStop(const MODULE_MSG& msg);
    int HandlePause(const MODULE_MSG& msg);
    int HandleRestart(const MODULE_MSG& msg);
    int HandleSpeed(const MODULE_MSG& msg);
    int HandleSvac(const MODULE_MSG& msg);
    void OnQueryResult(int contextId, const RECORD_FILE_INFO* items, int count);
    void Reply(const MODULE_MSG& request, int result);

    // The session the command's task started (file task for kinds 0 and 2, else time task):
    // null when its channel's session is another task's.
    CPlaybackSession* SessionOfTask(int taskId, int kind) const;
    CPlaybackSession* SessionOrCreate(int device, int channel);
    void RemoveSession(CPlaybackSession* session);

    mutable std::mutex m_sessionMutex;
    std::map<QString, std::unique_ptr<CPlaybackSession>> m_sessions;
};
