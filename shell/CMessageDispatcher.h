#pragma once

#include "core/hub/ProcessMsg.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

class CRuntimeState;

// The main window's dispatcher: hands each reply, with the request it answers, and each notice
// to the one owner of its number. The owners are hooks the shell fills (shell/ShellPages.cpp);
// a hook left empty drops what it would get. Requests are timed: one that gets no reply within
// kRequestTimeoutMs is answered here with a failure reply (result -1), so no window waits
// forever for a device that never answers.
//
// Threads: Dispatch and ExpireRequests run on the reply pump; NoteRequest on any thread.
class CMessageDispatcher {
public:
    static constexpr int64_t kRequestTimeoutMs = 30000;
    static constexpr int32_t kExpiredResult = -1;

    using ReplyHandler = std::function<void(const PROCESS_MSG& request, const PROCESS_MSG& reply)>;
    using NoticeHandler = std::function<void(const PROCESS_MSG& notice)>;

    // Owners of replies by command range and of notices by number.
    enum class Route {
        Dropped,
        LiveReply,         // 152-154, 157-159, 202, 273, 352, 353: the live handle
        PtzReply,          // 252-261: the live side panel
        RemoteConfigReply, // 262, 263: the remote-configuration host
        ConfigureReply,    // 266-272: the configuration handle
        PlaybackReply,     // 402-408: the playback dialog
        LiveNotice,        // 1, 3, 4, 6, 10, 11, 14: the live handle
        AlarmNotice,       // 2: the alarm handle's queue
        AlarmLog,          // 5 with an alarm kind
        OperateLog,        // 5 with kind 10
        PlaybackNotice,    // 7
        DeviceChanged,     // 8: the device's entry in data.xml is written
        SearchResult,      // 9: the device page
        Volume,            // 12
        DecodePassword,    // 13
        ColorNotice,       // 15: the live side panel
    };
    static Route RouteOfReply(int32_t type);
    static Route RouteOfNotice(const PROCESS_MSG& notice);

    struct Targets {
        ReplyHandler liveReply, ptzReply, remoteConfigReply, configureReply, playbackReply;
        NoticeHandler liveNotice, alarmNotice, alarmLog, operateLog, playbackNotice, deviceChanged,
            searchResult, volume, decodePassword, colorNotice;
    };

    explicit CMessageDispatcher(CRuntimeState* hub);

    // Replaces every hook at once (start-up, GUI thread, before the pump runs).
    void SetTargets(Targets targets);
    // One hook; for pages created after the pump started (their pointers are written once).
    void SetReplyTarget(Route route, ReplyHandler handler);
    void SetNoticeTarget(Route route, NoticeHandler handler);

    // A request just kept in the hub under msg.id starts its time.
    void NoteRequest(int32_t id);
    // Routes one record taken from the UI queue. A reply is matched with its kept request (and
    // dropped without one); a notice goes by number. Always 0.
    int Dispatch(const PROCESS_MSG& msg);
    // Answers every kept request whose time ran out with a failure reply; the number answered.
    int ExpireRequests();
    size_t TimedRequestCount() const;

private:
    void RouteReply(const PROCESS_MSG& request, const PROCESS_MSG& reply);
    ReplyHandler ReplyHook(Route route) const;
    NoticeHandler NoticeHook(Route route) const;

    CRuntimeState* m_hub;
    mutable std::mutex m_targetMutex;
    Targets m_targets;
    mutable std::mutex m_timeMutex;
    std::map<int32_t, int64_t> m_deadlines;  // request id -> steady ms
    int64_t m_nextExpiryCheck = 0;
};
