#pragma once

#include "core/hub/ProcessMsg.h"

#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>

// Turns the engine's alarm notices (NOTICE_ALARM) into the user interface's own: NOTICE_ALARM_LINK (an alarm with
// a linkage, for the alarm video dialog and the map) and NOTICE_LOG_LINE (an alarm line for the
// notice list and the log), both pushed into the hub's UI queue. The dispatcher hands every
// NOTICE_ALARM to PushMessage; the handle's own thread looks up the linkage so the reply pump
// never waits for the alarm-link lock.
//
// Threads: PushMessage from the reply pump, the worker loop on the handle's thread; the queue
// has its own mutex and each message is copied out before it is handled.
class CAlarmHandle : public QThread {
    Q_OBJECT
public:
    // Created and started on first use (start-up).
    static CAlarmHandle* Instance();
    // Stops the worker (queued notices are dropped) and deletes the handle (shutdown).
    static void Release();
    // Hands a notice to the handle when it exists; never creates one, so an alarm arriving
    // while the program shuts down, after Release, is dropped rather than starting a new
    // handle and thread that nothing would end.
    static void Post(const PROCESS_MSG& msg);
    static bool Exists();
    ~CAlarmHandle() override;

    CAlarmHandle(const CAlarmHandle&) = delete;
    CAlarmHandle& operator=(const CAlarmHandle&) = delete;

    virtual void Start(Priority priority);
    // Empties the queue, stops the worker and waits for it (-1: without limit); true when it
    // has ended.
    virtual bool Stop(int timeoutMs);

    void PushMessage(const PROCESS_MSG& msg);

    // One NOTICE_ALARM, in the caller's thread (the worker calls it for each queued notice):
    // disk alarms become an alarm line at once; any other alarm of a known device becomes
    // NOTICE_ALARM_LINK when its source has a linkage for the kind, and a starting alarm becomes an
    // alarm line when it is linked or Alarm/AcceptAll is on.
    static void HandleAlarm(const PROCESS_MSG& alarm);

protected:
    void run() override;

private:
    CAlarmHandle() = default;

    bool TakeMessage(PROCESS_MSG* out);
    static void HandleLinkedAlarm(int deviceId, int channel, int kind, int state, int time);
    static void PushAlarmLine(int deviceId, int channel, int kind, int time);

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<PROCESS_MSG> m_queue;  // guarded by m_mutex
    bool m_stop = false;              // guarded by m_mutex
};
