#include "core/thread/CMyThread.h"
#include "core/util/CClock.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

struct Counter {
    std::atomic<int> runs{0};
};

int CountOnce(void* user)
{
    static_cast<Counter*>(user)->runs++;
    return 0;
}

TEST(MyThread, WithoutCallbackFinishesAtOnce)
{
    CMyThread thread;
    thread.start();
    EXPECT_TRUE(thread.wait(30000));
    EXPECT_TRUE(thread.isFinished());
}

TEST(MyThread, RestartRunsTheCallbackAgain)
{
    Counter counter;
    CMyThread thread;
    thread.SetCallback(&CountOnce, &counter);
    thread.start();
    ASSERT_TRUE(thread.wait(30000));
    thread.start();
    ASSERT_TRUE(thread.wait(30000));
    EXPECT_EQ(counter.runs, 2);
}

struct Loop {
    std::atomic<int> rounds{0};
    std::atomic<bool> ended{false};
};

int SleepingLoop(void* user)
{
    auto* loop = static_cast<Loop*>(user);
    while (!CMyThread::IsStopRequested()) {
        loop->rounds++;
        CMyThread::MSleep(60 * 60 * 1000);  // an hour: only a stop ends this sleep
    }
    loop->ended = true;
    return 0;
}

TEST(MyThread, DestroyingARunningThreadStopsAndJoinsIt)
{
    Loop loop;
    {
        CMyThread thread;
        thread.SetCallback(&SleepingLoop, &loop);
        thread.start();
        while (loop.rounds == 0)
            QThread::yieldCurrentThread();
    }  // must neither abort nor hang
    EXPECT_TRUE(loop.ended);
}

TEST(MyThread, MSleepFollowsTheProcessClock)
{
    CManualClock clock;
    CClockOverride scope(clock);
    Loop loop;
    CMyThread thread;
    thread.SetCallback(
        [](void* user) {
            auto* l = static_cast<Loop*>(user);
            for (int i = 0; i < 3; ++i) {
                CMyThread::MSleep(1000);
                l->rounds++;
            }
            return 0;
        },
        &loop);
    thread.start();
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(clock.WaitForSleepers(1));
        EXPECT_EQ(loop.rounds, i - 1);  // asleep until the clock moves
        clock.Advance(1000);
        while (loop.rounds < i)  // the round ends once the sleeper has woken
            QThread::yieldCurrentThread();
    }
    ASSERT_TRUE(thread.wait(30000));
    EXPECT_EQ(loop.rounds, 3);
}

// A loop reads the clock, decides, then sleeps until a time counted from that reading. When the
// clock moves between the reading and the sleep, the sleep must end at once: a sleep counted from
// its own later reading would sleep through the move, and a loop driven by a manual clock would
// miss the second it was waiting for.
struct DeadlineLoop {
    CManualClock* clock = nullptr;
    std::atomic<int64_t> reading{-1};
    std::atomic<bool> go{false};  // the test moves the clock, if it will, before setting this
    std::atomic<bool> woke{false};
};

int ReadThenSleepUntilTenLater(void* user)
{
    auto* l = static_cast<DeadlineLoop*>(user);
    const int64_t now = l->clock->SteadyMs();
    l->reading = now;
    while (!l->go)
        QThread::yieldCurrentThread();
    CMyThread::MSleepUntil(now + 10);
    l->woke = true;
    return 0;
}

TEST(MyThread, MSleepUntilEndsAtOnceWhenTheClockPassedTheDeadlineBeforeTheSleepBegan)
{
    CManualClock clock;
    CClockOverride scope(clock);
    DeadlineLoop loop;
    loop.clock = &clock;
    CMyThread thread;
    thread.SetCallback(&ReadThenSleepUntilTenLater, &loop);
    thread.start();
    while (loop.reading < 0)
        QThread::yieldCurrentThread();
    clock.Advance(1000);  // between the loop's reading and its sleep
    loop.go = true;
    ASSERT_TRUE(thread.wait(30000)) << "the sleep slept through a deadline already past";
    EXPECT_TRUE(loop.woke);
}

TEST(MyThread, MSleepUntilSleepsUntilTheClockReachesTheDeadline)
{
    CManualClock clock;
    CClockOverride scope(clock);
    DeadlineLoop loop;
    loop.clock = &clock;
    loop.go = true;
    CMyThread thread;
    thread.SetCallback(&ReadThenSleepUntilTenLater, &loop);
    thread.start();
    ASSERT_TRUE(clock.WaitForSleepers(1));
    clock.Advance(9);
    EXPECT_FALSE(thread.wait(50));
    EXPECT_FALSE(loop.woke);
    clock.Advance(1);
    ASSERT_TRUE(thread.wait(30000));
    EXPECT_TRUE(loop.woke);
}

}  // namespace
