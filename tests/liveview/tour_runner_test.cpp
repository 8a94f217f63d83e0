// The tour runner against the live window records and the live-view handle, with the engine's
// router and a recording live-video module behind them, on a manual clock.

#include "core/formats/monitorscheme/XMLTask.h"
#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/store/CDataManager.h"
#include "core/util/CClock.h"
#include "engine/tour/CProcessMonitorProject.h"
#include "engine/tour/IMonitorProjectHandler.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/tour/CProjectCommandHandler.h"
#include "support/CFakeModule.h"
#include "support/CTestShell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Ch {
    int device;
    int channel;
    int seconds;
    int stream = 2;
};

std::unique_ptr<XMLTask> MakeTask(const std::vector<std::vector<Ch>>& windows)
{
    auto task = std::make_unique<XMLTask>(1, "tour", static_cast<int32_t>(windows.size()));
    task->SetWindowCount(static_cast<int>(windows.size()));
    for (size_t i = 0; i < windows.size(); ++i)
        for (const Ch& c : windows[i])
            task->GetWindow(static_cast<int>(i))->AddChannel(c.device, c.channel, c.stream, c.seconds, -1);
    return task;
}

class TourRunnerTest : public ::testing::Test {
protected:
    TourRunnerTest()
        : m_override(m_clock), m_shell(Options())
    {
    }

    // Every module is a recorder: the engine's own modules have threads that sleep on the
    // clock, and the stepping test must know that the one sleeper it waits for is the tour's.
    CTestShell::Options Options()
    {
        CTestShell::Options o;
        o.modules = [this](int id, CProcessBase* router) -> std::unique_ptr<CProcessBase> {
            auto m = std::make_unique<CFakeModule>(router, id);
            if (id == MODULE_REALPLAY)
                m_live = m.get();
            return m;
        };
        return o;
    }

    CPlayWndInfo* Wnd(int i) { return m_shell.Hub().GetLiveWnd(i); }

    // "<device>:<channel>" the window shows, "" when idle.
    std::string Shows(int i)
    {
        const PLAY_WND_STATE s = Wnd(i)->Get();
        if (s.state == WND_STATE_IDLE)
            return "";
        return std::to_string(s.deviceId) + ":" + std::to_string(s.channel);
    }

    void OperatorOpens(int i, int device, int channel)
    {
        Wnd(i)->Update([&](PLAY_WND_STATE& s) {
            s.state = WND_STATE_LIVE;
            s.source = WND_OPEN_OPERATOR;
            s.playStatus = 1;
            s.deviceId = device;
            s.channel = channel;
            s.stream = 1;
        });
    }

    // Every command the live-video module received so far, once `n` have arrived.
    std::vector<MODULE_MSG> LiveCommands(size_t n)
    {
        EXPECT_TRUE(m_live->WaitHandled(n, 30000));
        EXPECT_TRUE(m_shell.Settle(30000));
        std::vector<MODULE_MSG> all = m_live->Requests();
        const auto notices = m_live->Notices();
        all.insert(all.end(), notices.begin(), notices.end());
        return all;
    }
    static int Count(const std::vector<MODULE_MSG>& msgs, int type)
    {
        int n = 0;
        for (const auto& m : msgs)
            n += m.msg.type == type;
        return n;
    }

    CManualClock m_clock;
    CClockOverride m_override;
    CFakeModule* m_live = nullptr;
    CTestShell m_shell;
    CProjectCommandHandler m_handler;
};

TEST_F(TourRunnerTest, WindowsCycleThroughTheirChannelsWithTheirStayTimes)
{
    // Window 0: A 20 s, B 5 s. Window 1: C 30 s, D 10 s; the operator takes window 1 at 12 s.
    auto task = MakeTask({{{1, 0, 20}, {1, 1, 5}}, {{2, 0, 30}, {2, 1, 10}}});
    CProcessMonitorProject& runner = m_handler.Runner();
    runner.SetTask(task.get(), false);

    std::map<int, std::string> window0;  // second -> what window 0 started showing
    std::string last0;
    for (int t = 0; t <= 60; ++t) {
        if (t == 12)
            OperatorOpens(1, 9, 3);
        runner.Tick();
        if (Shows(0) != last0)
            window0[t] = last0 = Shows(0);
        if (t == 0) {
            EXPECT_EQ(Shows(1), "2:0");
        }
        m_clock.Advance(1000);
    }
    const std::map<int, std::string> expected{{0, "1:0"}, {20, "1:1"}, {25, "1:0"}, {45, "1:1"}, {50, "1:0"}};
    EXPECT_EQ(window0, expected);
    // The operator's window was never touched again: C would have moved on at 30 s.
    EXPECT_EQ(Shows(1), "9:3");
    EXPECT_EQ(Wnd(1)->GetSource(), WND_OPEN_OPERATOR);
    EXPECT_EQ(Wnd(0)->GetSource(), WND_OPEN_TOUR);

    // Opens: 5 in window 0, 1 in window 1; each switch in window 0 closed the previous video.
    const auto cmds = LiveCommands(6 + 4);
    EXPECT_EQ(Count(cmds, CMD_LIVE_OPEN), 6);
    EXPECT_EQ(Count(cmds, CMD_LIVE_CLOSE_WINDOW), 4);
    for (const auto& m : cmds) {
        if (m.msg.type == CMD_LIVE_OPEN) {
            EXPECT_EQ(m.msg.kind, MSG_KIND_NOTICE);
            EXPECT_EQ(m.msg.Get(MsgLiveOpen::Source), WND_OPEN_TOUR);
            EXPECT_EQ(m.msg.Get(MsgLiveOpen::Stream), 2);  // the channel's stream, unchanged
        } else {
            EXPECT_EQ(m.msg.Get(MsgLiveCloseWindow::WindowIndex), 0);
            EXPECT_EQ(m.msg.Get(MsgLiveCloseWindow::Source), WND_OPEN_TOUR);
        }
    }
}

