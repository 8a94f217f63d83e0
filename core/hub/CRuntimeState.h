#pragma once

#include "core/hub/AlarmRecords.h"
#include "core/hub/CAtomicCounter.h"
#include "core/hub/CPlayWndInfo.h"
#include "core/hub/ProcessMsg.h"

#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CLogicMdl;
class QWidget;

enum BACKUP_STATE : int32_t {
    BACKUP_STATE_STOPPED = 0,
    BACKUP_STATE_RUNNING = 2,
    BACKUP_STATE_PAUSED = 3,
};

// The run-time hub between the user interface and the engine: the UI queue the reply pump
// drains, the requests waiting for their replies, the engine router, the 49 window records,
// the alarm-link events, the alarm-info pool and a few shared run-time values.
//
// Threads: every method may be called from any thread. Each container has its own mutex and
// no method holds two of them. Scalars are atomics.
class CRuntimeState {
public:
    static constexpr int kLiveWindows = 36;
    static constexpr int kAlarmWindows = 9;
    static constexpr int kPlaybackWindows = 4;
    static constexpr int kWindowRecords = kLiveWindows + kAlarmWindows + kPlaybackWindows;

    // The process-wide hub, created on first call. The first call must come before a second
    // thread uses the hub (start-up on the GUI thread).
    static CRuntimeState* Instance();
    // Deletes the process-wide hub (shutdown, after ReleaseLogic).
    static void Release();

    // A hub of its own (tests); the process-wide one comes from Instance().
    CRuntimeState();
    ~CRuntimeState();
    CRuntimeState(const CRuntimeState&) = delete;
    CRuntimeState& operator=(const CRuntimeState&) = delete;

    // UI queue: arrival-ordered. The message's own id is left as it is.
    int PushMessage(const PROCESS_MSG& msg);
    // Moves the oldest message into `out`; -1 (and `out` untouched) when empty.
    int TakeFirstMessage(PROCESS_MSG* out);
    size_t PendingMessageCount() const;
    // Blocks the reply pump until a message is queued, WakeMessageWaiters is called or `ms`
    // of real time pass; true when the queue is not empty. This replaces the pump's 10 ms
    // idle sleep, so a reply is dispatched as soon as it arrives.
    bool WaitForMessage(int ms);
    // Ends every WaitForMessage at once (the pump is being stopped).
    void WakeMessageWaiters();

    // Keeps a copy of a request under a new id, written into `msg.id`.
    void PushRequest(PROCESS_MSG* msg);
    // Moves the kept request out; -1 (and `out` untouched) when none has this id.
    int TakeRequest(int id, PROCESS_MSG* out);
    // A fresh id from the request sequence (task ids of searches, playback, downloads).
    int NewRequestId();
    size_t PendingRequestCount() const;

    // The engine router, created (and its threads started) on first call. Defined by the
    // engine library; callers of these two link orvane_engine.
    CLogicMdl* GetLogic();
    // Deletes the router (its destructor stops the engine threads); nothing when none exists.
    void ReleaseLogic();
    // Puts a router built elsewhere (tests: injected modules) in place of the one GetLogic
    // would create; an existing router is released first. Defined by the engine library.
    void AdoptLogic(std::unique_ptr<CLogicMdl> logic);

    // Window records: null for an index out of range.
    CPlayWndInfo* GetLiveWnd(int n);
    CPlayWndInfo* GetAlarmWnd(int n);
    CPlayWndInfo* GetPlaybackWnd(int n);
    void SetLiveWndHandle(QWidget* handle, int n);
    void SetAlarmWndHandle(QWidget* handle, int n);
    void SetPlaybackWndHandle(QWidget* handle, int n);
    // First live window in state 1 showing the channel, or null.
    CPlayWndInfo* FindLiveWnd(int deviceId, int channel);
    // First playback window playing from a device or a file and showing the channel, or null.
    CPlayWndInfo* FindPlaybackWnd(int deviceId, int channel);

    // Alarm-link events: Push writes the new id into `event` and returns it; the stored copy
    // shares the policy. Take moves the event out; -1 when absent.
    int PushAlarmLinkEvent(ALARM_LINK_EVENT* event);
    int TakeAlarmLinkEvent(int id, ALARM_LINK_EVENT* out);

