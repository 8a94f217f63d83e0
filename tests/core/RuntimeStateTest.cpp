/*
 * Checks the program's shared runtime hub and the fixed-layout message record that travels through
 * it. Messages are queued and taken from the front, while requests and alarm link events are filed
 * under a number and taken out once by that number. Alarm records are lent out and returned to a
 * pool, and the window records sit in three fixed groups reached by number. Several of these keep
 * their own sequence numbers, so the tests use ids and contents that differ enough to show a
 * mix-up.
 */
#include "core/hub/CRuntimeState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

PROCESS_MSG Msg(int type, int kind = MSG_KIND_NOTICE)
{
    return PROCESS_MSG::Make(type, kind);
}

TEST(ProcessMsg, WordsLieAtTheirBytePositions)
{
    PROCESS_MSG m = Msg(160);
    // Positions are byte offsets into the record. The words start at 16 and take four bytes each,
    // so 40 is words[(40 - 16) / 4] = words[6] and 52 is words[9]. The text area begins at 56, and
    // the context follows it at 568.
    m.SetWord(40, 9);
    m.SetWord(16, 3);
    m.SetWord(568, 77);
    m.Set(MsgWord<52>{}, 5);
    EXPECT_EQ(m.words[6], 9);
    EXPECT_EQ(m.words[0], 3);
    EXPECT_EQ(m.words[9], 5);
    EXPECT_EQ(m.context, 77);
    EXPECT_EQ(m.Word(8), 0);
    EXPECT_EQ(m.Get(MsgWord<40>{}), 9);
    // Positions inside the text area or off the record are no words.
    m.SetWord(60, 1);
    m.SetWord(-4, 1);
    // 41 lies between words[6] at 40 and words[7] at 44, so it names no word.
    m.SetWord(41, 1);
    EXPECT_EQ(m.Word(60), 0);
    EXPECT_EQ(m.text[4], 0);
}

TEST(ProcessMsg, TextIsAlwaysTerminatedAndNeverCutsACharacter)
{
    PROCESS_MSG m = Msg(5);
    EXPECT_TRUE(m.SetText("line"));
    EXPECT_EQ(m.Text(), "line");
    std::string longText(600, 'a');
    // One byte must stay free for the terminator, so at most 511 bytes fit. Byte 510 would then
    // hold the first half of the character without its second half, so the cut moves back to 510
    // bytes. SetText returns false because text was dropped.
    longText[510] = '\xC3';  // a two-byte character straddling the limit
    longText[511] = '\xA9';
    EXPECT_FALSE(m.SetText(longText));
    EXPECT_EQ(m.Text().size(), 510u);
    EXPECT_EQ(m.text[511], 0);
    // A record with no terminator is read only up to the area's end.
    std::fill(std::begin(m.text), std::end(m.text), 'x');
    EXPECT_EQ(m.Text().size(), PROCESS_MSG::kTextSize);
    // The area is still full of 'x', so reading back exactly "corner" shows that a terminator was
    // written behind it.
    EXPECT_TRUE(m.SetTextAt(256, 256, "corner"));
    EXPECT_EQ(m.TextAt(256), "corner");
}

// gtest builds a new fixture for each test, so every test starts with an empty hub whose sequences
// have not been used.
class RuntimeStateTest : public ::testing::Test {
protected:
    CRuntimeState hub;
};

TEST_F(RuntimeStateTest, TakeFromEmptyQueueLeavesOutputAlone)
{
    PROCESS_MSG out = Msg(42);
    EXPECT_EQ(hub.TakeFirstMessage(&out), -1);
    EXPECT_EQ(out.type, 42);
}

TEST_F(RuntimeStateTest, QueueKeepsPushOrderAndMessageIds)
{
    for (int i = 0; i < 3; ++i) {
        PROCESS_MSG m = Msg(100 + i, MSG_KIND_REPLY);
        // The ids fall (50, 49, 48) while the arrival numbers returned by PushMessage rise (1, 2,
        // 3), so neither can pass for the other.
        m.id = 50 - i;
        EXPECT_EQ(hub.PushMessage(m), i + 1);
    }
    for (int i = 0; i < 3; ++i) {
        PROCESS_MSG out{};
        ASSERT_EQ(hub.TakeFirstMessage(&out), 0);
        EXPECT_EQ(out.type, 100 + i);
        EXPECT_EQ(out.id, 50 - i);  // the arrival number is not the message id
    }
    PROCESS_MSG out{};
    EXPECT_EQ(hub.TakeFirstMessage(&out), -1);
}

