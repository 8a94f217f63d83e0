#pragma once

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// Runs one callback once on its own thread. The callback holds its loop, checks its owner's
// stop flag and sleeps with MSleep between rounds; the owner sets the flag and waits.
//
// When the callback has returned, the thread runs its CThreadEnd releases (a database connection
// it opened, say) before run() returns, so nothing of it is left when wait() returns.
//
// Destroying a running CMyThread is safe: the destructor raises the thread's own stop request
// (which ends an MSleep at once and which a loop may poll with IsStopRequested), asks the
// thread's event loop to end and then waits for the callback to return.
class CMyThread : public QThread {
    Q_OBJECT
public:
    using Callback = int (*)(void* user);

    explicit CMyThread(QObject* parent = nullptr);
    ~CMyThread() override;

    // Stores the work; call before start().
    void SetCallback(Callback callback, void* user);

    // Asks the callback to finish: wakes an MSleep on this thread and makes IsStopRequested
    // true on it. Cleared by the next start().
    void RequestStop();

    // Sleeps the calling thread for `ms` of the process clock (CClock). On a CMyThread whose
    // stop was requested it returns at once.
    static void MSleep(int64_t ms);
    // Sleeps until the process clock's SteadyMs() reaches `deadline`; at once when it already
    // has, or on a CMyThread whose stop was requested.
    static void MSleepUntil(int64_t deadline);
    // True on a CMyThread whose stop was requested; false on any other thread.
    static bool IsStopRequested();

protected:
    void run() override;

private:
    std::atomic<Callback> m_callback{nullptr};
    std::atomic<void*> m_user{nullptr};
    std::mutex m_stopMutex;
    std::condition_variable m_stopCv;
    bool m_stop = false;        // guarded by m_stopMutex; cleared when run() begins
    bool m_destroying = false;  // guarded by m_stopMutex; never cleared
};
