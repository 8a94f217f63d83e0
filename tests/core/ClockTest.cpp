/*
 * Exercises the process-wide clock and its hand-driven replacement. The threaded tests block a
 * thread on the manual clock, wait until it counts as a sleeper, and only then move the time, so
 * no result hangs on real delays.
 */
#include "core/util/CClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(Clock, SystemClockIsInstalledByDefault)
{
    CClock& clock = CClock::Current();
    EXPECT_NE(dynamic_cast<CSystemClock*>(&clock), nullptr);
    EXPECT_GT(clock.UtcSeconds(), 1600000000);
}

TEST(Clock, OverrideInstallsAndRestores)
{
    // UTC comes first, in milliseconds, then the steady time: 5000 reads back as 5 seconds, 100 as
    // it is.
    CManualClock manual(5000, 100);
    {
        CClockOverride scope(manual);
        EXPECT_EQ(&CClock::Current(), &manual);
        EXPECT_EQ(CClock::Current().SteadyMs(), 100);
        EXPECT_EQ(CClock::Current().UtcSeconds(), 5);
    }
    EXPECT_NE(&CClock::Current(), &manual);
}

TEST(Clock, ManualSleepEndsWhenAdvancedPastItsDeadline)
{
    CManualClock clock;
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
        clock.SleepMs(1000);
        woke = true;
    });
    // If the time moved before the thread slept, its deadline would lie 1000 ms past the last
    // advance and join would hang.
    ASSERT_TRUE(clock.WaitForSleepers(1));
    clock.Advance(999);
    EXPECT_EQ(clock.Sleepers(), 1);
    EXPECT_FALSE(woke);
    clock.Advance(1);
    sleeper.join();
    EXPECT_TRUE(woke);
}

TEST(Clock, ManualWaitForEndsOnPredicateOrDeadline)
{
    CManualClock clock;
    std::mutex m;
    std::condition_variable cv;
    bool flag = false;
    std::atomic<int> result{-1};
    std::thread waiter([&] {
        std::unique_lock lock(m);
        result = clock.WaitFor(cv, lock, 10000, [&] { return flag; }) ? 1 : 0;
    });
    ASSERT_TRUE(clock.WaitForSleepers(1));
    clock.Advance(10000);
    waiter.join();
    EXPECT_EQ(result, 0);

    std::thread waiter2([&] {
        std::unique_lock lock(m);
        result = clock.WaitFor(cv, lock, 10000, [&] { return flag; }) ? 1 : 0;
    });
    ASSERT_TRUE(clock.WaitForSleepers(1));
    {
        // The time stands still in this half, so only the flag and the notify can end the wait.
        // Setting the flag under the mutex keeps the change from falling between the waiter's
        // check and its block.
        std::lock_guard lock(m);
        flag = true;
    }
    cv.notify_all();
    waiter2.join();
    EXPECT_EQ(result, 1);
}

TEST(Clock, AutoAdvanceRunsSleepsAtOnce)
{
    CManualClock clock(0, 0);
    clock.SetAutoAdvance(true);
    for (int i = 0; i < 100; ++i)
        clock.SleepMs(1000);
    EXPECT_EQ(clock.SteadyMs(), 100000);
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock lock(m);
    // With a predicate that stays false, the wait itself moves the time by its full 500 ms.
    EXPECT_FALSE(clock.WaitFor(cv, lock, 500, [] { return false; }));
    EXPECT_EQ(clock.SteadyMs(), 100500);
}

}  // namespace
