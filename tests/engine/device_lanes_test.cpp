// The lanes the configuration module runs its device work on: one device's work after another,
// devices side by side, the spacing of what waited kept, and nothing left running or queued
// once they stop.
#include "engine/modules/CDeviceLanes.h"
#include "engine/sdk/CAbandonedCalls.h"
#include "tests/support/TestWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A task that holds its lane until the test lets it go.
class Gate {
public:
    CDeviceLanes::Task Hold()
    {
        return [this] {
            std::unique_lock lock(m_mutex);
            ++m_waiting;
            m_cv.notify_all();
            m_cv.wait(lock, [this] { return m_open; });
        };
    }
    bool WaitHeld()
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(testwait::kWaitMs), [this] { return m_waiting > 0; });
    }
    void Open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_waiting = 0;
    bool m_open = false;
};

// What the tasks did, in the order they did it.
class Journal {
public:
    CDeviceLanes::Task Note(int what)
    {
        return [this, what] {
            std::lock_guard lock(m_mutex);
            m_entries.push_back({what, Clock::now()});
        };
    }
    std::vector<int> Order() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<int> order;
        for (const auto& e : m_entries)
            order.push_back(e.what);
        return order;
    }
    Clock::time_point When(int what) const
    {
        std::lock_guard lock(m_mutex);
        for (const auto& e : m_entries)
            if (e.what == what)
                return e.when;
        return {};
    }
    size_t Size() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries.size();
    }

private:
    struct Entry {
        int what;
        Clock::time_point when;
    };
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

TEST(DeviceLanesTest, AHeldLaneHoldsOnlyItsOwnWorkWhichThenFollowsInOrder)
{
    CDeviceLanes lanes;
    Gate gate;
    Journal journal;
    ASSERT_TRUE(lanes.Post(1, gate.Hold()));
    ASSERT_TRUE(gate.WaitHeld());
    for (int what : {11, 12, 13})
        ASSERT_TRUE(lanes.Post(1, journal.Note(what)));
    for (int what : {21, 22})
        ASSERT_TRUE(lanes.Post(2, journal.Note(what)));
    ASSERT_TRUE(lanes.Post(3, journal.Note(31)));

    ASSERT_TRUE(testwait::PollUntil([&] { return journal.Size() == 3; })) << "lanes 2 and 3 waited for lane 1";
    EXPECT_TRUE(testwait::PollUntil([&] { return lanes.LaneCount() == 1; })) << "the idle lanes kept their threads";
    std::vector<int> others = journal.Order();
    std::erase(others, 31);  // lanes 2 and 3 run side by side
    EXPECT_EQ(others, (std::vector<int>{21, 22}));
    EXPECT_TRUE(testwait::PollUntil([&] { return lanes.InHandCount() == 4; }))
        << "the held task and the three behind it: " << lanes.InHandCount();

    gate.Open();
    ASSERT_TRUE(testwait::PollUntil([&] { return lanes.InHandCount() == 0; }));
    const std::vector<int> all = journal.Order();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(std::vector<int>(all.begin() + 3, all.end()), (std::vector<int>{11, 12, 13}));
    EXPECT_TRUE(testwait::PollUntil([&] { return lanes.LaneCount() == 0; })) << "a finished lane kept its thread";
}

// A start and a stop posted while their lane is held come out as far apart as they went in,
// however long the hold lasted.
TEST(DeviceLanesTest, WorkThatWaitedKeepsTheSpacingItWasPostedWith)
{
    CDeviceLanes lanes;
    Gate gate;
    Journal journal;
    ASSERT_TRUE(lanes.Post(7, gate.Hold()));
    ASSERT_TRUE(gate.WaitHeld());
    ASSERT_TRUE(lanes.Post(7, journal.Note(1)));
    const Clock::time_point startPosted = Clock::now();
    // The operator holds the button for a while.
    constexpr auto kHeld = std::chrono::milliseconds(300);
    ASSERT_TRUE(testwait::PollUntil([&] { return Clock::now() - startPosted >= kHeld; }));
    ASSERT_TRUE(lanes.Post(7, journal.Note(2)));
    gate.Open();
    ASSERT_TRUE(testwait::PollUntil([&] { return journal.Size() == 2; }));
    EXPECT_EQ(journal.Order(), (std::vector<int>{1, 2}));
    EXPECT_GE(journal.When(2) - journal.When(1), kHeld);
}

TEST(DeviceLanesTest, StopDropsWhatHasNotBegunAndReturnsOnceTheRunningWorkHas)
{
    CDeviceLanes lanes;
    Gate gate;
    Journal journal;
    ASSERT_TRUE(lanes.Post(1, gate.Hold()));
    ASSERT_TRUE(gate.WaitHeld());
    ASSERT_TRUE(lanes.Post(1, journal.Note(1)));
    EXPECT_FALSE(lanes.Stop(0)) << "a lane still runs";
    EXPECT_FALSE(lanes.Post(2, journal.Note(2))) << "posted after the stop";

    auto stopped = std::async(std::launch::async, [&] { return lanes.Stop(-1); });
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "the stop did not wait for the running task";
    gate.Open();
    EXPECT_TRUE(stopped.get());
    EXPECT_EQ(lanes.LaneCount(), 0u);
    EXPECT_EQ(lanes.InHandCount(), 0u);
    EXPECT_EQ(journal.Size(), 0u) << "work that had not begun ran after the stop";

    lanes.Start();
    ASSERT_TRUE(lanes.Post(2, journal.Note(3)));
    ASSERT_TRUE(testwait::PollUntil([&] { return lanes.InHandCount() == 0; }));
    EXPECT_EQ(journal.Order(), std::vector<int>{3});
}

// A device that does not answer holds its lane's call for as long as its link lives; the end
// does not wait that long. The lane is given up while its call hangs, its owner goes, and once
// the call returns, the task writes nothing of its answer and touches nothing of the lanes (the
// sanitizer build sees any use); its thread then ends for the adapter registry to join. The
// other device's lane, which had ended in order, is not given up.
TEST(DeviceLanesTest, ALaneHungInADeviceCallIsGivenUpAndWritesNothingOnceTheCallReturns)
{
    auto lanes = std::make_unique<CDeviceLanes>();
    Gate device;
    Journal journal;
    ASSERT_TRUE(lanes->Post(1, [&] {
        CDeviceLanes::DeviceCall([&] {
            device.Hold()();
            return true;
        });
        journal.Note(1)();  // the answer stored
    }));
    ASSERT_TRUE(device.WaitHeld());
    ASSERT_TRUE(lanes->Post(2, journal.Note(2)));
    ASSERT_TRUE(testwait::PollUntil([&] { return lanes->LaneCount() == 1; }));

    EXPECT_FALSE(lanes->Stop(0)) << "the hung lane still runs";
    EXPECT_EQ(lanes->Abandon(), 1u);
    EXPECT_EQ(lanes->LaneCount(), 0u);
    EXPECT_EQ(lanes->InHandCount(), 0u);
    EXPECT_EQ(CAbandonedCalls::Count(), 1u);
    lanes.reset();  // the module goes at the end, before the adapters are closed

    device.Open();  // the adapter closed: the call returns
    EXPECT_TRUE(CAbandonedCalls::JoinAll(testwait::kWaitMs)) << "the given-up thread did not end";
    EXPECT_EQ(CAbandonedCalls::Count(), 0u);
    EXPECT_EQ(journal.Order(), std::vector<int>{2}) << "the given-up task went on after its device call";
}

}  // namespace