    // Alarm-info pool. Records are never freed while the hub lives, so a pointer stays valid
    // memory after release; a released record is reused (with a fresh id, ids are never handed out twice) before a new one is made.
    ALARM_INFO* NewAlarmInfo();
    ALARM_INFO* GetAlarmInfo(uint32_t id);
    void ReleaseAlarmInfo(uint32_t id);

    // Shared run-time values.
    bool IsTourRunning() const { return m_tourRunning.load(); }
    void SetTourRunning(bool v) { m_tourRunning.store(v); }
    QString GetTourName() const;
    void SetTourName(const QString& name);
    int GetBackupState() const { return m_backupState.load(); }
    void SetBackupState(int v) { m_backupState.store(v); }
    bool IsClosing() const { return m_closing.load(); }
    void SetClosing(bool v) { m_closing.store(v); }
    bool IsRestartOnExit() const { return m_restartOnExit.load(); }
    void SetRestartOnExit(bool v) { m_restartOnExit.store(v); }
    int GetTalkingDevice() const { return m_talkingDevice.load(); }
    void SetTalkingDevice(int v) { m_talkingDevice.store(v); }
    int GetActiveLiveWnd() const { return m_activeLiveWnd.load(); }
    void SetActiveLiveWnd(int v) { m_activeLiveWnd.store(v); }
    int GetLiveWndCount() const { return m_liveWndCount.load(); }
    void SetLiveWndCount(int v) { m_liveWndCount.store(v); }
    int GetActivePlaybackWnd() const { return m_activePlaybackWnd.load(); }
    void SetActivePlaybackWnd(int v) { m_activePlaybackWnd.store(v); }
    int GetPtzSpeed() const { return m_ptzSpeed.load(); }
    void SetPtzSpeed(int v) { m_ptzSpeed.store(v); }
    int GetSelectedPreset() const { return m_selectedPreset.load(); }
    void SetSelectedPreset(int v) { m_selectedPreset.store(v); }
    int GetSelectedCruise() const { return m_selectedCruise.load(); }
    void SetSelectedCruise(int v) { m_selectedCruise.store(v); }

private:
    CPlayWndInfo* Record(int first, int count, int n);

    mutable std::mutex m_queueMutex;
    std::map<int, PROCESS_MSG> m_queue;
    CAtomicCounter m_queueCounter;
    std::condition_variable m_queueCv;
    uint64_t m_wakeups = 0;  // guarded by m_queueMutex

    mutable std::mutex m_requestMutex;
    std::map<int, PROCESS_MSG> m_requests;
    CAtomicCounter m_requestCounter;

    std::mutex m_logicMutex;
    CLogicMdl* m_logic = nullptr;
    void (*m_logicDeleter)(CLogicMdl*) = nullptr;  // set by the engine when it makes the router

    std::array<std::unique_ptr<CPlayWndInfo>, kWindowRecords> m_windows;

    std::mutex m_eventMutex;
    std::map<int, ALARM_LINK_EVENT> m_events;
    CAtomicCounter m_eventCounter;

    std::atomic<bool> m_tourRunning{false};
    mutable std::mutex m_tourNameMutex;
    QString m_tourName;
    std::atomic<int> m_backupState{BACKUP_STATE_STOPPED};
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_restartOnExit{false};
    std::atomic<int> m_talkingDevice{0};
    std::atomic<int> m_activeLiveWnd{0};
    std::atomic<int> m_liveWndCount{0};
    std::atomic<int> m_activePlaybackWnd{0};
    std::atomic<int> m_ptzSpeed{8};
    std::atomic<int> m_selectedPreset{0};
    std::atomic<int> m_selectedCruise{0};

    std::mutex m_poolMutex;
    std::map<uint32_t, ALARM_INFO*> m_poolById;
    std::deque<ALARM_INFO*> m_poolReleased;
    std::vector<std::unique_ptr<ALARM_INFO>> m_poolStorage;  // owns every record ever made
    CAtomicCounter m_poolCounter;
};
