// End to end against an in-process devsim through the real adapter binding (Qarnsdk over
// Korvanet): logins, alarms with their hold, lost connections and reconnects, DDNS devices.
#include "DevsimFixture.h"
#include "tests/support/TestWait.h"

#if defined(ORVANE_ENGINE_E2E)

namespace {

// Runs logins, alarms, losses and reconnects against simulated devices in the same process.
// Results are read from several sides: replies and notices from the shell, the record in the
// store, the live view's counters and the simulator's session count, so something left behind on
// one side shows up. Device traffic arrives in real time while the hold and the reconnects follow
// the test clock, which is why the tests wait for a notice before they step the clock past it.
class LoginDevsimTest : public DevsimFixture {};

TEST_F(LoginDevsimTest, LoginRepliesZeroThenNoticeOne)
{
    const int id = AddDevice("dvr1");
    auto reply = Request(CMD_LOGIN_DEVICE, id);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->reply.result, 0);
    auto notice = m_shell->WaitForNotice(NOTICE_DEVICE_STATE);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->Get(MsgDeviceState::DeviceId), id);
    // An old handle of 0 marks a login, while a lost connection carries the handle it had.
    EXPECT_EQ(notice->Get(MsgDeviceState::OldLoginHandle), 0);
    EXPECT_EQ(State(id), DEVICE_STATE_LOGGED_IN);
    // The real binding chooses the number, so only a non-zero value can be expected.
    EXPECT_NE(Handle(id), 0);
    EXPECT_EQ(m_simulator->Device("dvr1")->SessionCount(), 1);
}

TEST_F(LoginDevsimTest, WrongPasswordFailsWithoutAReconnectStorm)
{
    const int id = AddDevice("dvr1", "not-the-password");
    auto reply = Request(CMD_LOGIN_DEVICE, id);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->reply.result, -2);
    EXPECT_EQ(State(id), DEVICE_STATE_LOGGED_OUT);
    // Ten seconds would cover several reconnect rounds if the refused login had been listed for a
    // retry.
    m_clock.Advance(10000);
    EXPECT_TRUE(m_shell->Settle());
    EXPECT_TRUE(Login().ReconnectList().empty());
    EXPECT_EQ(m_simulator->Device("dvr1")->SessionCount(), 0);
    // A timeout of 0 only looks at what has already arrived, which is enough after Settle.
    EXPECT_FALSE(m_shell->WaitForNotice(NOTICE_DEVICE_STATE, 0));
}

TEST_F(LoginDevsimTest, AlarmStartsAndEndsAfterTheHold)
{
    const int id = AddDevice("dvr1");
    ASSERT_EQ(Request(CMD_LOGIN_DEVICE, id)->reply.result, 0);
    const int64_t start = m_clock.UtcSeconds();
    ASSERT_TRUE(m_simulator->RaiseAlarm("dvr1", devsim::kSimAlarmMotion, 2, true));
    auto begin = WaitNotice(NOTICE_ALARM, [](const PROCESS_MSG&) { return true; });
    ASSERT_TRUE(begin);
    EXPECT_EQ(begin->Get(MsgAlarm::DeviceId), id);
    EXPECT_EQ(begin->Get(MsgAlarm::Channel), 2);
    EXPECT_EQ(begin->Get(MsgAlarm::AlarmKind), ALARM_KIND_MOTION);
    EXPECT_EQ(begin->Get(MsgAlarm::Start), 1);

    ASSERT_TRUE(m_simulator->RaiseAlarm("dvr1", devsim::kSimAlarmMotion, 2, false));
    // The end report needs real time to travel from the simulator, so the test waits 100 ms before
    // it concludes that the end is held.
    EXPECT_FALSE(m_shell->WaitForNotice(NOTICE_ALARM, 100)) << "held";
    m_clock.Advance(9000);  // nothing ends before the hold: step only over its last second
    ASSERT_TRUE(AdvanceUntil([&] { return !Login().AlarmStates().IsActive(id, ALARM_KIND_MOTION, 2); }, 15));
    auto end = WaitNotice(NOTICE_ALARM, [](const PROCESS_MSG&) { return true; });
    ASSERT_TRUE(end);
    EXPECT_EQ(end->Get(MsgAlarm::Start), 0);
    EXPECT_GE(end->Get(MsgAlarm::Time) - start, 10);
    // The alarm handle sees the notices on the reply pump, just after they were recorded.
    testwait::PollUntil([&] { return m_liveView->Count("AlarmEnd") != 0; }, 5000);
    // The end was reported by the device and also ran into the expiry, yet the view must count one
    // start and one end.
    EXPECT_EQ(m_liveView->Count("AlarmStart"), 1);
    EXPECT_EQ(m_liveView->Count("AlarmEnd"), 1);
}

