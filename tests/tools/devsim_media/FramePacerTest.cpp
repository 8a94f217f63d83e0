#include "media/CFramePacer.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace devsim;
using namespace std::chrono_literals;

namespace {

// A clock the test moves by hand.
struct FakeClock {
    CFramePacer::TimePoint now{std::chrono::hours(1000)};
    CFramePacer::ClockFunction Function()
    {
        return [this] { return now; };
    }
};

} // namespace

TEST(FramePacerTest, CountsTheFramesDueAtEachMoment)
{
    struct Case {
        int fps;
        std::chrono::nanoseconds elapsed;
        int64_t due;
    };
    const Case cases[] = {
        {25, -1ns, 0},          // before the start nothing is due
        {25, 0ns, 1},           // frame 0 at the start itself
        {25, 39'999'999ns, 1},
        {25, 40ms, 2},
        {25, 1s, 26},
        {30, 33'333'333ns, 1},  // 1/30 s is 33,333,333.3 ns: not yet
        {30, 33'333'334ns, 2},
        {30, 1s, 31},
        {1, 999ms, 1},
        {0, 1s, 2},             // a zero rate is taken as one frame a second
        {25, std::chrono::hours(24 * 365 * 10), int64_t{25} * 3600 * 24 * 365 * 10 + 1},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        const CFramePacer pacer(c.fps, clock.now, clock.Function());
        clock.now += c.elapsed;
        EXPECT_EQ(pacer.DueCount(), c.due) << c.fps << " fps after " << c.elapsed.count() << " ns";
    }
}

TEST(FramePacerTest, DueTimeIsTheFirstMomentAFrameCounts)
{
    FakeClock clock;
    for (int fps : {1, 7, 25, 30, 60}) {
        const CFramePacer pacer(fps, clock.now, clock.Function());
        EXPECT_EQ(pacer.DueTime(0), clock.now);
        for (int64_t i = 0; i < 3 * fps + 2; ++i) {
            const auto due = pacer.DueTime(i);
            EXPECT_EQ(pacer.DueCount(due), i + 1) << fps << " fps, frame " << i;
            EXPECT_EQ(pacer.DueCount(due - 1ns), i) << fps << " fps, frame " << i;
        }
    }
}

TEST(FramePacerTest, AStreamingLoopSendsEachFrameOnceAndCatchesUpAfterAStall)
{
    FakeClock clock;
    const CFramePacer pacer(25, clock.now, clock.Function());
    int64_t sent = 0;
    const auto pump = [&] {
        for (const int64_t due = pacer.DueCount(); sent < due;)
            ++sent;
    };
    pump();
    EXPECT_EQ(sent, 1);
    clock.now = pacer.DueTime(sent) - 1ns;  // woke a little early
    pump();
    EXPECT_EQ(sent, 1);
    clock.now = pacer.DueTime(sent);
    pump();
    EXPECT_EQ(sent, 2);
    clock.now += 1s;  // a stall: everything due is counted, nothing twice
    pump();
    EXPECT_EQ(sent, 27);
}
