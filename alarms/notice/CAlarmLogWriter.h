#pragma once

#include "core/db/LogRecords.h"
#include "core/thread/CMyThread.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>

// Writes the notice list's alarm and operation lines into the log database on a thread of its
// own, in the order they were handed over, so that a storm of alarms never makes the GUI thread
// wait for the disk. Nothing handed over is dropped: Flush waits until every line is written,
// and the destructor writes what is left before it returns.
//
// Threads: Add* and Flush from any thread; the writes on the writer's thread, through its own
// connection of the log database.
class CAlarmLogWriter {
public:
    CAlarmLogWriter();
    ~CAlarmLogWriter();
    CAlarmLogWriter(const CAlarmLogWriter&) = delete;
    CAlarmLogWriter& operator=(const CAlarmLogWriter&) = delete;

    void AddAlarm(const ALARM_INFO& info);
    // `text` is zero-terminated UTF-8 of at most 255 bytes (OPERATE_LOG_INFO's text).
    void AddOperation(const ALARM_INFO& info, const char* text);
    // Blocks until every line handed over so far is written (or has failed).
    void Flush();

private:
    struct Line {
        bool alarm = true;
        ALARM_INFO info;
        std::array<char, sizeof(OPERATE_LOG_INFO::text)> text{};
    };
    static int Main(void* self);
    void Run();
    void Push(Line line);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Line> m_queue;  // guarded by m_mutex
    int m_writing = 0;         // lines taken but not yet written; guarded by m_mutex
    bool m_stop = false;       // guarded by m_mutex
    CMyThread m_thread;
};
