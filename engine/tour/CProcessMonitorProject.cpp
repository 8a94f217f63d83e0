/*
 * Cycles channels through the live windows from a thread that alternates one pass with a sleep. A
 * pass goes from run through Tick to CycleChannels, which compares each window's last opening with
 * its stay time. Two mutexes split the state: m_lock covers the task, the per-window arrays and
 * the pause flag, while m_stopMutex covers only the stop flag, so a stop request need not wait for
 * a pass. They are taken one after the other, never nested.
 */
#include "engine/tour/CProcessMonitorProject.h"

#include "core/formats/monitorscheme/XMLChannel.h"
#include "core/formats/monitorscheme/XMLTask.h"
#include "core/formats/monitorscheme/XMLWindow.h"
#include "core/util/CClock.h"
#include "engine/tour/IMonitorProjectHandler.h"

#include <algorithm>

namespace {
// Must have the same form as the handler's window key, since CycleChannels compares the two as
// text: device 5, channel 0 gives "5:0".
QString ChannelKey(const XMLChannel& channel)
{
    return QStringLiteral("%1:%2").arg(channel.id).arg(channel.no);
}
}  // namespace

CProcessMonitorProject::CProcessMonitorProject(IMonitorProjectHandler* handler) : m_handler(handler) {}

CProcessMonitorProject::~CProcessMonitorProject()
{
    {
        // The flag changes under the mutex so that the runner cannot test it, miss the
        // notification and then sleep out its full second.
        std::lock_guard lock(m_stopMutex);
        m_stop = true;
    }
    m_stopCv.notify_all();
    wait();
}

void CProcessMonitorProject::SetTask(const XMLTask* task, bool closeWindows)
{
    std::lock_guard lock(m_lock);
    if (!task) {
        m_task.reset();
    } else if (m_task) {
        m_task->CopyFrom(task);
    } else {
        m_task = task->Clone();
    }
    // The copy replaced the windows the per-window pointers pointed into.
    ClearWindowsLocked();
    m_closeWindows = closeWindows;
    m_fresh = true;
}

void CProcessMonitorProject::Start()
{
    {
        std::lock_guard lock(m_lock);
        m_paused = false;
    }
    {
        std::lock_guard lock(m_stopMutex);
        m_stop = false;
    }
    start(QThread::InheritPriority);
}

bool CProcessMonitorProject::Stop()
{
    {
        std::lock_guard lock(m_stopMutex);
        m_stop = true;
    }
    m_stopCv.notify_all();
    wait();
    // The thread has ended, so no pass overlaps the closing.
    std::lock_guard lock(m_lock);
    if (m_task)
        CloseTaskChannels();
    m_task.reset();
    ClearWindowsLocked();
    m_paused = false;
    return true;
}

void CProcessMonitorProject::SetPause(bool pause, bool closeWindows)
{
    {
        std::lock_guard lock(m_lock);
        m_paused = pause;
        // The thread keeps running while paused; its passes just return early in Tick.
        if (pause)
            return;
        if (closeWindows && m_task)
            m_handler->CloseWindows(m_task->GetWindowCount());
    }
    // The stop flag is cleared only when no thread runs, so resuming cannot cancel a stop that is
    // still being carried out.
    if (!isRunning()) {
        std::lock_guard lock(m_stopMutex);
        m_stop = false;
    }
    start(QThread::InheritPriority);
}

bool CProcessMonitorProject::HasTask() const
{
    std::lock_guard lock(m_lock);
    return m_task != nullptr;
}

void CProcessMonitorProject::run()
{
    for (;;) {
        {
            std::lock_guard lock(m_stopMutex);
            if (m_stop)
                break;
        }
        const int result = Tick();
        m_passes++;
        if (result != 1)
            continue;
        std::unique_lock lock(m_stopMutex);
        CClock::Current().WaitFor(m_stopCv, lock, 1000, [this] { return m_stop; });
    }
}

int CProcessMonitorProject::Tick()
{
    if (m_skip.exchange(false))
        return 0;
    std::lock_guard lock(m_lock);
    if (m_paused)
        return 1;
    if (m_task)
        CycleChannels();
    return 1;
}

void CProcessMonitorProject::ClearWindowsLocked()
{
    // Call with m_lock held whenever m_task is replaced or dropped, or m_current would point into
    // freed windows. A null current channel also means a stay of 0, so the next pass opens that
    // window at once.
    m_lastOpen.fill(0);
    m_current.fill(nullptr);
}

void CProcessMonitorProject::CycleChannels()
{
    if (m_fresh) {
        if (m_closeWindows)
            m_handler->CloseWindows(m_task->GetWindowCount());
        m_fresh = false;
        ClearWindowsLocked();
    }

    const int64_t now = CClock::Current().UtcSeconds();
    const int count = std::min(m_task->GetWindowCount(), kLiveWindows);
    for (int i = 0; i < count; ++i) {
        if (m_handler->IsWindowOccupied(i))
            continue;
        // Unsigned like the stay times: a clock set back counts as a long time gone.
        const auto elapsed = static_cast<uint32_t>(now - m_lastOpen[i]);
        const QString key = m_handler->GetWindowKey(i);
        XMLChannel* current = m_current[i];
        uint32_t stay = 0;
        if (current)
            stay = key.isEmpty() ? kEmptyRetrySeconds : static_cast<uint32_t>(current->timeSpan);
        // With a stay of 30 and an opening at second 1000, the window is left alone at 1029 and
        // moves on at 1030. An empty window is tried again after 10 seconds instead.
        if (elapsed < stay)
            continue;

        XMLWindow* window = m_task->GetWindow(i);
        XMLChannel* next = window ? window->GetNextChannelLoop(true) : nullptr;
        if (!next)
            continue;

        // If the window shows some other channel, the opening time is left alone, so the next pass
        // looks again instead of waiting a whole stay.
        if (next == current) {
            // A window with one channel: reopen it when it went empty, else keep it.
            if (key.isEmpty()) {
                m_handler->OpenChannel(next, i);
                m_lastOpen[i] = now;
            } else if (key == ChannelKey(*current)) {
                m_lastOpen[i] = now;
            }
            continue;
        }
        // The result is not needed: a window that stayed empty has an empty key and comes up again
        // after kEmptyRetrySeconds.
        m_handler->OpenChannel(next, i);
        m_current[i] = next;
        m_lastOpen[i] = now;
    }
}

void CProcessMonitorProject::CloseTaskChannels()
{
    const int count = std::clamp(m_task->GetWindowCount(), 0, XMLTask::kMaxWindows);
    for (int i = 0; i < count; ++i) {
        if (m_handler->IsWindowOccupied(i))
            continue;
        XMLWindow* window = m_task->GetWindow(i);
        if (!window)
            continue;
        for (const auto& channel : window->Channels())
            m_handler->CloseChannel(channel->id, channel->no, i);
    }
}
