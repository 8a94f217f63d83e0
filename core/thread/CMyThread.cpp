#include "core/thread/CMyThread.h"

#include "core/thread/CThreadEnd.h"
#include "core/util/CClock.h"

namespace {
thread_local CMyThread* t_current = nullptr;
}

CMyThread::CMyThread(QObject* parent) : QThread(parent) {}

CMyThread::~CMyThread()
{
    // QThread aborts the process when it is destroyed while running; stop and join instead.
    if (isRunning()) {
        {
            std::lock_guard lock(m_stopMutex);
            m_destroying = true;
        }
        RequestStop();
        exit(0);
        wait();
    }
    m_callback.store(nullptr);
}

void CMyThread::SetCallback(Callback callback, void* user)
{
    m_user.store(user);
    m_callback.store(callback);
}

void CMyThread::RequestStop()
{
    {
        std::lock_guard lock(m_stopMutex);
        m_stop = true;
    }
    m_stopCv.notify_all();
}

void CMyThread::MSleep(int64_t ms)
{
    CMyThread* self = t_current;
    if (!self) {
        CClock::Current().SleepMs(ms);
        return;
    }
    std::unique_lock lock(self->m_stopMutex);
    CClock::Current().WaitFor(self->m_stopCv, lock, ms, [self] { return self->m_stop || self->m_destroying; });
}

void CMyThread::MSleepUntil(int64_t deadline)
{
    CClock& clock = CClock::Current();
    CMyThread* self = t_current;
    if (!self) {
        clock.SleepMs(deadline - clock.SteadyMs());
        return;
    }
    std::unique_lock lock(self->m_stopMutex);
    clock.WaitUntil(self->m_stopCv, lock, deadline, [self] { return self->m_stop || self->m_destroying; });
}

bool CMyThread::IsStopRequested()
{
    CMyThread* self = t_current;
    if (!self)
        return false;
    std::lock_guard lock(self->m_stopMutex);
    return self->m_stop || self->m_destroying;
}

void CMyThread::run()
{
    {
        std::lock_guard lock(m_stopMutex);
        m_stop = false;
    }
    t_current = this;
    const Callback callback = m_callback.load();
    if (callback)
        callback(m_user.load());
    // Still on this thread and before wait() can return: what the callback's work holds per
    // thread is given back while the owner cannot yet have gone on.
    CThreadEnd::Run();
    t_current = nullptr;
}
