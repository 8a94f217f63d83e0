// The device login module through the test shell: 202, 203, 204, the reconnect thread and the
// adapters' disconnection call.
#include "LoginFixture.h"

namespace {

// Sends login, logout and delete commands through the shell, with a fake adapter in place of real
// devices. A successful login replies first and then posts a state notice. A lost connection only
// marks the device: a logout that carries the old handle ends the old login and lists the device,
// and the reconnect thread then retries on the test clock until a login succeeds. The tests set up
// the fake and the store before StartEngine, and call Settle before they check that something did
// not happen.
class LoginModuleTest : public LoginFixture {};

TEST_F(LoginModuleTest, LoginRepliesThenNoticesAndReadsTheDevicesData)
{
    m_sdk.AddDevice(Model(8000));
    const int id = AddDevice("dvr", 8000);
    StartEngine();

    auto reply = Request(CMD_LOGIN_DEVICE, id);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->reply.result, 0);
    auto notice = m_shell->WaitForNotice(NOTICE_DEVICE_STATE);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->Get(MsgDeviceState::DeviceId), id);
    EXPECT_EQ(notice->Get(MsgDeviceState::OldLoginHandle), 0);
    EXPECT_EQ(State(id), DEVICE_STATE_LOGGED_IN);
    // The fake numbers its logins from 1, so later tests can name the first login as 1 and expect
    // 2 after a reconnect.
    EXPECT_EQ(Handle(id), 1);
    CHANNEL_NAME_LIST names{};
    ASSERT_EQ(m_store->GetChannelNames(id, &names), 0);
    // Index 1 is the second channel. The name was read from the device during the login and put
    // into the store.
    EXPECT_STREQ(names.channels[1].name, "Cam 2");
    TALK_FORMAT_LIST formats{};
    ASSERT_EQ(m_store->GetTalkFormats(id, &formats), 0);
    EXPECT_EQ(formats.count, 1);
    EXPECT_TRUE(Login().AlarmStates().Has(id));

    // Logged in already: 1 and a notice, without calling the adapter.
    reply = Request(CMD_LOGIN_DEVICE, id);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->reply.result, 1);
    EXPECT_TRUE(m_shell->WaitForNotice(NOTICE_DEVICE_STATE));
    EXPECT_EQ(m_sdk.LoginAttempts().size(), 1u);
    EXPECT_TRUE(m_shell->Settle());
    EXPECT_TRUE(m_shell->Notices().empty()) << "no notice 8: the counts did not change";
}

TEST_F(LoginModuleTest, FailedLoginsReplyTheirCodeWithoutNoticeOrRetry)
{
    m_sdk.AddDevice(Model(8000));
    const int wrongPassword = AddDevice("dvr", 8000, DEVICE_LOGIN_IP, "", nullptr, "guess");
    const int unreachable = AddDevice("gone", 8001);
    DEVICE_INFO other{};
    CopyFixedText(other.DevName, "other family");
    CopyFixedText(other.Adress, "127.0.0.9");
    other.DevFac = 7;  // no adapter of that factory
    const int noAdapter = m_store->AddDevice(&other);
    StartEngine();

    // -2 means the adapter was asked and the login failed, by wrong password or missing device. -1
    // means no adapter was reached: none exists for factory 7, and 4242 is not in the store.
    const std::pair<int, int> table[] = {{wrongPassword, -2}, {unreachable, -2}, {noAdapter, -1}, {4242, -1}};
    for (const auto& [device, result] : table) {
        auto reply = Request(CMD_LOGIN_DEVICE, device);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->reply.result, result) << device;
        EXPECT_EQ(State(device), DEVICE_STATE_LOGGED_OUT);
    }
    // No reconnect storm: a refused 202 is not retried.
    const size_t attempts = m_sdk.LoginAttempts().size();
    // Five seconds would allow about five attempts at the reconnect thread's pace of one a second.
    m_clock.Advance(5000);
    EXPECT_TRUE(m_shell->Settle());
    EXPECT_EQ(m_sdk.LoginAttempts().size(), attempts);
    EXPECT_TRUE(Login().ReconnectList().empty());
    EXPECT_TRUE(m_shell->Notices().empty());
}

