// The live handles end to end: the operator's windows open through the real handles, the
// engine and the run tree's Qarnsdk against devsim; a device that drops and comes back has
// them reopened by the reconnect tick, again and again, and nothing is left behind.
#include "../engine/LiveFixture.h"

#if defined(ORVANE_ENGINE_E2E)

#include "engine/decode/RenderKey.h"
#include "engine/modules/CLoginDeviceMdl.h"
#include "liveview/handles/CAlarmHandle.h"
#include "liveview/handles/CConfigureHandle.h"
#include "liveview/handles/CRealPlayHandle.h"

namespace {

class HandlesDevsimTest : public LiveFixture {
protected:
    bool EncodedMedia() const override { return false; }  // only the streams matter here

    void SetUp() override
    {
        LiveFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_store->GetUserInfo()->UserPower = 1 << RIGHT_REAL_MONITOR;
        // The shell's dispatcher, as far as these handles go.
        m_shell->SetReplyHandler([](const PROCESS_MSG& reply, const PROCESS_MSG& request) {
            if (request.type >= CMD_CFG_GET && request.type <= CMD_DEC_SET_DIVISION)
                CConfigureHandle::Instance()->OnResult(request, reply);
            else
                CRealPlayHandle::Instance()->OnResult(request, reply);
        });
        m_shell->SetNoticeHandler([](const PROCESS_MSG& notice) {
            if (notice.type == NOTICE_ALARM)
                CAlarmHandle::Instance()->PushMessage(notice);
            else
                CRealPlayHandle::Instance()->OnMessage(notice);
        });
        CRealPlayHandle::Instance()->SetStorageIndex({[](const RECORD_FILE_INFO&) { return true; }, [](bool) {}});
        for (int i = 0; i < 4; ++i) {
            QWidget* cell = Keep(std::make_unique<QWidget>());
            cell->resize(176, 144);
            m_shell->Hub().SetLiveWndHandle(cell, i);
        }
    }
    void TearDown() override
    {
        LiveFixture::TearDown();
        CAlarmHandle::Release();
        CRealPlayHandle::Release();
    }

    PLAY_WND_STATE Wnd(int i) { return m_shell->Hub().GetLiveWnd(i)->Get(); }
    bool Waiting() { return Wnd(0).reconnectWait || Wnd(1).reconnectWait; }
    int Streams() { return m_simulator->Device("dvr1")->OpenStreams().load(); }
    bool Showing(int device)
    {
        return Wnd(0).state == WND_STATE_LIVE && Wnd(1).state == WND_STATE_LIVE && !Waiting() &&
               Live().HasOpenSession(device, 0) && Live().HasOpenSession(device, 1) &&
               Live().SessionReceivedBytes(device, 0) > 0 && Live().SessionReceivedBytes(device, 1) > 0;
    }
    // The live display's reconnect timer: one tick per second of the process clock; once the
    // device is back, the reopened windows' results are awaited before the next tick.
    bool ReconnectTicks(int device, int maxTicks = 60)
    {
        for (int tick = 0; tick < maxTicks; ++tick) {
            if (CRealPlayHandle::Instance()->ReopenWaitingWindows() == 0)
                return true;
            if (State(device) == DEVICE_STATE_LOGGED_IN) {
                WaitUntil([&] { return !Waiting(); });
                continue;
            }
            m_clock.Advance(1000);
            WaitUntil([&] { return State(device) == DEVICE_STATE_LOGGED_IN; }, 300);
        }
        return !Waiting();
    }
    int DisconnectLines()
    {
        int n = 0;
        for (const PROCESS_MSG& m : m_shell->Notices())
            n += m.type == NOTICE_LOG_LINE && m.Get(MsgLogLine::LineKind) == ALARM_KIND_DISCONNECT;
        return n;
    }
};

TEST_F(HandlesDevsimTest, DroppedDeviceGetsTheOperatorsWindowsBackTwentyTimesAndLeavesNothingBehind)
{
    const int id = AddSimDevice("dvr1", 4);
    CRealPlayHandle* handle = CRealPlayHandle::Instance();
    handle->StartRealPlay(id, 0, 1, 0, WND_OPEN_OPERATOR, true);  // not logged in: checked first
    handle->StartRealPlay(id, 1, 2, 1, WND_OPEN_OPERATOR, true);
    handle->StartRealPlay(id, 2, 2, 2, WND_OPEN_TOUR, true);
    ASSERT_TRUE(WaitUntil([&] { return Showing(id) && Live().HasOpenSession(id, 2); }));
    ASSERT_EQ(Streams(), 3);

    for (int cycle = 0; cycle < 20; ++cycle) {
        ASSERT_TRUE(m_simulator->DropDevice("dvr1")) << cycle;
        // The handle cleans the lost login up and marks the operator's windows as waiting;
        // the engine closes the device's video.
        ASSERT_TRUE(WaitUntil([&] { return Waiting() && Live().SessionCount() == 0 && Streams() == 0; })) << cycle;
        EXPECT_EQ(Wnd(2).reconnectWait, 0) << cycle;
        ASSERT_TRUE(ReconnectTicks(id)) << cycle;
        ASSERT_TRUE(WaitUntil([&] { return Showing(id); })) << cycle;
        EXPECT_FALSE(Live().HasOpenSession(id, 2)) << "a tour window is the tour's to reopen, cycle " << cycle;
        EXPECT_TRUE(WaitUntil([&] { return Streams() == 2; })) << Streams() << " streams, cycle " << cycle;
    }
    ASSERT_TRUE(m_shell->Settle(30000));
    EXPECT_EQ(DisconnectLines(), 20);

    // The operator closes the windows: no session, stream, window key, kept request or
    // parked command is left, and every record is idle.
    for (int i = 0; i < 4; ++i)
        handle->StopWindow(i);
    ASSERT_TRUE(WaitUntil([&] { return Live().SessionCount() == 0 && Streams() == 0; }));
    ASSERT_TRUE(m_shell->Settle(30000));
    EXPECT_TRUE(WaitUntil([&] { return RENDER_KEY::LiveCount() == m_baseKeys; }, 10000));
    EXPECT_EQ(m_shell->Hub().PendingRequestCount(), 0u);
    EXPECT_EQ(handle->TakeParkedCommand(1, nullptr), -1);
    EXPECT_EQ(handle->ReopenWaitingWindows(), 0);
    for (int i = 0; i < CRuntimeState::kLiveWindows; ++i) {
        const PLAY_WND_STATE s = Wnd(i);
        EXPECT_EQ(s.state, WND_STATE_IDLE) << i;
        EXPECT_EQ(s.deviceId, 0) << i;
        EXPECT_EQ(s.reconnectWait, 0) << i;
    }
    auto* login = dynamic_cast<CLoginDeviceMdl*>(m_shell->Router().Module(MODULE_LOGIN));
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->ReconnectList().empty());
    EXPECT_EQ(m_simulator->Device("dvr1")->SessionCount(), 1) << "every lost login was ended";
}

}  // namespace

#endif
