// Alarm starts and ends: the per-device alarm state with its 10-second hold, and the path from
// the adapter's message callback to notice 2.
#include "LoginFixture.h"
#include "core/hub/AlarmRecords.h"
#include "engine/login/CDeviceAlarmStates.h"

#include <tuple>
#include <vector>

namespace {

using Event = std::tuple<int, int, int, uint32_t, int>;  // device, kind, channel, time, state

// Feeds reports with explicit times straight into the per-device alarm states, then checks the
// same behaviour through the login module. In the first half a callback collects each start and
// end as a tuple, and Take hands over what has gathered since the previous Take. The second half
// raises messages on the fake SDK, reads the resulting notices from the shell and moves the test
// clock to let the hold run out. Its tests log in first, because a message finds its device by the
// live login handle.
class AlarmStatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Apply returns false for a device without a Reset, as device 9 shows in EdgesOfTheInput,
        // so both ids used here are registered first.
        m_states.Reset(1);
        m_states.Reset(2);
    }
    void Report(int device, int kind, std::vector<uint8_t> data, uint32_t at)
    {
        m_states.Apply(device, kind, data.data(), static_cast<int>(data.size()), at, m_notify);
    }
    // The index is the channel and the byte its state. The index is not checked, so channel must
    // stay below size.
    static std::vector<uint8_t> Channel(int channel, uint8_t value, size_t size = 32)
    {
        std::vector<uint8_t> d(size, 0);
        d[channel] = value;
        return d;
    }
    // Swapping leaves m_events empty, so the next call sees only later changes. Tests also call it
    // just to discard starts they do not check.
    std::vector<Event> Take()
    {
        std::vector<Event> e;
        e.swap(m_events);
        return e;
    }

    static constexpr uint32_t T = 1700000000;
    CDeviceAlarmStates m_states;
    std::vector<Event> m_events;
    // Apply and Expire share this callback, so immediate ends and expired ones land in one list,
    // in the order they were reported.
    CDeviceAlarmStates::Notify m_notify = [this](int d, int k, int c, uint32_t t, int s) {
        m_events.emplace_back(d, k, c, t, s);
    };
};

TEST_F(AlarmStatesTest, EndWithinTheHoldWaitsForTheExpiryPass)
{
    Report(1, ALARM_KIND_MOTION, Channel(3, 1), T);
    EXPECT_EQ(Take(), (std::vector<Event>{{1, ALARM_KIND_MOTION, 3, T, 1}}));
    Report(1, ALARM_KIND_MOTION, Channel(3, 0), T + 4);
    EXPECT_TRUE(Take().empty());
    // The hold counts from the start at T, not from the end report at T + 4. Nine seconds are too
    // few, while the pass at T + 10 ends the alarm and stamps it with its own time.
    m_states.Expire(T + 9, m_notify);
    EXPECT_TRUE(Take().empty());
    m_states.Expire(T + 10, m_notify);
    EXPECT_EQ(Take(), (std::vector<Event>{{1, ALARM_KIND_MOTION, 3, T + 10, 0}}));
}

TEST_F(AlarmStatesTest, EndAfterTheHoldIsImmediate)
{
    Report(1, ALARM_KIND_INPUT, Channel(0, 1), T);
    Take();
    // Twelve seconds after the start the hold is already over, so Apply reports the end itself,
    // with the report's time and no expiry pass.
    Report(1, ALARM_KIND_INPUT, Channel(0, 0), T + 12);
    EXPECT_EQ(Take(), (std::vector<Event>{{1, ALARM_KIND_INPUT, 0, T + 12, 0}}));
}

TEST_F(AlarmStatesTest, RepeatedReportsKeepTheStartThenStartAgainAfterExpiry)
{
    // Ten active reports give one start. They do not extend the hold: the pass at T + 10 ends the
    // alarm although the last report is one second old.
    for (uint32_t s = 0; s < 10; ++s)
        Report(1, ALARM_KIND_VIDEO_LOSS, Channel(5, 1), T + s);
    EXPECT_EQ(Take().size(), 1u);
    m_states.Expire(T + 10, m_notify);
    EXPECT_EQ(Take(), (std::vector<Event>{{1, ALARM_KIND_VIDEO_LOSS, 5, T + 10, 0}}));
    Report(1, ALARM_KIND_VIDEO_LOSS, Channel(5, 1), T + 11);
    EXPECT_EQ(Take(), (std::vector<Event>{{1, ALARM_KIND_VIDEO_LOSS, 5, T + 11, 1}}));
}