TEST_F(LoginModuleTest, ChangedChannelOrAlarmCountsAskForTheFileToBeSaved)
{
    // The first row matches what the store already holds and asks for nothing. The third raises
    // the channels from 4 to 8 and the fourth the alarm inputs from 2 to 6, and each of these
    // brings notice 8.
    struct Case {
        LOGIN_RESULT_INFO facts;
        bool notice8;
    } cases[] = {
        {{4, 2, 1, 0, 1, 0, 0, {}}, false},
        {{4, 2, 5, 3, 2, 0, 0, {}}, false},  // outputs, digital channels and type alone: no
        {{8, 2, 1, 0, 1, 0, 0, {}}, true},
        {{4, 6, 1, 0, 1, 0, 0, {}}, true},
    };
    int port = 8100;
    for (const Case& k : cases) {
        FakeDeviceSdk::Device d = Model(port);
        d.facts = k.facts;
        m_sdk.AddDevice(d);
        AddDevice(("dev" + std::to_string(port)).c_str(), port);
        ++port;
    }
    StartEngine();
    for (int i = 0; i < 4; ++i) {
        // The store hands out ids from 1 in the order of adding, so case 0 on port 8100 is device
        // 1.
        const int id = i + 1;
        ASSERT_EQ(Request(CMD_LOGIN_DEVICE, id)->reply.result, 0);
        ASSERT_TRUE(m_shell->WaitForNotice(NOTICE_DEVICE_STATE));
        EXPECT_TRUE(m_shell->Settle());
        const auto notices = m_shell->Notices();
        // The state notice was taken above, so a notice 8 would now be at the front.
        const bool got8 = !notices.empty() && notices.front().type == NOTICE_DEVICE_CHANGED;
        EXPECT_EQ(got8, cases[i].notice8) << i;
        if (got8) {
            // This wait also removes the notice, which would otherwise be found again in the next
            // case.
            EXPECT_EQ(m_shell->WaitForNotice(NOTICE_DEVICE_CHANGED)->Get(MsgDeviceState::DeviceId), id);
        }
        // The new counts are stored in all four cases, whether or not the file has to be saved.
        EXPECT_EQ(m_store->GetDevice(id)->TotalChannel, cases[i].facts.channelCount);
        EXPECT_EQ(m_store->GetDevice(id)->AlarmOutChannel, cases[i].facts.alarmOutCount);
    }
}

TEST_F(LoginModuleTest, OperatorLogoutAndDelete)
{
    m_sdk.AddDevice(Model(8000));
    const int id = AddDevice("dvr", 8000);
    StartEngine();

    Notice(CMD_LOGOUT_DEVICE, id);  // state 0: nothing at all
    EXPECT_TRUE(m_shell->Settle());
    EXPECT_TRUE(m_shell->Notices().empty());
    EXPECT_TRUE(m_sdk.Logouts().empty());

    ASSERT_EQ(Request(CMD_LOGIN_DEVICE, id)->reply.result, 0);
    ASSERT_TRUE(m_shell->WaitForNotice(NOTICE_DEVICE_STATE));
    EXPECT_EQ(Request(CMD_DELETE_DEVICE, id)->reply.result, -1) << "logged in: refused";
    EXPECT_TRUE(m_store->GetDevice(id));

    Notice(CMD_LOGOUT_DEVICE, id);
    auto notice = m_shell->WaitForNotice(NOTICE_DEVICE_STATE);
    ASSERT_TRUE(notice);
    // A logout by the operator reports 0, so listeners do not take it for a lost connection that
    // needs a clean-up.
    EXPECT_EQ(notice->Get(MsgDeviceState::OldLoginHandle), 0);
    EXPECT_EQ(State(id), DEVICE_STATE_LOGGED_OUT);
    EXPECT_EQ(Handle(id), 0);
    // The adapter was told to end login 1 exactly once; a second call would show up as another
    // entry.
    EXPECT_EQ(m_sdk.Logouts(), std::vector<int32_t>{1});
    EXPECT_EQ(m_sdk.LiveLogins(), 0u);

    EXPECT_EQ(Request(CMD_DELETE_DEVICE, id)->reply.result, 0);
    EXPECT_FALSE(m_store->GetDevice(id));
    EXPECT_FALSE(Login().AlarmStates().Has(id));
    EXPECT_EQ(Request(205, id)->reply.result, -1) << "a number the module does not handle";
}

