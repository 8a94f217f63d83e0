/*
 * Hands log lines from the calling threads to one writer thread through a queue guarded by a
 * mutex. Push appends and wakes Run, which takes the whole queue as a batch and writes it with the
 * mutex released, so callers never wait for a database write. Flush sleeps until the queue is
 * empty and no batch is in progress.
 */
#include "alarms/notice/CAlarmLogWriter.h"

#include "core/db/CLogDatabase.h"
#include "core/store/CDataManager.h"

#include <cstring>
#include <vector>

CAlarmLogWriter::CAlarmLogWriter()
{
    m_thread.SetCallback(&CAlarmLogWriter::Main, this);
    m_thread.start(QThread::LowPriority);
}

CAlarmLogWriter::~CAlarmLogWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.wait();  // the loop writes what is queued before it ends
}

void CAlarmLogWriter::Push(Line line)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(line));
    }
    m_wake.notify_one();
}

void CAlarmLogWriter::AddAlarm(const ALARM_INFO& info)
{
    Line line;
    line.alarm = true;
    line.info = info;
    Push(line);
}

void CAlarmLogWriter::AddOperation(const ALARM_INFO& info, const char* text)
{
    Line line;
    line.alarm = false;
    line.info = info;
    // The array starts zeroed and its last byte is never written, so the text stays terminated
    // even when it is cut.
    std::strncpy(line.text.data(), text, line.text.size() - 1);
    Push(line);
}

void CAlarmLogWriter::Flush()
{
    std::unique_lock lock(m_mutex);
    // Lines pushed while this waits lengthen the wait, since the queue has to be empty too.
    m_idle.wait(lock, [this] { return m_queue.empty() && m_writing == 0; });
}

int CAlarmLogWriter::Main(void* self)
{
    static_cast<CAlarmLogWriter*>(self)->Run();
    return 0;
}

void CAlarmLogWriter::Run()
{
    CLogDatabase* db = CDataManager::Instance()->GetLogDatabase();
    std::vector<Line> batch;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            // The queue is tested rather than m_stop, so a stop request with lines still queued
            // leads to another batch first.
            if (m_queue.empty())
                return;  // stopping, and everything is written
            batch.assign(m_queue.begin(), m_queue.end());
            m_queue.clear();
            // Set under the same lock that empties the queue; otherwise Flush could see an empty
            // queue and return while the batch is still unwritten.
            m_writing = static_cast<int>(batch.size());
        }
        for (Line& line : batch) {
            if (line.alarm) {
                db->AddAlarm(line.info);
            } else {
                OPERATE_LOG_INFO entry;
                entry.info = &line.info;
                std::memcpy(entry.text, line.text.data(), sizeof entry.text);
                db->AddOperation(entry);
            }
        }
        {
            std::lock_guard lock(m_mutex);
            m_writing = 0;
        }
        m_idle.notify_all();
    }
}
