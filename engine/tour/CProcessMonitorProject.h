#pragma once

#include <QThread>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class IMonitorProjectHandler;
class XMLChannel;
class XMLProject;
class XMLTask;

// Runs one tour: once a second it walks the task's windows and, in every window the operator
// does not use, opens the window's next channel once the current one has been shown for its
// stay time. It touches windows only through its IMonitorProjectHandler.
//
// Time: "now" is CClock's wall time in seconds and the one-second sleep runs on CClock, so a
// test drives passes with a CManualClock (or calls Tick itself).
//
// Threads: SetTask, Start and Stop are called on the GUI thread; passes run on the runner's
// own thread. The lock is held during every pass and by SetTask and SetPause, so a task is
// never swapped under a running pass.
class CProcessMonitorProject : public QThread {
    Q_OBJECT
public:
    static constexpr int kLiveWindows = 36;  // windows beyond the live grid are not run
    static constexpr int kEmptyRetrySeconds = 10;

    explicit CProcessMonitorProject(IMonitorProjectHandler* handler);
    // Stops the thread (without closing windows) if it still runs.
    ~CProcessMonitorProject() override;

    // Copies the task; the next pass starts it from scratch (closing its windows first when
    // closeWindows is set). A null task discards the current one.
    void SetTask(const XMLTask* task, bool closeWindows);
    // Clears paused and stop and starts the thread (nothing when it already runs).
    void Start();
    // Ends the thread and waits for it, then closes the task's channels in the calling thread
    // and discards the task. True.
    bool Stop();
    // Pauses or resumes the passes; resuming closes the task's windows when asked and starts
    // the thread when it is not running.
    void SetPause(bool pause, bool closeWindows);

    // One pass: 0 when it was skipped, 1 otherwise (the thread then sleeps a second).
    int Tick();

    bool HasTask() const;
    // Number of passes run so far (tests step the thread with it).
    int PassCount() const { return m_passes.load(); }

protected:
    void run() override;

private:
    void CycleChannels();
    void CloseTaskChannels();
    void ClearWindowsLocked();

    IMonitorProjectHandler* const m_handler;

    mutable std::mutex m_lock;  // held during every pass
    std::unique_ptr<XMLTask> m_task;
    std::array<int64_t, kLiveWindows> m_lastOpen{};
    std::array<XMLChannel*, kLiveWindows> m_current{};  // into m_task's windows
    bool m_fresh = true;
    bool m_paused = false;
    bool m_closeWindows = true;
    std::atomic<bool> m_skip{false};

    std::mutex m_stopMutex;
    std::condition_variable m_stopCv;
    bool m_stop = false;  // guarded by m_stopMutex

    std::atomic<int> m_passes{0};
};
