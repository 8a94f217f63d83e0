#pragma once

// Waiting in tests: on a condition while the event loop runs (never a fixed sleep), and
// measuring whether the GUI thread keeps answering while something waits.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace testwait {

// Only a failing test waits this long.
constexpr int kWaitMs = 30000;

// Runs the event loop until `done` or the deadline; `done` at the end.
inline bool SpinUntil(const std::function<bool()>& done, int ms = kWaitMs)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Ticks every 10 ms on the thread that creates it and adds up the time the thread did not
// answer: every gap between ticks beyond `stallMs` counts whole. A thread that is blocked or
// spinning without its events answers nothing, so its stalled share nears 1; a thread that runs
// its events stays near 0 even on a loaded machine, where a rare late tick costs little.
class EventLoopProbe {
public:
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
