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

}  // namespace
