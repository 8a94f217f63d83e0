#pragma once

// Waiting in tests: on a condition while the event loop runs (never a fixed sleep), on one that
// other threads make true where no event loop may run, on a child program's output, and
// measuring whether the GUI thread keeps answering while something waits.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace testwait {

// Only a failing test waits this long.
constexpr int kWaitMs = 30000;
// The same for a wait behind another program's start or a simulated device's first streams,
// which a loaded machine may take long over.
constexpr int kLongWaitMs = 60000;

// A bound that a behaviour promises (video back within 2 s, say) holds for the program as built
// for use; the sanitizer build runs two to three times slower, so there the bound stretches by
// this factor instead of failing on the instrumentation's cost.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSlowdown = 3;
#else
constexpr int kSlowdown = 1;
#endif

// A wait behind a whole program's start-up or end (its window built, its backup program started,
// its devices' first streams, its recordings closed): a long wait, stretched as above, since the
// sanitized programs do all of it at their pace. A test that waits through several of these in a
// row still ends well inside its CTest time limit, which stays the guard against a hang.
constexpr int kProgramWaitMs = kLongWaitMs * kSlowdown;

// Runs the event loop until `done` or the deadline; whether `done` came. `done` is not asked
// again once it held, so it may take what it waits for (a message off a queue, say). A short nap
// between rounds leaves the processor to the threads that make `done` true.
inline bool SpinUntil(const std::function<bool()>& done, int ms = kWaitMs)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Checks `done` every millisecond until it holds or the deadline passes, as SpinUntil, but
// without running any event loop: for waits on other threads where events must stay queued.
inline bool PollUntil(const std::function<bool()>& done, int ms = kWaitMs)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Takes `step` (a second of a manual clock, say) until `done`, up to `steps` times, and gives
// each step up to `settleMs` of real time to show, with the event loop running or (`events`
// false) without it.
inline bool StepUntil(const std::function<void()>& step, const std::function<bool()>& done, int steps,
                      int settleMs = 300, bool events = true)
{
    if (done())
        return true;
    for (int i = 0; i < steps; ++i) {
        step();
        if (events ? SpinUntil(done, settleMs) : PollUntil(done, settleMs))
            return true;
    }
    return false;
}

// Reads a child program's standard output into `seen` until it holds `text`, the program ends
// or the deadline passes; whether `text` came.
inline bool ReadUntil(QProcess& process, const QByteArray& text, QByteArray& seen, int ms = kWaitMs)
{
    QDeadlineTimer deadline(ms);
    while (!seen.contains(text) && !deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        seen += process.readAllStandardOutput();
    }
    seen += process.readAllStandardOutput();
    return seen.contains(text);
}

// Ticks every 10 ms on the thread that creates it and adds up the time the thread did not
// answer: every gap between ticks beyond `stallMs` counts whole. A thread that is blocked or
// spinning without its events answers nothing, so its stalled share nears 1; a thread that runs
// its events stays near 0 even on a loaded machine, where a rare late tick costs little.
class EventLoopProbe {
public:
    // A stalled share at or above this is a thread that did not run its events. Half, not less:
    // on a loaded machine of two cores one late tick alone can cost a quarter of a second.
    static constexpr double kNotAnswering = 0.5;

    explicit EventLoopProbe(int stallMs = 100) : m_stallMs(stallMs)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    }
    void Start()
    {
        m_stalledMs = 0;
        m_longestMs = 0;
        m_total.start();
        m_last.start();
        m_timer.start();
    }
    // Counts the time since the last tick too, so a stall that lasts to the end is seen.
    void Stop()
    {
        Tick();
        m_timer.stop();
        m_totalMs = m_total.elapsed();
    }
    double StalledShare() const { return m_totalMs > 0 ? double(m_stalledMs) / double(m_totalMs) : 0.0; }
    qint64 LongestGapMs() const { return m_longestMs; }
    qint64 MeasuredMs() const { return m_totalMs; }

private:
    void Tick()
    {
        const qint64 gap = m_last.restart();
        m_longestMs = std::max(m_longestMs, gap);
        if (gap > m_stallMs)
            m_stalledMs += gap;
    }

    QTimer m_timer;
    QElapsedTimer m_total;
    QElapsedTimer m_last;
    int m_stallMs;
    qint64 m_stalledMs = 0;
    qint64 m_longestMs = 0;
    qint64 m_totalMs = 0;
};

}  // namespace testwait
