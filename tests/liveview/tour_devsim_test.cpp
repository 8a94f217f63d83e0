// A tour end to end: two tasks in the monitor scheme, switched on from the tour plan panel as
// the operator would, cycle devsim channels through the live windows via the tour runner, the
// live handle, the engine and the run tree's Qarnsdk, on the manual process clock.
#include "../engine/LiveFixture.h"

#if defined(ORVANE_ENGINE_E2E)

#include "core/formats/monitorscheme/XMLMonitorScheme.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/tour/CPlanTaskContralWidget.h"
#include "liveview/tour/CProjectCommandHandler.h"
#include "liveview/tour/CTourPlanList.h"
#include "liveview/tour/CTourPlanListItem.h"
#include "tests/support/DeviceLogin.h"

#include <QTest>
#include <QToolButton>

namespace {

class TourDevsimTest : public LiveFixture {
protected:
    bool EncodedMedia() const override { return false; }

    void SetUp() override
    {
        LiveFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_store->GetUserInfo()->UserPower = 1 << RIGHT_REAL_MONITOR;
        m_shell->SetReplyHandler(
            [](const PROCESS_MSG& reply, const PROCESS_MSG& request) { CRealPlayHandle::Instance()->OnResult(request, reply); });
        m_shell->SetNoticeHandler([](const PROCESS_MSG& notice) { CRealPlayHandle::Instance()->OnMessage(notice); });
        CRealPlayHandle::Instance()->SetStorageIndex({[](const RECORD_FILE_INFO&) { return true; }, [](bool) {}});
        for (int i = 0; i < 4; ++i) {
            QWidget* cell = Keep(std::make_unique<QWidget>());
            cell->resize(176, 144);
            m_shell->Hub().SetLiveWndHandle(cell, i);
        }
    }
    void TearDown() override
    {
        CProjectCommandHandler::Release();
        LiveFixture::TearDown();
        CRealPlayHandle::Release();
    }

    PLAY_WND_STATE Wnd(int i) { return m_shell->Hub().GetLiveWnd(i)->Get(); }
    // The window shows the channel as tour video and the device's stream arrives.
    bool Shows(int window, int device, int channel)
    {
        const PLAY_WND_STATE s = Wnd(window);
        return s.state == WND_STATE_LIVE && s.source == WND_OPEN_TOUR && s.deviceId == device && s.channel == channel &&
               Live().HasOpenSession(device, channel) && Live().SessionReceivedBytes(device, channel) > 0;
    }
    // Seconds of the process clock, one at a time, until the runner has put the channel in the
    // window; then (real time) until its video flows.
    bool SwitchesTo(int window, int device, int channel)
    {
        auto placed = [&] {
            const PLAY_WND_STATE s = Wnd(window);
            return s.state == WND_STATE_LIVE && s.deviceId == device && s.channel == channel;
        };
        return AdvanceUntil(placed, 60) && WaitUntil([&] { return Shows(window, device, channel); });
    }
    void AddTask(const char* name, const std::vector<std::vector<int>>& windows, int device)
    {
        XMLTask* task = m_store->GetMonitorScheme()->NewTask(name, static_cast<int32_t>(windows.size()));
        task->SetWindowCount(static_cast<int>(windows.size()));
        for (size_t w = 0; w < windows.size(); ++w)
            for (int channel : windows[w])
                task->GetWindow(static_cast<int>(w))->AddChannel(device, channel, 2, 20, 0);
    }
};

TEST_F(TourDevsimTest, TwoTasksStartedFromThePlanPanelCycleDevsimChannelsThroughTheWindows)
{
    const int id = AddSimDevice("dvr1", 4);
    ASSERT_TRUE(testlogin::LogIn(id));
    AddTask("front", {{0, 1}, {2}}, id);
    AddTask("back", {{3}}, id);

    CPlanTaskContralWidget panel;
    panel.show();
    CTourPlanList* list = panel.List();
    ASSERT_EQ(list->Count(), 2);

    QTest::mouseClick(list->Row(0)->ExecuteButton(), Qt::LeftButton);
    ASSERT_TRUE(list->Row(0)->IsOn());
    EXPECT_TRUE(m_shell->Hub().IsTourRunning());
    EXPECT_EQ(m_shell->Hub().GetTourName(), "front");
    // The first pass runs at once: no clock step needed.
    ASSERT_TRUE(WaitUntil([&] { return Shows(0, id, 0) && Shows(1, id, 2); }));
    // Channel 0 stays its 20 s, then channel 1 takes window 0, then channel 0 again; window 1
    // keeps its one channel.
    const int64_t start = m_clock.UtcMs();
    ASSERT_TRUE(SwitchesTo(0, id, 1));
    EXPECT_GE(m_clock.UtcMs() - start, 20000);
    EXPECT_TRUE(Shows(1, id, 2));
    ASSERT_TRUE(SwitchesTo(0, id, 0));
    EXPECT_TRUE(Shows(1, id, 2));

    // The second task: the first goes off and its windows close; the second plays.
    QTest::mouseClick(list->Row(1)->ExecuteButton(), Qt::LeftButton);
    EXPECT_FALSE(list->Row(0)->IsOn());
    EXPECT_TRUE(list->Row(1)->IsOn());
    EXPECT_EQ(m_shell->Hub().GetTourName(), "back");
    EXPECT_EQ(Wnd(1).state, WND_STATE_IDLE);
    ASSERT_TRUE(WaitUntil([&] { return Shows(0, id, 3); }));

    QTest::mouseClick(list->Row(1)->ExecuteButton(), Qt::LeftButton);
    EXPECT_FALSE(m_shell->Hub().IsTourRunning());
    EXPECT_TRUE(m_shell->Hub().GetTourName().isEmpty());
    EXPECT_EQ(Wnd(0).state, WND_STATE_IDLE);
    EXPECT_FALSE(CProjectCommandHandler::Instance()->Runner().isRunning());
}

}  // namespace

#endif