TEST_F(TourRunnerTest, OneChannelWindowIsKeptWhileShownAndRetriedTenSecondsAfterItWentEmpty)
{
    auto task = MakeTask({{{5, 2, 4}}});
    CProcessMonitorProject& runner = m_handler.Runner();
    runner.SetTask(task.get(), false);
    runner.Tick();
    EXPECT_EQ(Shows(0), "5:2");
    for (int t = 1; t <= 28; ++t) {  // shown: confirmed every 4 s, never reopened
        m_clock.Advance(1000);
        runner.Tick();
    }
    // Just after the confirmation at 28 s the video failed (the live view resets the record):
    // the window is retried 10 s after it was last seen showing its channel.
    Wnd(0)->Reset();
    for (int t = 1; t <= 9; ++t) {
        m_clock.Advance(1000);
        runner.Tick();
        EXPECT_EQ(Shows(0), "") << t;
    }
    m_clock.Advance(1000);
    runner.Tick();
    EXPECT_EQ(Shows(0), "5:2");
    EXPECT_EQ(Count(LiveCommands(2), CMD_LIVE_OPEN), 2);
}

TEST_F(TourRunnerTest, ClosingWindowsFirstClosesUserWindowsOnlyWhenAsked)
{
    auto task = MakeTask({{{1, 0, 20}}, {{1, 1, 20}}, {{1, 2, 20}}});
    OperatorOpens(0, 7, 0);
    OperatorOpens(1, 7, 1);
    OperatorOpens(5, 7, 5);  // outside the task

    CProcessMonitorProject& runner = m_handler.Runner();
    runner.SetTask(task.get(), false);
    runner.Tick();
    EXPECT_EQ(Shows(0), "7:0");
    EXPECT_EQ(Shows(1), "7:1");
    EXPECT_EQ(Shows(2), "1:2");

    runner.SetTask(task.get(), true);
    runner.Tick();
    EXPECT_EQ(Shows(0), "1:0");
    EXPECT_EQ(Shows(1), "1:1");
    EXPECT_EQ(Shows(2), "1:2");
    EXPECT_EQ(Shows(5), "7:5");
    const auto cmds = LiveCommands(4 + 3);
    // Windows 0, 1 and 2 closed (user, user, tour), then all three opened by the tour.
    EXPECT_EQ(Count(cmds, CMD_LIVE_CLOSE_WINDOW), 3);
    EXPECT_EQ(Count(cmds, CMD_LIVE_OPEN), 4);
}