TEST_F(LoginDevsimTest, DroppedDeviceIsCleanedUpAndReconnectedOnceBack)
{
    const int id = AddDevice("dvr1");
    ASSERT_EQ(Request(CMD_LOGIN_DEVICE, id)->reply.result, 0);
    ASSERT_TRUE(m_shell->WaitForNotice(NOTICE_DEVICE_STATE));
    // Kept before the device goes away, because the clean-up clears the handle in the record and
    // the loss notice is compared with it.
    const int oldHandle = Handle(id);

    // The device goes away for a while: its connection drops and its port closes.
    ASSERT_TRUE(m_simulator->RemoveDevice("dvr1"));
    // The filter on a non-zero old handle keeps a login notice from being taken for the loss.
    auto lost = WaitNotice(NOTICE_DEVICE_STATE, [](const PROCESS_MSG& n) { return n.Get(MsgDeviceState::OldLoginHandle) != 0; });
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->Get(MsgDeviceState::OldLoginHandle), oldHandle);
    ASSERT_TRUE(AdvanceUntil([&] { return Login().ReconnectList().size() == 1; }));
    EXPECT_EQ(m_liveView->Count("Sent204"), 1);
    EXPECT_EQ(State(id), DEVICE_STATE_CONNECTION_LOST);
    m_clock.Advance(3000);  // refused meanwhile, and kept
    // A refused attempt keeps its entry and does not add a second one.
    EXPECT_EQ(Login().ReconnectList().size(), 1u);

    devsim::DeviceSpec spec;
    spec.name = "dvr1";
    // The stored record still points to this port, so the device must come back on the same one to
    // be found.
    spec.port = m_port;
    std::string error;
    ASSERT_TRUE(m_simulator->AddDevice(spec, error)) << error;
    ASSERT_TRUE(AdvanceUntil([&] { return State(id) == DEVICE_STATE_LOGGED_IN; }));
    auto back = WaitNotice(NOTICE_DEVICE_STATE, [](const PROCESS_MSG& n) { return n.Get(MsgDeviceState::OldLoginHandle) == 0; });
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Get(MsgDeviceState::DeviceId), id);
    EXPECT_TRUE(Login().ReconnectList().empty());
}

TEST_F(LoginDevsimTest, SerialNumberDeviceLogsInThroughDdns)
{
    devsim::CDdnsResponder ddns;
    std::string error;
    ASSERT_TRUE(ddns.Start(0, error)) << error;
    ddns.SetAccount("ops", "ddns-secret");
    devsim::CDdnsResponder::Device where;
    where.port = m_port;
    where.userName = "admin";
    where.password = "admin";
    ddns.SetDevice("SIM000001", where);
    CDdnsClient::Settings settings;
    settings.serverAddress = "127.0.0.1";
    settings.serverPort = ddns.Port();
    settings.loginName = "ops";
    settings.loginPassword = "ddns-secret";
    CDdnsClient::Instance().SetSettings(settings);

    const int id = AddDevice("by serial", "", DEVICE_LOGIN_DDNS, "SIM000001");
    auto reply = Request(CMD_LOGIN_DEVICE, id);
    // Cleared before the ASSERT, which would leave the test at once and keep the singleton
    // pointing at a responder that is destroyed with this scope.
    CDdnsClient::Instance().SetSettings({});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->reply.result, 0);
    EXPECT_EQ(State(id), DEVICE_STATE_LOGGED_IN);
    EXPECT_EQ(m_store->GetDevice(id)->Port, m_port);
    EXPECT_EQ(ddns.Queries(), 1);
}

TEST_F(LoginDevsimTest, HundredDropsAndReconnectsLeaveNothingBehind)
{
    const int id = AddDevice("dvr1");
    ASSERT_EQ(Request(CMD_LOGIN_DEVICE, id)->reply.result, 0);
    for (int cycle = 0; cycle < 100; ++cycle) {
        // Read anew in each cycle, since every reconnect brings another handle and the loss notice
        // is matched by it.
        const int handle = Handle(id);
        ASSERT_TRUE(m_simulator->DropDevice("dvr1"));
        ASSERT_TRUE(WaitNotice(NOTICE_DEVICE_STATE,
                               [&](const PROCESS_MSG& n) { return n.Get(MsgDeviceState::OldLoginHandle) == handle; }))
            << cycle;
        // The handle must differ too, so that the login just lost cannot satisfy the wait.
        ASSERT_TRUE(AdvanceUntil([&] { return State(id) == DEVICE_STATE_LOGGED_IN && Handle(id) != handle; }))
            << cycle;
    }
    ASSERT_TRUE(m_shell->Settle());
    EXPECT_TRUE(AdvanceUntil([&] { return Login().ReconnectList().empty(); }, 5));
    // One clean-up for each of the 100 drops: fewer would leave a lost login open, more would mean
    // a loss was handled twice.
    EXPECT_EQ(m_liveView->Count("Sent204"), 100);
    EXPECT_EQ(m_simulator->Device("dvr1")->SessionCount(), 1) << "every lost login was ended";
    EXPECT_EQ(m_shell->Router().Module(MODULE_LOGIN)->QueuedCount(), 0u);
    EXPECT_EQ(Login().QueuedAlarmCount(), 0u);
    // 101 logins of the same device, the first and 100 reconnects, still leave a single alarm
    // state entry.
    EXPECT_EQ(Login().AlarmStates().Count(), 1u);
}

}  // namespace

#endif