TEST_F(AlarmStatesTest, DiskAlarmsNeedTheirOwnShapeAndNeverExpire)
{
    Report(1, ALARM_KIND_DISK_FULL, Channel(0, 1, 32), T);
    EXPECT_TRUE(Take().empty()) << "disk full takes exactly one byte";
    // The single byte is reported as channel 0. Disk error takes the 32-byte form instead, and its
    // index 2 becomes the channel of the event.
    Report(1, ALARM_KIND_DISK_FULL, {1}, T);
    Report(1, ALARM_KIND_DISK_ERROR, Channel(2, 1), T);
    EXPECT_EQ(Take(), (std::vector<Event>{{1, ALARM_KIND_DISK_FULL, 0, T, 1}, {1, ALARM_KIND_DISK_ERROR, 2, T, 1}}));
    m_states.Expire(T + 1000, m_notify);
    EXPECT_TRUE(Take().empty());
    Report(1, ALARM_KIND_DISK_FULL, {0}, T + 20);
    EXPECT_EQ(Take(), (std::vector<Event>{{1, ALARM_KIND_DISK_FULL, 0, T + 20, 0}}));
}

TEST_F(AlarmStatesTest, DevicesEndOnTheirOwnTimeInOnePass)
{
    Report(1, ALARM_KIND_MOTION, Channel(0, 1), T);
    Report(2, ALARM_KIND_MOTION, Channel(1, 1), T + 2);
    Take();
    // At T + 10 device 1 has run ten seconds but device 2, started at T + 2, only eight.
    m_states.Expire(T + 10, m_notify);
    EXPECT_EQ(Take(), (std::vector<Event>{{1, ALARM_KIND_MOTION, 0, T + 10, 0}}));
    Report(1, ALARM_KIND_VIDEO_BLIND, Channel(4, 1), T + 5);
    Take();
    // Device 1's new alarm is due at T + 15 and device 2's was due at T + 12. One pass ends both
    // with its own time, device 1 first.
    m_states.Expire(T + 15, m_notify);
    EXPECT_EQ(Take(), (std::vector<Event>{{1, ALARM_KIND_VIDEO_BLIND, 4, T + 15, 0},
                                          {2, ALARM_KIND_MOTION, 1, T + 15, 0}}));
}

TEST_F(AlarmStatesTest, EdgesOfTheInput)
{
    EXPECT_FALSE(m_states.Apply(9, ALARM_KIND_MOTION, Channel(0, 1).data(), 32, T, m_notify)) << "not logged in";
    Report(1, 42, Channel(0, 1), T);  // a kind nobody knows
    Report(1, ALARM_KIND_MOTION, Channel(0, 1, 200), T);  // more than 32 channels: the rest is ignored
    std::vector<uint8_t> wide(200, 1);
    Report(2, ALARM_KIND_MOTION, wide, T);
    // One start is device 1's channel 0 and 32 are device 2's, cut down from 200 bytes. Device 9
    // and kind 42 added none.
    EXPECT_EQ(Take().size(), 1u + 32u);
    m_states.Apply(1, ALARM_KIND_MOTION, nullptr, 32, T, m_notify);
    m_states.Apply(1, ALARM_KIND_MOTION, Channel(1, 1).data(), -5, T, m_notify);
    EXPECT_TRUE(Take().empty());
    // A clock that went back never ends an alarm early.
    Report(1, ALARM_KIND_MOTION, Channel(0, 0), T - 100);
    // In uint32_t arithmetic T - 50 minus T wraps to 4294967246, which would look like a hold long
    // past, so a time before the start needs its own treatment.
    m_states.Expire(T - 50, m_notify);
    EXPECT_TRUE(Take().empty());
    m_states.Reset(1);  // a new login forgets running alarms without end notices
    m_states.Expire(T + 100, m_notify);
    EXPECT_EQ(Take().size(), 32u) << "only device 2's";
}