TEST_F(RuntimeStateTest, ConcurrentPushesArriveInPerThreadOrderAndNoneIsLost)
{
    constexpr int kThreads = 6;
    constexpr int kPerThread = 2000;
    std::vector<std::thread> writers;
    // Each writer marks its messages with its own number as the type and its loop count in word
    // 16, so the reader can follow every writer separately.
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([this, t] {
            for (int i = 0; i < kPerThread; ++i) {
                PROCESS_MSG m = Msg(t);
                m.SetWord(16, i);
                hub.PushMessage(m);
            }
        });
    }
    // The pump drains while the writers push.
    std::vector<int> next(kThreads, 0);
    int taken = 0;
    while (taken < kThreads * kPerThread) {
        PROCESS_MSG out{};
        // Taking does not wait for a message. An empty queue only means that the writers are
        // behind, so the loop yields and tries again until 6 * 2000 = 12000 messages are out.
        if (hub.TakeFirstMessage(&out) != 0) {
            std::this_thread::yield();
            continue;
        }
        // The type is used as an index into next, so its range is checked first.
        ASSERT_GE(out.type, 0);
        ASSERT_LT(out.type, kThreads);
        // Messages of different writers may interleave in any way. Only the order within one
        // writer is fixed, hence one expected count per writer.
        ASSERT_EQ(out.Word(16), next[out.type]) << "thread " << out.type << " out of order";
        ++next[out.type];
        ++taken;
    }
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(hub.PendingMessageCount(), 0u);
}

TEST_F(RuntimeStateTest, CountersStartAtOneAndAreIndependent)
{
    PROCESS_MSG req = Msg(202, MSG_KIND_REQUEST);
    // PushRequest takes a pointer because it writes the new id into the caller's record. The
    // caller needs that id to take the request out later.
    hub.PushRequest(&req);
    EXPECT_EQ(req.id, 1);
    EXPECT_EQ(hub.PushMessage(Msg(1)), 1);
    ALARM_LINK_EVENT ev;
    EXPECT_EQ(hub.PushAlarmLinkEvent(&ev), 1);
    EXPECT_EQ(ev.id, 1);
    // The fourth kind of number also starts at 1; with one common counter it would be 4 by now.
    EXPECT_EQ(hub.NewAlarmInfo()->id, 1u);
}

TEST_F(RuntimeStateTest, NewRequestIdSharesTheRequestSequence)
{
    // Ids 1 to 5 are handed out without a request being stored, so the request pushed next gets 6.
    for (int i = 0; i < 5; ++i)
        hub.NewRequestId();
    PROCESS_MSG req = Msg(202, MSG_KIND_REQUEST);
    hub.PushRequest(&req);
    EXPECT_EQ(req.id, 6);
}

TEST_F(RuntimeStateTest, RequestIsTakenOnce)
{
    PROCESS_MSG req = Msg(202, MSG_KIND_REQUEST);
    req.SetWord(40, 9);
    hub.PushRequest(&req);
    PROCESS_MSG out{};
    ASSERT_EQ(hub.TakeRequest(req.id, &out), 0);
    EXPECT_EQ(out.Word(40), 9);
    EXPECT_EQ(out.id, req.id);
    PROCESS_MSG untouched = Msg(7);
    // The first take removed the entry, so a second one fails just like an id that was never
    // pushed, and the output record keeps its type 7.
    EXPECT_EQ(hub.TakeRequest(req.id, &untouched), -1);
    EXPECT_EQ(untouched.type, 7);
    EXPECT_EQ(hub.TakeRequest(999, &untouched), -1);
}

TEST_F(RuntimeStateTest, WindowGroupsAndBounds)
{
    struct Case {
        CPlayWndInfo* (CRuntimeState::*get)(int);
        int n;
        bool exists;
    };
    // Each group is tested at its last valid number and one past it: 36 live windows, 9 alarm
    // windows and 4 playback windows. A number outside the group gives null.
    const Case cases[] = {
        {&CRuntimeState::GetLiveWnd, 0, true},     {&CRuntimeState::GetLiveWnd, 35, true},
        {&CRuntimeState::GetLiveWnd, 36, false},   {&CRuntimeState::GetLiveWnd, -1, false},
        {&CRuntimeState::GetAlarmWnd, 8, true},    {&CRuntimeState::GetAlarmWnd, 9, false},
        {&CRuntimeState::GetPlaybackWnd, 3, true}, {&CRuntimeState::GetPlaybackWnd, 4, false},
    };
    for (const Case& c : cases) {
        CPlayWndInfo* w = (hub.*c.get)(c.n);
        EXPECT_EQ(w != nullptr, c.exists) << c.n;
        if (w) {
            EXPECT_EQ(w->GetIndex(), c.n);  // each group counts from 0
        }
    }
    EXPECT_NE(hub.GetAlarmWnd(0), hub.GetLiveWnd(0));
    EXPECT_NE(hub.GetPlaybackWnd(0), hub.GetAlarmWnd(0));
}