TEST_F(LoginModuleTest, LostConnectionCleansUpAndReconnects)
{
    m_sdk.AddDevice(Model(8000));
    const int id = AddDevice("dvr", 8000);
    StartEngine();
    // With the view attached, the loss is answered by its own 204. The tests that do not attach it
    // send that command by hand.
    m_liveView->Attach();
    ASSERT_EQ(Request(CMD_LOGIN_DEVICE, id)->reply.result, 0);
    ASSERT_TRUE(m_shell->Settle());

    // Set before the drop, otherwise a reconnect could succeed before the lost state is checked.
    m_sdk.SetReachable(8000, false);
    m_sdk.Drop(1);
    // (The live handle sends the clean-up at once, so the record's handle may already be 0:
    // that it stays until the 204 is checked without the live view, in login_alarm_test.)
    EXPECT_EQ(State(id), DEVICE_STATE_CONNECTION_LOST);
    ASSERT_TRUE(AdvanceUntil([&] { return Login().ReconnectList().size() == 1; }));
    // The entry comes from the clean-up the live handle sends while it still handles the notice.
    ASSERT_TRUE(m_shell->Settle());
    EXPECT_EQ(m_liveView->Count("Sent204"), 1);
    EXPECT_EQ(m_liveView->Count("Sent101"), 1);
    EXPECT_EQ(Handle(id), 0);
    EXPECT_EQ(State(id), DEVICE_STATE_CONNECTION_LOST);
    EXPECT_EQ(m_sdk.Logouts(), std::vector<int32_t>{1});

    // Refused while the device is away: tried again every second, and it stays listed.
    const size_t before = m_sdk.LoginAttempts().size();
    // Three more attempts show that a refusal does not end the retries.
    ASSERT_TRUE(AdvanceUntil([&] { return m_sdk.LoginAttempts().size() >= before + 3; }));
    EXPECT_EQ(Login().ReconnectList().size(), 1u);

    m_sdk.SetReachable(8000, true);
    ASSERT_TRUE(AdvanceUntil([&] { return State(id) == DEVICE_STATE_LOGGED_IN; }));
    ASSERT_TRUE(AdvanceUntil([&] { return m_liveView->Count("RefreshTree") == 2; }));
    EXPECT_TRUE(Login().ReconnectList().empty());
    EXPECT_EQ(Handle(id), 2);
    EXPECT_EQ(m_liveView->Count("Sent204"), 1);
}

TEST_F(LoginModuleTest, EachReconnectEntryLeavesOnItsOwnAndA202EndsThem)
{
    m_sdk.AddDevice(Model(8000));
    const int id = AddDevice("dvr", 8000);
    StartEngine();
    ASSERT_EQ(Request(CMD_LOGIN_DEVICE, id)->reply.result, 0);
    m_sdk.SetReachable(8000, false);
    m_sdk.Drop(1);
    // Both commands name the same old login. The list takes an entry for each and does not merge
    // them, hence {id, id} below.
    Notice(CMD_LOGOUT_DEVICE, id, 1);
    Notice(CMD_LOGOUT_DEVICE, id, 1);
    ASSERT_TRUE(m_shell->Settle());
    EXPECT_EQ(Login().ReconnectList(), (std::vector<int>{id, id}));

    // The operator logs it in by hand: the entries must not keep retrying (with a DDNS lookup
    // each second for a serial-number device).
    m_sdk.SetReachable(8000, true);
    ASSERT_EQ(Request(CMD_LOGIN_DEVICE, id)->reply.result, 0);
    // An entry leaves when the reconnect thread next looks at it and finds the device logged in,
    // so the clock has to move for the list to empty.
    ASSERT_TRUE(AdvanceUntil([&] { return Login().ReconnectList().empty(); }));
    const size_t attempts = m_sdk.LoginAttempts().size();
    m_clock.Advance(3000);
    EXPECT_TRUE(m_shell->Settle());
    // Three more seconds without a new attempt show that neither entry is still retrying.
    EXPECT_LE(m_sdk.LoginAttempts().size(), attempts + 0);
}

TEST_F(LoginModuleTest, CleanUpOfALostLoginLeavesANewerLoginAlone)
{
    m_sdk.AddDevice(Model(8000));
    const int id = AddDevice("dvr", 8000);
    StartEngine();
    ASSERT_EQ(Request(CMD_LOGIN_DEVICE, id)->reply.result, 0);
    m_sdk.Drop(1);
    // The reply is 0 and not 1, because after the drop the device no longer counts as logged in
    // and the adapter is called again.
    ASSERT_EQ(Request(CMD_LOGIN_DEVICE, id)->reply.result, 0);  // logged in again before the 204
    // The command names login 1 while the record already holds 2, so it must neither end the new
    // login nor list the device for a reconnect.
    Notice(CMD_LOGOUT_DEVICE, id, 1);
    ASSERT_TRUE(m_shell->Settle());
    EXPECT_EQ(State(id), DEVICE_STATE_LOGGED_IN);
    EXPECT_EQ(Handle(id), 2);
    EXPECT_EQ(m_sdk.Logouts(), std::vector<int32_t>{1});
    EXPECT_TRUE(Login().ReconnectList().empty());
}

