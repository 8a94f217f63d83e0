/*
 * Keeps the pointer to the clock in use and implements the real clock and the one moved by hand.
 * The manual clock guards its two times and its sleeper counts with one mutex, and one condition
 * variable announces changes to them. Threads in SleepMs block on that variable, while WaitUntil
 * blocks on its caller's variable and reaches this clock through WaitBegins, AdvanceForWait and
 * WaitEnds.
 */
#include "core/util/CClock.h"

#include <atomic>
#include <thread>

namespace {
CSystemClock g_systemClock;
std::atomic<CClock*> g_current{&g_systemClock};
}

CClock& CClock::Current() { return *g_current.load(std::memory_order_acquire); }

void CClock::Install(CClock* clock)
{
    // Release pairs with the acquire in Current: a thread that sees the new pointer also sees the
    // clock behind it fully built.
    g_current.store(clock ? clock : &g_systemClock, std::memory_order_release);
}

int64_t CSystemClock::SteadyMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t CSystemClock::UtcMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void CSystemClock::SleepMs(int64_t ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

CManualClock::CManualClock(int64_t utcMs, int64_t steadyMs) : m_steadyMs(steadyMs), m_utcMs(utcMs) {}

int64_t CManualClock::SteadyMs() const
{
    std::lock_guard lock(m_mutex);
    return m_steadyMs;
}

int64_t CManualClock::UtcMs() const
{
    std::lock_guard lock(m_mutex);
    return m_utcMs;
}

void CManualClock::SleepMs(int64_t ms)
{
    std::unique_lock lock(m_mutex);
    if (ms <= 0)
        return;
    if (m_autoAdvance) {
        m_steadyMs += ms;
        m_utcMs += ms;
        m_changed.notify_all();
        lock.unlock();
        std::this_thread::yield();
        return;
    }
    // Fixed under the lock, so no Advance can slip in between reading the time and waiting. At
    // 1000, SleepMs(500) waits for 1500: Advance(200) leaves it asleep, a further Advance(300)
    // wakes it.
    const int64_t deadline = m_steadyMs + ms;
    ++m_sleepers;
    ++m_sleepsBegun;
    m_changed.notify_all();
    // Switching auto-advance on also ends the sleep, even before the deadline, and does not add
    // the remaining time.
    m_changed.wait(lock, [&] { return m_steadyMs >= deadline || m_autoAdvance; });
    --m_sleepers;
}

void CManualClock::Advance(int64_t ms)
{
    std::lock_guard lock(m_mutex);
    if (ms > 0) {
        m_steadyMs += ms;
        m_utcMs += ms;
    }
    m_changed.notify_all();
}

void CManualClock::SetUtcMs(int64_t utcMs)
{
    std::lock_guard lock(m_mutex);
    // Only wall time moves, so deadlines on steady time stay put and no sleeper has to be woken.
    m_utcMs = utcMs;
}

void CManualClock::SetAutoAdvance(bool on)
{
    std::lock_guard lock(m_mutex);
    m_autoAdvance = on;
    m_changed.notify_all();
}

int CManualClock::Sleepers() const
{
    std::lock_guard lock(m_mutex);
    return m_sleepers;
}

bool CManualClock::WaitForSleepers(int n, int64_t realTimeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), [&] { return m_sleepers >= n; });
}

int64_t CManualClock::SleepsBegun() const
{
    std::lock_guard lock(m_mutex);
    return m_sleepsBegun;
}

bool CManualClock::WaitForSleepAfter(int64_t begun, int64_t realTimeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(realTimeoutMs),
                              [&] { return m_sleepsBegun > begun && m_sleepers > 0; });
}

void CManualClock::WaitBegins()
{
    std::lock_guard lock(m_mutex);
    // WaitUntil calls this with the caller's own mutex held, so the lock order is that mutex
    // first, then m_mutex.
    ++m_sleepers;
    ++m_sleepsBegun;
    m_changed.notify_all();
}

void CManualClock::WaitEnds()
{
    std::lock_guard lock(m_mutex);
    --m_sleepers;
}

bool CManualClock::AdvanceForWait(int64_t ms)
{
    std::lock_guard lock(m_mutex);
    // False sends WaitUntil back to waiting in short real slices; true means the time left has
    // been added, so its deadline is reached.
    if (!m_autoAdvance)
        return false;
    m_steadyMs += ms;
    m_utcMs += ms;
    m_changed.notify_all();
    return true;
}

// The previous clock is read before the body installs the new one; nested overrides must therefore
// end in reverse order.
CClockOverride::CClockOverride(CClock& clock) : m_previous(&CClock::Current()) { CClock::Install(&clock); }

CClockOverride::~CClockOverride() { CClock::Install(m_previous); }
