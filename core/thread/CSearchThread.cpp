#include "core/thread/CSearchThread.h"

#include "core/thread/CThreadEnd.h"

CSearchThread::~CSearchThread()
{
    Wait();
}

bool CSearchThread::TryStart(Search search)
{
    std::lock_guard lock(m_mutex);
    if (m_busy)
        return false;
    m_busy = true;
    m_next = std::move(search);
    if (m_active)
        return true;  // the thread is delivering a result and takes this search next
    // A thread that ended its last round has left the lock for good: joining it is quick.
    if (m_thread.joinable())
        m_thread.join();
    m_active = true;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CSearchThread::Run()
{
    for (;;) {
        Search search;
        {
            std::lock_guard lock(m_mutex);
            search = std::move(m_next);
            m_next = nullptr;
        }
        Delivery deliver = search ? search() : Delivery();
        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
        }
        if (deliver)
            deliver();
        std::lock_guard lock(m_mutex);
        if (!m_busy) {
            m_active = false;
            break;
        }
    }
    // Before the thread lets a join return: what its searches held per thread is given back.
    CThreadEnd::Run();
}

void CSearchThread::Wait()
{
    std::thread finished;
    {
        std::lock_guard lock(m_mutex);
        finished = std::move(m_thread);
    }
    if (!finished.joinable())
        return;
    if (finished.get_id() == std::this_thread::get_id())
        finished.detach();  // waited for from its own delivery: it ends by itself
    else
        finished.join();
}
