#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// The one source of time for every timed behaviour: holds, cycles, watchdogs, retry waits,
// purges. Code asks CClock::Current() for "now" and sleeps or waits through it, never through
// std::chrono or QThread directly, so a test can install a CManualClock and drive time in
// microseconds of real time.
//
// Threads: Current() and every method may be called from any thread. Install() must not race
// with users of the clock it replaces (install before starting the threads under test,
// restore after stopping them; CClockOverride does both in a scope).
class CClock {
public:
    virtual ~CClock() = default;

    // The clock in use: the system clock unless a test installed another.
    static CClock& Current();
    // Installs `clock` (not owned; null restores the system clock).
    static void Install(CClock* clock);

    // Monotonic milliseconds since an arbitrary origin: for intervals and deadlines.
    virtual int64_t SteadyMs() const = 0;
    // Wall time in milliseconds since 1970 (UTC): for time stamps that are shown or stored.
    virtual int64_t UtcMs() const = 0;
    int64_t UtcSeconds() const { return UtcMs() / 1000; }

    // Blocks the caller for `ms` of this clock's time.
    virtual void SleepMs(int64_t ms) = 0;

    // Waits on `cv` until `pred` holds or `ms` of this clock's time have passed; returns the
    // final pred(). Wake-ups by notify are immediate; the wait re-checks the clock at least
    // every RealSliceMs() of real time, which is how a manual clock's Advance ends it.
    template <class Pred>
    bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t ms, Pred pred)
    {
        return WaitUntil(cv, lock, SteadyMs() + std::max<int64_t>(ms, 0), pred);
    }

    // As WaitFor, up to a deadline on SteadyMs(). A loop that decided from one reading of the
    // clock sleeps until a time computed from that reading: a move of the clock between the
    // reading and the wait then ends the wait at once instead of being slept through.
    template <class Pred>
    bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t deadline, Pred pred)
    {
        WaitBegins();
        bool done = pred();
        while (!done) {
            const int64_t left = deadline - SteadyMs();
            if (left <= 0)
                break;
            if (AdvanceForWait(left)) {
                done = pred();
                continue;
            }
            cv.wait_for(lock, std::chrono::milliseconds(std::min(left, RealSliceMs())));
            done = pred();
        }
        WaitEnds();
        return done;
    }

protected:
    // Longest real-time wait before the clock is read again.
    virtual int64_t RealSliceMs() const = 0;
    // Bracket a WaitFor, so a manual clock can count waiters as sleepers.
    virtual void WaitBegins() {}
    virtual void WaitEnds() {}
    // A clock that moves time itself (auto-advance) jumps to the deadline instead of waiting.
    virtual bool AdvanceForWait(int64_t) { return false; }
};

// The real clock: steady_clock and system_clock.
class CSystemClock final : public CClock {
public:
    int64_t SteadyMs() const override;
    int64_t UtcMs() const override;
    void SleepMs(int64_t ms) override;

protected:
    int64_t RealSliceMs() const override { return INT64_C(1) << 40; }
};

// A clock that moves only when told to. Sleepers and waiters wake once Advance has moved the
// time past their deadline. With auto-advance on, SleepMs moves the time itself and returns at
// once, which runs sleep-paced loops at full speed.
class CManualClock final : public CClock {
public:
    explicit CManualClock(int64_t utcMs = INT64_C(1700000000000), int64_t steadyMs = 1000);

    int64_t SteadyMs() const override;
    int64_t UtcMs() const override;
    void SleepMs(int64_t ms) override;

    void Advance(int64_t ms);
    void SetUtcMs(int64_t utcMs);
    void SetAutoAdvance(bool on);
    // Number of threads blocked in SleepMs right now (lets a test wait until a loop sleeps).
    int Sleepers() const;
    // Blocks (real time, at most `realTimeoutMs`) until at least `n` threads sleep on this
    // clock; true when they do. Lets a test step a loop: wait for its sleep, then Advance.
    bool WaitForSleepers(int n, int64_t realTimeoutMs = 5000) const;
    // Sleeps and waits begun on this clock so far. Sleepers() still counts a sleeper that Advance
    // has woken until that thread has run on; a test that must know a loop has looked at the new
    // time and gone back to sleep waits for a sleep begun after its Advance instead.
    int64_t SleepsBegun() const;
    // Blocks (real time, at most `realTimeoutMs`) until more than `begun` sleeps have begun and a
    // thread sleeps on this clock; true when so.
    bool WaitForSleepAfter(int64_t begun, int64_t realTimeoutMs = 5000) const;

protected:
    int64_t RealSliceMs() const override { return 1; }
    void WaitBegins() override;
    void WaitEnds() override;
    bool AdvanceForWait(int64_t ms) override;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    int64_t m_steadyMs;
    int64_t m_utcMs;
    bool m_autoAdvance = false;
    int m_sleepers = 0;
    int64_t m_sleepsBegun = 0;
};

// Installs a clock for the life of a scope, then restores the previous one.
class CClockOverride {
public:
    explicit CClockOverride(CClock& clock);
    ~CClockOverride();
    CClockOverride(const CClockOverride&) = delete;
    CClockOverride& operator=(const CClockOverride&) = delete;

private:
    CClock* m_previous;
};