TEST_F(LoginModuleTest, DeleteOfADeviceWithALostConnection)
{
    m_sdk.AddDevice(Model(8000));
    const int id = AddDevice("dvr", 8000);
    StartEngine();
    ASSERT_EQ(Request(CMD_LOGIN_DEVICE, id)->reply.result, 0);
    m_sdk.SetReachable(8000, false);
    m_sdk.Drop(1);
    Notice(CMD_LOGOUT_DEVICE, id, 1);
    ASSERT_TRUE(m_shell->Settle());
    // A lost device is not logged in, so the delete is accepted even while it waits on the
    // reconnect list. The entry then goes in a later round, as its record is gone.
    EXPECT_EQ(Request(CMD_DELETE_DEVICE, id)->reply.result, 0);
    EXPECT_FALSE(m_store->GetDevice(id));
    ASSERT_TRUE(AdvanceUntil([&] { return Login().ReconnectList().empty(); }));
}

TEST_F(LoginModuleTest, AnUnreachableDeviceDoesNotHoldUpTheOthers)
{
    m_sdk.AddDevice(Model(8000));
    m_sdk.AddDevice(Model(8001));
    const int slow = AddDevice("slow", 8000);
    const int quick = AddDevice("quick", 8001);
    StartEngine();
    ASSERT_EQ(Request(CMD_LOGIN_DEVICE, slow)->reply.result, 0);
    m_sdk.Drop(1);
    // Blocked only after the first login has succeeded, so that it is the reconnect attempt that
    // hangs.
    m_sdk.BlockLogins(8000);  // its reconnect attempt hangs in the adapter
    Notice(CMD_LOGOUT_DEVICE, slow, 1);
    ASSERT_TRUE(m_shell->Settle());
    m_clock.Advance(1000);
    // Without this wait the second login might run before the attempt hangs, and its success would
    // prove nothing.
    ASSERT_TRUE(m_sdk.WaitBlocked());

    auto reply = Request(CMD_LOGIN_DEVICE, quick);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->reply.result, 0);
    EXPECT_EQ(State(quick), DEVICE_STATE_LOGGED_IN);
    m_sdk.Release();
    // Once released, the blocked attempt can finish, which shows that the delay cost the slow
    // device nothing but time.
    ASSERT_TRUE(AdvanceUntil([&] { return State(slow) == DEVICE_STATE_LOGGED_IN; }));
}

TEST_F(LoginModuleTest, DomainNameDeviceResolvesBeforeLogin)
{
    FakeDeviceSdk::Device model = Model(8000);
    model.address = "127.0.0.1";
    m_sdk.AddDevice(model);
    const int id = AddDevice("named", 8000, DEVICE_LOGIN_DOMAIN, "", "localhost");
    StartEngine();
    EXPECT_EQ(Request(CMD_LOGIN_DEVICE, id)->reply.result, 0);
    // The adapter receives the resolved address, never the name; the fake device is registered
    // under that address for this reason.
    EXPECT_EQ(m_sdk.LoginAttempts().back(), "127.0.0.1:8000");  // localhost, from the hosts file
}

TEST_F(LoginModuleTest, CallbacksAreInstalledAndRemovedWithTheModule)
{
    StartEngine();
    EXPECT_TRUE(m_sdk.HasCallbacks());
    EXPECT_EQ(m_sdk.CallbackKinds(), (std::vector<int>{CALLBACK_DISCONNECT, CALLBACK_DEV_MESSAGE}));
    // The fake adapter outlives the shell, so a callback left installed would call into a module
    // that no longer exists.
    m_shell.reset();
    EXPECT_FALSE(m_sdk.HasCallbacks());
}

TEST_F(LoginModuleTest, HandlesOfAnotherAdapterNameNoDevice)
{
    FakeDeviceSdk second(2);
    m_source.Add(&second);
    m_sdk.AddDevice(Model(8000));
    const int id = AddDevice("dvr", 8000);
    StartEngine();
    ASSERT_EQ(Request(CMD_LOGIN_DEVICE, id)->reply.result, 0);
    ASSERT_TRUE(m_shell->WaitForNotice(NOTICE_DEVICE_STATE));
    second.Drop(1);  // the other adapter's login 1 is not this device's
    // Both adapters can use the number 1, so a device is found by adapter and handle together. All
    // 32 channels are set, so a wrong match could not stay silent.
    second.RaiseMessage(1, ALARM_MSG_MOTION, std::vector<char>(32, 1));
    EXPECT_EQ(State(id), DEVICE_STATE_LOGGED_IN);
    EXPECT_TRUE(m_shell->Settle());
    EXPECT_TRUE(m_shell->Notices().empty());
    // The second adapter is a local that is destroyed before the fixture's members, so the engine
    // that uses it has to go first.
    m_shell.reset();
}

}  // namespace