TEST_F(RuntimeStateTest, WindowHandlesLandInTheirRecords)
{
    auto* handle = reinterpret_cast<QWidget*>(0x1000);
    hub.SetAlarmWndHandle(handle, 2);
    hub.SetPlaybackWndHandle(handle, 4);  // out of range: nothing
    EXPECT_EQ(hub.GetAlarmWnd(2)->GetWndHandle(), handle);
    EXPECT_EQ(hub.GetLiveWnd(2)->GetWndHandle(), nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(hub.GetPlaybackWnd(i)->GetWndHandle(), nullptr);
}

TEST_F(RuntimeStateTest, FindLiveWndWantsLiveState)
{
    hub.GetLiveWnd(3)->Update([](PLAY_WND_STATE& s) { s.deviceId = 9; s.channel = 1; s.state = WND_STATE_PLAYBACK; });
    // Window 3 shows the right channel but is in playback, so it does not count as live.
    EXPECT_EQ(hub.FindLiveWnd(9, 1), nullptr);
    hub.GetLiveWnd(7)->Update([](PLAY_WND_STATE& s) { s.deviceId = 9; s.channel = 1; s.state = WND_STATE_LIVE; });
    hub.GetLiveWnd(12)->Update([](PLAY_WND_STATE& s) { s.deviceId = 9; s.channel = 1; s.state = WND_STATE_LIVE; });
    // Windows 7 and 12 both match, and the lower number is returned.
    EXPECT_EQ(hub.FindLiveWnd(9, 1), hub.GetLiveWnd(7));
    EXPECT_EQ(hub.FindLiveWnd(9, 2), nullptr);
}

TEST_F(RuntimeStateTest, FindPlaybackWndWantsDeviceOrFilePlayback)
{
    hub.GetPlaybackWnd(0)->Update([](PLAY_WND_STATE& s) { s.deviceId = 4; s.channel = 0; s.state = WND_STATE_LIVE; });
    EXPECT_EQ(hub.FindPlaybackWnd(4, 0), nullptr);
    hub.GetPlaybackWnd(2)->Update([](PLAY_WND_STATE& s) { s.deviceId = 4; s.channel = 0; s.state = WND_STATE_LOCAL_FILE; });
    EXPECT_EQ(hub.FindPlaybackWnd(4, 0), hub.GetPlaybackWnd(2));
    hub.GetPlaybackWnd(1)->Update([](PLAY_WND_STATE& s) { s.deviceId = 4; s.channel = 0; s.state = WND_STATE_PLAYBACK; });
    // Windows 1 and 2 now both match. Window 1 is returned although it was set later.
    EXPECT_EQ(hub.FindPlaybackWnd(4, 0), hub.GetPlaybackWnd(1));
}

TEST_F(RuntimeStateTest, AlarmLinkEventMovesOutOnce)
{
    ALARM_LINK_EVENT ev;
    ev.deviceId = 3;
    ev.kind = ALARM_KIND_MOTION;
    const int id = hub.PushAlarmLinkEvent(&ev);
    ALARM_LINK_EVENT out;
    ASSERT_EQ(hub.TakeAlarmLinkEvent(id, &out), 0);
    EXPECT_EQ(out.id, id);
    EXPECT_EQ(out.deviceId, 3);
    EXPECT_EQ(hub.TakeAlarmLinkEvent(id, &out), -1);
}

TEST_F(RuntimeStateTest, AlarmInfoPoolReusesReleasedRecords)
{
    std::vector<ALARM_INFO*> made;
    for (int i = 0; i < 7; ++i)
        made.push_back(hub.NewAlarmInfo());
    ALARM_INFO* seventh = made.back();
    ASSERT_EQ(seventh->id, 7u);
    seventh->deviceId = 12;
    hub.ReleaseAlarmInfo(7);
    // The record stays in the hub's pool after its release, so the pointer may still be read here
    // even though the lookup by id no longer finds it.
    EXPECT_EQ(seventh->released, 1);
    EXPECT_EQ(hub.GetAlarmInfo(7), nullptr);
    hub.ReleaseAlarmInfo(7);   // not registered any more: nothing
    hub.ReleaseAlarmInfo(99);  // never registered: nothing
    ALARM_INFO* reused = hub.NewAlarmInfo();
    EXPECT_EQ(reused, seventh);
    EXPECT_EQ(reused->id, 8u);  // never the old id: a stale row cannot reach the new alarm
    EXPECT_EQ(reused->deviceId, 12);  // old contents stay for the caller to overwrite
    EXPECT_EQ(hub.GetAlarmInfo(7), nullptr);
    EXPECT_EQ(hub.GetAlarmInfo(8), seventh);
    // The only released record is in use again, so this call needs another one, and the sequence
    // goes on from 8.
    EXPECT_EQ(hub.NewAlarmInfo()->id, 9u);
}

TEST_F(RuntimeStateTest, ScalarDefaults)
{
    EXPECT_EQ(hub.GetPtzSpeed(), 8);
    EXPECT_FALSE(hub.IsTourRunning());
    EXPECT_EQ(hub.GetBackupState(), BACKUP_STATE_STOPPED);
    hub.SetTourName(QStringLiteral("Night"));
    EXPECT_EQ(hub.GetTourName(), QStringLiteral("Night"));
}

}  // namespace