TEST_F(TourRunnerTest, StopClosesTourWindowsOnlyAndEndsTheSleepingThread)
{
    auto task = MakeTask({{{1, 0, 20}, {1, 1, 20}}, {{1, 2, 20}}, {{1, 3, 20}}});
    OperatorOpens(2, 7, 2);
    CProcessMonitorProject& runner = m_handler.Runner();
    runner.SetTask(task.get(), false);
    runner.Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (runner.PassCount() < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(m_clock.WaitForSleepers(1, 30000));  // the thread sleeps on the manual clock
    EXPECT_EQ(Shows(0), "1:0");
    EXPECT_EQ(Shows(1), "1:2");
    EXPECT_EQ(Shows(2), "7:2");

    // The clock never moves: Stop must still end the sleep.
    EXPECT_TRUE(runner.Stop());
    EXPECT_FALSE(runner.isRunning());
    EXPECT_FALSE(runner.HasTask());
    EXPECT_EQ(Shows(0), "");
    EXPECT_EQ(Shows(1), "");
    EXPECT_EQ(Shows(2), "7:2");
    const auto cmds = LiveCommands(2 + 2);
    EXPECT_EQ(Count(cmds, CMD_LIVE_OPEN), 2);
    EXPECT_EQ(Count(cmds, CMD_LIVE_CLOSE_WINDOW), 2);  // one per tour window, not per channel
}

TEST_F(TourRunnerTest, TheThreadRunsOnePassPerSecondOfTheProcessClock)
{
    auto task = MakeTask({{{1, 0, 3}, {1, 1, 2}}});
    CProcessMonitorProject& runner = m_handler.Runner();
    runner.SetTask(task.get(), false);
    ASSERT_EQ(m_clock.Sleepers(), 0);  // the tour's thread will be the only one on the clock
    const int64_t before = m_clock.SleepsBegun();
    runner.Start();
    // A pass is counted before its thread goes to sleep, and an Advance made before that sleep
    // begins is lost to it: wait for the sleep that follows the pass (one per pass).
    auto waitPass = [&](int passes) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (runner.PassCount() < passes && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        EXPECT_GE(runner.PassCount(), passes);
        EXPECT_TRUE(m_clock.WaitForSleepAfter(before + passes - 1, 30000));
        EXPECT_EQ(m_clock.Sleepers(), 1);
    };
    waitPass(1);
    EXPECT_EQ(Shows(0), "1:0");
    std::vector<std::string> seen;
    for (int second = 1; second <= 5; ++second) {
        const int passes = runner.PassCount();
        EXPECT_EQ(passes, second);  // no pass without the clock moving
        m_clock.Advance(1000);
        waitPass(passes + 1);
        seen.push_back(Shows(0));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1:0", "1:0", "1:1", "1:1", "1:0"}));
    runner.Stop();
    EXPECT_EQ(Shows(0), "");
}

TEST_F(TourRunnerTest, TourOpenNeverReplacesAWindowSomeoneElseHolds)
{
    OperatorOpens(3, 7, 1);
    CRealPlayHandle::Instance()->StartRealPlay(1, 0, 2, 3, WND_OPEN_TOUR, true);
    CRealPlayHandle::Instance()->StopWindowOf(3, WND_OPEN_TOUR);
    EXPECT_EQ(Shows(3), "7:1");
    EXPECT_EQ(Wnd(3)->GetSource(), WND_OPEN_OPERATOR);
    EXPECT_TRUE(m_shell.Settle(30000));
    EXPECT_TRUE(m_live->Requests().empty());
    EXPECT_TRUE(m_live->Notices().empty());

    // The operator's own open does replace it, closing what was there first.
    CDataManager::Instance()->GetUserInfo()->UserPower = 1 << RIGHT_REAL_MONITOR;
    CRealPlayHandle::Instance()->StartRealPlay(1, 0, 2, 3, WND_OPEN_OPERATOR, true);
    EXPECT_EQ(Shows(3), "1:0");
    const auto cmds = LiveCommands(2);
    EXPECT_EQ(Count(cmds, CMD_LIVE_CLOSE_WINDOW), 1);
    EXPECT_EQ(Count(cmds, CMD_LIVE_OPEN), 1);
}

// A handler that records what the runner asks, for the runner's own rules.
class RecordingHandler : public IMonitorProjectHandler {
public:
    bool IsWindowOccupied(int window) override
    {
        calls.push_back("occupied " + std::to_string(window));
        return false;
    }
    int CloseWindows(int count) override
    {
        calls.push_back("close " + std::to_string(count));
        return 0;
    }
    QString GetWindowKey(int window) override { return keys[window]; }
    int OpenChannel(XMLChannel* channel, int window) override
    {
        calls.push_back("open " + std::to_string(window));
        keys[window] = QStringLiteral("%1:%2").arg(channel->id).arg(channel->no);
        return 0;
    }
    int Reserved(int, int, int, int) override { return 0; }
    int CloseChannel(int, int, int window) override
    {
        calls.push_back("closech " + std::to_string(window));
        return 0;
    }
    std::vector<std::string> calls;
    std::map<int, QString> keys;
};

TEST(TourRunnerRules, SixtyFourWindowTaskRunsOnlyTheLiveGridAndClosesFirstWhenAsked)
{
    CManualClock clock;
    CClockOverride use(clock);
    RecordingHandler handler;
    CProcessMonitorProject runner(&handler);
    std::vector<std::vector<Ch>> windows(64, std::vector<Ch>{{1, 0, 20}});
    auto task = MakeTask(windows);
    runner.SetTask(task.get(), true);
    runner.Tick();
    ASSERT_FALSE(handler.calls.empty());
    EXPECT_EQ(handler.calls.front(), "close 64");  // before any opening
    int opens = 0;
    for (const auto& c : handler.calls) {
        const int window = std::stoi(c.substr(c.find(' ') + 1));
        if (c.rfind("open", 0) == 0) {
            ++opens;
            EXPECT_LT(window, 36);
        }
        if (c.rfind("occupied", 0) == 0) {
            EXPECT_LT(window, 36);
        }
    }
    EXPECT_EQ(opens, 36);

    // A paused runner does nothing; a later pass with closeWindows false does not close.
    runner.SetPause(true, false);
    handler.calls.clear();
    clock.Advance(60000);
    EXPECT_EQ(runner.Tick(), 1);
    EXPECT_TRUE(handler.calls.empty());
    runner.SetTask(task.get(), false);
    runner.SetPause(false, false);
    runner.Stop();  // the thread SetPause started; closes every channel of the task's windows
    EXPECT_EQ(std::count(handler.calls.begin(), handler.calls.end(), "close 64"), 0);
    EXPECT_EQ(std::count(handler.calls.begin(), handler.calls.end(), "closech 63"), 1);
}

}  // namespace
