// The alarm handle: every alarm kind, state, linkage and Alarm/AcceptAll setting against the
// notices it pushes, in order; and the worker thread that takes them from its queue.

#include "HandleFixture.h"

#include "liveview/handles/CAlarmHandle.h"

#include <chrono>

namespace {

// Hands alarm notices to the handle and reads what it pushes from the hub's queue. The table test
// calls HandleAlarm directly, so the result can be read as soon as the call returns; the worker
// test goes through PushMessage and has to wait for another thread. Both first write the linkage
// into the shared store, because the handle decides from it and not from the notice alone. Reading
// the queue also empties it, which keeps one case's notices out of the next.
class AlarmHandleTest : public HandleFixture {
protected:
    // NONE stores no source, EMPTY a source whose policy has no target, LINKED a policy with one
    // target. EMPTY proves that a policy alone does not count as linkage.
    enum Link { NONE, EMPTY, LINKED };

    // Linkage of `kind` on channel 1 of the device.
    void SetLink(int device, int kind, Link link)
    {
        m_store->Lock();
        CAlarmLinkConfig* config = m_store->GetAlarmLinkConfig();
        // Without this, a LINKED case would leave its target behind for a later NONE or EMPTY
        // case.
        config->ClearSources();
        if (link != NONE) {
            // Channel 1 matches the channel Alarm() puts in its notice. The last argument keeps
            // input alarms (1) apart from the other kinds (0).
            CAlarmLinkSource* source = config->AddSource(static_cast<uint32_t>(device), 1,
                                                         static_cast<int16_t>(kind == ALARM_KIND_INPUT ? 1 : 0));
            CAlarmLinkPolicy* policy = source->AddPolicy(static_cast<int16_t>(kind));
            if (link == LINKED) {
                ALARM_LINK_TARGET target{};
                target.DevID = static_cast<uint32_t>(device);
                target.Channel = 2;
                policy->AddTarget(target);
            }
        }
        m_store->Unlock();
    }
    static PROCESS_MSG Alarm(int device, int kind, int state)
    {
        PROCESS_MSG m = PROCESS_MSG::Make(NOTICE_ALARM, MSG_KIND_NOTICE);
        m.Set(MsgAlarm::DeviceId, device);
        m.Set(MsgAlarm::Channel, 1);
        m.Set(MsgAlarm::AlarmKind, kind);
        m.Set(MsgAlarm::Start, state);
        m.Set(MsgAlarm::Time, 1234);
        return m;
    }
    // "4:<state>" for a linkage notice, "5" for an alarm line, in queue order.
    std::string Pushed(int device, int kind)
    {
        std::string out;
        for (const PROCESS_MSG& m : Queued()) {
            if (!out.empty())
                out += ' ';
            if (m.type == NOTICE_ALARM_LINK) {
                out += "4:" + std::to_string(m.Get(MsgAlarmLink::AlarmState));
                // The notice carries just an event id; the details are taken from the hub under
                // that id, and 0 means they were found.
                ALARM_LINK_EVENT event;
                EXPECT_EQ(m_hub->TakeAlarmLinkEvent(m.Get(MsgAlarmLink::EventId), &event), 0);
                EXPECT_EQ(event.deviceId, device);
                EXPECT_EQ(event.channel, 1);
                EXPECT_EQ(event.kind, kind);
                EXPECT_TRUE(event.policy && !event.policy->IsTargetListEmpty());
            } else {
                EXPECT_EQ(m.type, NOTICE_LOG_LINE);
                // A log line is read through the fields of three messages, so their device,
                // channel and time positions must stay in step.
                EXPECT_EQ(m.Get(MsgDeviceOffline::DeviceId), device);
                EXPECT_EQ(m.Get(MsgAlarm::Channel), 1);
                EXPECT_EQ(m.Get(MsgLogLine::LineKind), kind);
                EXPECT_EQ(m.Get(MsgLogLine::Time), 1234);
                out += "5";
            }
        }
        return out;
    }
};

TEST_F(AlarmHandleTest, KindStateLinkageAndAcceptAllDecideTheNoticesInOrder)
{
    const int dev = AddDevice(true);
    struct Case {
        int kind;
        int state;
        Link link;
        bool acceptAll;
        bool known;
        const char* expected;
    };
    // A linked motion start gives "4:1 5", its end just "4:0". With no target, a start gives "5"
    // under AcceptAll and nothing otherwise. Disk kinds give "5" whatever the state or linkage.
    const std::vector<Case> cases = {
        {ALARM_KIND_MOTION, 1, LINKED, false, true, "4:1 5"},
        {ALARM_KIND_MOTION, 0, LINKED, false, true, "4:0"},
        {ALARM_KIND_MOTION, 1, LINKED, true, true, "4:1 5"},
        {ALARM_KIND_MOTION, 1, EMPTY, false, true, ""},
        {ALARM_KIND_MOTION, 1, EMPTY, true, true, "5"},
        {ALARM_KIND_INPUT, 1, NONE, false, true, ""},
        {ALARM_KIND_INPUT, 1, NONE, true, true, "5"},
        {ALARM_KIND_INPUT, 0, NONE, true, true, ""},
        {ALARM_KIND_INPUT, 1, LINKED, false, true, "4:1 5"},
        {ALARM_KIND_VIDEO_LOSS, 0, LINKED, true, true, "4:0"},
        {ALARM_KIND_MOTION, 1, LINKED, true, false, ""},
        {ALARM_KIND_DISK_FULL, 1, LINKED, false, true, "5"},
        {ALARM_KIND_DISK_FULL, 0, NONE, false, true, "5"},
        {ALARM_KIND_DISK_ERROR, 1, NONE, false, false, "5"},
    };
    for (const Case& c : cases) {
        // An id this test never added. SetLink still stores linkage for it, so the empty result of
        // the motion case comes from the unknown device.
        const int device = c.known ? dev : dev + 40;
        SetLink(device, c.kind, c.link);
        m_store->m_sysConfig.AcceptAll = c.acceptAll;
        CAlarmHandle::HandleAlarm(Alarm(device, c.kind, c.state));
        EXPECT_EQ(Pushed(device, c.kind), c.expected)
            << "kind " << c.kind << " state " << c.state << " link " << c.link << " acceptAll " << c.acceptAll
            << " known " << c.known;
    }
}

TEST_F(AlarmHandleTest, WorkerTakesQueuedNoticesInOrderAndDropsOthers)
{
    const int dev = AddDevice(true);
    SetLink(dev, ALARM_KIND_MOTION, LINKED);
    CAlarmHandle* handle = CAlarmHandle::Instance();
    handle->PushMessage(PROCESS_MSG::Make(NOTICE_LIVE_RESULT, MSG_KIND_NOTICE));
    handle->PushMessage(Alarm(dev, ALARM_KIND_MOTION, 1));
    handle->PushMessage(Alarm(dev, ALARM_KIND_MOTION, 0));
    std::vector<PROCESS_MSG> got;
    // The deadline turns a stuck worker into a failed size check instead of an endless loop.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got.size() < 3 && std::chrono::steady_clock::now() < until) {
        m_hub->WaitForMessage(50);
        for (const PROCESS_MSG& m : Queued())
            got.push_back(m);
    }
    // Released before the assertions, since a failing ASSERT_EQ returns from the test and would
    // skip it.
    CAlarmHandle::Release();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].type, NOTICE_ALARM_LINK);
    EXPECT_EQ(got[0].Get(MsgAlarmLink::AlarmState), 1);
    EXPECT_EQ(got[1].type, NOTICE_LOG_LINE);
    EXPECT_EQ(got[2].type, NOTICE_ALARM_LINK);
    EXPECT_EQ(got[2].Get(MsgAlarmLink::AlarmState), 0);
    EXPECT_TRUE(Queued().empty());

    // A stopped handle takes nothing more.
    CAlarmHandle* again = CAlarmHandle::Instance();
    EXPECT_TRUE(again->Stop(-1));
    // The linkage is still stored, so a running worker would push "4:1 5" for this alarm.
    again->PushMessage(Alarm(dev, ALARM_KIND_MOTION, 1));
    CAlarmHandle::Release();
    EXPECT_TRUE(Queued().empty());
}

}  // namespace