class LoginAlarmTest : public LoginFixture {
protected:
    // Takes the login's state notice, so that a later wait for this type sees the next change. A
    // failed ASSERT here leaves only this helper, not the calling test.
    void LogIn()
    {
        m_sdk.AddDevice(Model(8000));
        m_id = AddDevice("dvr", 8000);
        StartEngine();
        ASSERT_EQ(Request(CMD_LOGIN_DEVICE, m_id)->reply.result, 0);
        ASSERT_TRUE(m_shell->WaitForNotice(NOTICE_DEVICE_STATE));
    }
    static std::vector<char> Channel(int channel, char value)
    {
        std::vector<char> d(32, 0);
        d[channel] = value;
        return d;
    }
    int m_id = 0;
};

TEST_F(LoginAlarmTest, DeviceAlarmStartsAndEndsAfterTheHold)
{
    LogIn();
    const int64_t start = m_clock.UtcSeconds();
    m_sdk.RaiseMessage(Handle(m_id), ALARM_MSG_MOTION, Channel(3, 1));
    auto notice = m_shell->WaitForNotice(NOTICE_ALARM);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->Get(MsgAlarm::DeviceId), m_id);
    EXPECT_EQ(notice->Get(MsgAlarm::Channel), 3);
    EXPECT_EQ(notice->Get(MsgAlarm::AlarmKind), ALARM_KIND_MOTION);
    EXPECT_EQ(notice->Get(MsgAlarm::Start), 1);
    EXPECT_EQ(notice->Get(MsgAlarm::Time), start);

    m_sdk.RaiseMessage(Handle(m_id), ALARM_MSG_MOTION, Channel(3, 0));
    EXPECT_TRUE(m_shell->Settle());
    EXPECT_FALSE(m_shell->WaitForNotice(NOTICE_ALARM, 50)) << "held for 10 s";
    m_clock.Advance(9000);  // nothing ends before the hold: step only over its last second
    ASSERT_TRUE(AdvanceUntil([&] { return !Login().AlarmStates().IsActive(m_id, ALARM_KIND_MOTION, 3); }, 15));
    notice = m_shell->WaitForNotice(NOTICE_ALARM);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->Get(MsgAlarm::Start), 0);
    // The expiry is noticed while the clock is being stepped, so the end may be stamped 10 or 11
    // seconds after the start.
    EXPECT_GE(notice->Get(MsgAlarm::Time) - start, 10);
    EXPECT_LE(notice->Get(MsgAlarm::Time) - start, 11);
}

TEST_F(LoginAlarmTest, MessagesOfDevicesNotLoggedInAreDropped)
{
    LogIn();
    // Read before the logout, which sets the handle in the record to 0.
    const int handle = Handle(m_id);
    Notice(CMD_LOGOUT_DEVICE, m_id);
    ASSERT_TRUE(m_shell->WaitForNotice(NOTICE_DEVICE_STATE));
    m_sdk.RaiseMessage(handle, ALARM_MSG_MOTION, Channel(0, 1));  // the handle names no device now
    m_sdk.RaiseMessage(77, ALARM_MSG_MOTION, Channel(0, 1));
    EXPECT_TRUE(m_shell->Settle());
    EXPECT_FALSE(m_shell->WaitForNotice(NOTICE_ALARM, 50));
    EXPECT_EQ(Login().QueuedAlarmCount(), 0u);
}

TEST_F(LoginAlarmTest, LostConnectionNoticeCarriesTheOldHandle)
{
    LogIn();
    m_sdk.Drop(Handle(m_id));
    auto notice = m_shell->WaitForNotice(NOTICE_DEVICE_STATE);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->Get(MsgDeviceState::OldLoginHandle), 1);
    // No live view is attached to send the 204, so the record still holds the lost handle after
    // the notice.
    EXPECT_EQ(Handle(m_id), 1);
    m_sdk.Drop(99);  // a handle no device has: ignored
    EXPECT_TRUE(m_shell->Settle());
    EXPECT_FALSE(m_shell->WaitForNotice(NOTICE_DEVICE_STATE, 50));
}

}  // namespace
