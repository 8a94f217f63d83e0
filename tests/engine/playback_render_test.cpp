// Playback drawn end to end: devsim's recordings through Qarnsdk, the playback module, the real
// decode channels of the playback windows (ports 64 + window), the play library, NewPlayer and
// the renderer into widgets whose grabs must show devsim's colour bars; and a live recording of
// ours played back from its file on a playback window's channel.
#include "LiveFixture.h"

#if defined(ORVANE_ENGINE_E2E)

#include "core/task/CTaskParamManager.h"
#include "engine/decode/CDecodeSoftChannel.h"
#include "engine/modules/CPlayBackMdl.h"
#include "engine/playback/CPlaybackSession.h"
#include "engine/playback/PlaybackTypes.h"
#include "engine/render/NewPlayer.h"

#include <QFileInfo>

#include <atomic>
#include <ctime>

namespace {

class PlaybackRenderTest : public LiveFixture {
protected:
    void TearDown() override
    {
        LiveFixture::TearDown();
        CTaskParamManager::Release();
    }

    // Adds a devsim device and logs it in (playback needs a login handle).
    int LoggedInDevice(const std::string& name)
    {
        const int id = AddSimDevice(name, 4);
        PROCESS_MSG login = PROCESS_MSG::Make(CMD_LOGIN_DEVICE, MSG_KIND_REQUEST);
        login.Set(MsgLogin::DeviceId, id);
        auto reply = Request(login);
        EXPECT_TRUE(reply && reply->reply.result == 0) << "login of " << name;
        return id;
    }
    // A shown playback window of the test.
    int32_t ShownWindow()
    {
        const int32_t id = NewWindow();
        Widget(id)->show();
        QCoreApplication::processEvents();
        return id;
    }
    // Stores a time task for `window` (0-3) showing `channel` of `device` over `seconds` of a
    // recorded hour.
    int TimeTask(int device, int channel, int window, int32_t windowId, int seconds = 40)
    {
        const int task = m_shell->Hub().NewRequestId();
        TIME_PLAY_TASK t;
        t.taskId = task;
        t.beginTime = static_cast<int32_t>(PastHour());
        t.endTime = t.beginTime + seconds;
        t.deviceId = device;
        t.channel = channel;
        t.window = window;
        t.windowHandle = windowId;
        CTaskParamManager::Instance()->SetTimePlayTask(task, &t);
        return task;
    }
    // The first record file of the device channel in the recorded hour, found by a query (402).
    std::optional<RECORD_FILE_INFO> FirstRecordFile(int device, int channel)
    {
        const int task = m_shell->Hub().NewRequestId();
        RECORD_QUERY_PARAM q{};
        q.deviceId = device;
        q.channel = channel;
        q.beginTime = static_cast<int32_t>(PastHour());
        q.endTime = q.beginTime + 3600;
        q.limit = 100;
        CTaskParamManager::Instance()->SetQueryParam(task, &q);
        // The adapter takes one query at a time; the last one ended when its reply came.
        if (Command(CMD_PB_QUERY, task, 0) != 0)
            return std::nullopt;
        VG_Record_Result_Info found;
        if (CTaskParamManager::Instance()->GetQueryResult(task, &found) != 0 || found.count < 1)
            return std::nullopt;
        return found.entries->front();
    }
    int Command(int command, int task, int kind, int byTimeOrSeek = 0, int perMille = 0)
    {
        PROCESS_MSG m = PROCESS_MSG::Make(command, MSG_KIND_REQUEST);
        m.Set(MsgPlayback::TaskId, task);
        m.Set(MsgPlayback::PlaybackKind, kind);
        m.Set(MsgPlayback::ByTimeOrSeek, byTimeOrSeek);
        m.Set(MsgPlayback::PositionPerMille, perMille);
        auto reply = Request(m);
        EXPECT_TRUE(reply) << "no reply to " << command;
        return reply ? reply->reply.result : -99;
    }
    static CDecodeSoftChannel* Port(int port)
    {
        return dynamic_cast<CDecodeSoftChannel*>(CDecodeChannelManage::Instance()->GetChannel(port));
    }
    // Waits until the port has decoded `more` pictures beyond `after`.
    bool FramesBeyond(int port, int64_t after, int64_t more = 1, int ms = 20000)
    {
        return WaitUntil([&] { return Port(port)->FramesDecoded() >= after + more; }, ms);
    }
    CPlayBackMdl& Playback() { return *dynamic_cast<CPlayBackMdl*>(m_shell->Router().Module(MODULE_PLAYBACK)); }
    // A recorded hour of the device, two hours back (whole hours are record files).
    static std::time_t PastHour() { return (std::time(nullptr) / 3600 - 2) * 3600; }
};

TEST_F(PlaybackRenderTest, PlaybackByTimeDrawsTheBarsPausesAndStopsCleanly)
{
    const int device = LoggedInDevice("dvr1");
    const int32_t window = ShownWindow();
    const int task = TimeTask(device, 1, 0, window);
    const size_t keysBefore = RENDER_KEY::LiveCount();
    const int windowsBefore = NewPlayer::Instance()->WindowCount();
    CDecodeSoftChannel* channel = Port(kPlaybackPortBase);
    ASSERT_NE(channel, nullptr);

    ASSERT_EQ(Command(CMD_PB_START, task, PLAYBACK_BY_TIME), 0);
    EXPECT_TRUE(channel->IsOpen());
    EXPECT_EQ(channel->MainWindowCount(), 1);
    EXPECT_TRUE(WaitUntil([&] { return ShowsColourBars(Widget(window)); })) << "the playback window shows no bars";

    // Each second of the process clock brings the position of the picture shown.
    std::optional<PROCESS_MSG> position;
    ASSERT_TRUE(AdvanceUntil([&] {
        if (!position)
            position = WaitNotice(NOTICE_PLAYBACK_EVENT, [&](const PROCESS_MSG& n) {
                return n.Get(MsgPlaybackEvent::TaskId) == task && n.Get(MsgPlaybackEvent::Event) == PLAYBACK_EVENT_POSITION;
            }, 200);
        return position.has_value();
    }, 10));
    EXPECT_EQ(position->Get(MsgPlaybackEvent::PlaybackKind), PLAYBACK_BY_TIME);
    EXPECT_GE(position->Get(MsgPlaybackEvent::Value), 0);
    EXPECT_LE(position->Get(MsgPlaybackEvent::Value), 1000);

    // Paused: the channel takes no more pictures (one already on its way may still land) and
    // the window keeps the last one.
    ASSERT_EQ(Command(CMD_PB_PAUSE, task, PLAYBACK_BY_TIME), 0);
    EXPECT_TRUE(channel->IsPaused());
    EXPECT_TRUE(Playback().FindSession(device, 1)->IsPaused());
    const int64_t held = channel->FramesDecoded();
    EXPECT_FALSE(FramesBeyond(kPlaybackPortBase, held, 4, 1500)) << "pictures still arrive while paused";
    EXPECT_TRUE(ShowsColourBars(Widget(window)));

    // Resumed, pictures flow again.
    ASSERT_EQ(Command(CMD_PB_PAUSE, task, PLAYBACK_BY_TIME), 0);
    EXPECT_FALSE(channel->IsPaused());
    EXPECT_TRUE(FramesBeyond(kPlaybackPortBase, channel->FramesDecoded(), 10)) << "no pictures after resuming";

    // Restarted half way: once its pictures show, the position reported is that of the half.
    ASSERT_EQ(Command(CMD_PB_SEEK, task, PLAYBACK_BY_TIME, 1, 500), 0);
    ASSERT_TRUE(FramesBeyond(kPlaybackPortBase, channel->FramesDecoded(), 3));
    while (m_shell->WaitForNotice(NOTICE_PLAYBACK_EVENT, 0)) {
    }
    position.reset();
    ASSERT_TRUE(AdvanceUntil([&] {
        if (!position)
            position = WaitNotice(NOTICE_PLAYBACK_EVENT, [&](const PROCESS_MSG& n) {
                return n.Get(MsgPlaybackEvent::TaskId) == task && n.Get(MsgPlaybackEvent::Event) == PLAYBACK_EVENT_POSITION;
            }, 200);
        return position.has_value();
    }, 10));
    EXPECT_GE(position->Get(MsgPlaybackEvent::Value), 500);
    EXPECT_LT(position->Get(MsgPlaybackEvent::Value), 1000);
    EXPECT_TRUE(ShowsColourBars(Widget(window)));

    // Stopped: the port is closed and every window key of the playback is gone.
    ASSERT_EQ(Command(CMD_PB_STOP, task, PLAYBACK_BY_TIME), 0);
    EXPECT_FALSE(channel->IsOpen());
    EXPECT_EQ(channel->MainWindowCount(), 0);
    EXPECT_EQ(Playback().SessionCount(), 0u);
    EXPECT_TRUE(WaitUntil([&] { return RENDER_KEY::LiveCount() == keysBefore && NewPlayer::Instance()->WindowCount() == windowsBefore; }))
        << "keys " << RENDER_KEY::LiveCount() << " of " << keysBefore << ", windows "
        << NewPlayer::Instance()->WindowCount() << " of " << windowsBefore;

    // The port serves the next playback of the window.
    const int again = TimeTask(device, 2, 0, window);
    ASSERT_EQ(Command(CMD_PB_START, again, PLAYBACK_BY_TIME), 0);
    EXPECT_TRUE(FramesBeyond(kPlaybackPortBase, channel->FramesDecoded(), 5));
    ASSERT_EQ(Command(CMD_PB_STOP, again, PLAYBACK_BY_TIME), 0);
}

TEST_F(PlaybackRenderTest, FastPlaybackByTimeReachesItsEndAndReportsIt)
{
    const int device = LoggedInDevice("dvr1");
    const int32_t window = ShownWindow();
    const int task = TimeTask(device, 0, 1, window);
    CDecodeSoftChannel* channel = Port(kPlaybackPortBase + 1);
    ASSERT_EQ(Command(CMD_PB_START, task, PLAYBACK_BY_TIME), 0);
    ASSERT_TRUE(FramesBeyond(kPlaybackPortBase + 1, 0, 1));

    // Sixteen times: the device sends faster (407) and the window's channel shows faster, which
    // the playback page sets on the channel itself.
    for (int i = 0; i < 4; ++i) {
        PROCESS_MSG m = PROCESS_MSG::Make(CMD_PB_SPEED, MSG_KIND_REQUEST);
        m.Set(MsgPlayback::TaskId, task);
        m.Set(MsgPlayback::PlaybackKind, PLAYBACK_BY_TIME);
        m.Set(MsgPlayback::SpeedDirection, 1);
        auto reply = Request(m);
        ASSERT_TRUE(reply && reply->reply.result == 0);
        ASSERT_TRUE(channel->Fast());
    }
    // The last second of the span comes on screen (39 of 40 s).
    CPlaybackSession* session = Playback().FindSession(device, 0);
    int position = 0;
    ASSERT_TRUE(WaitUntil([&] { return session->GetPosition(&position) && position >= 975; }, 30000))
        << "the picture stopped at " << position;
    EXPECT_TRUE(ShowsColourBars(Widget(window)));

    // The picture stands still there: half a minute later the playback has finished.
    while (m_shell->WaitForNotice(NOTICE_PLAYBACK_EVENT, 0)) {
    }
    // Each second of the process clock brings one position notice.
    std::optional<PROCESS_MSG> finished;
    int lastValue = -1;
    for (int second = 0; second < 45 && !finished; ++second) {
        m_clock.Advance(1000);
        auto n = WaitNotice(NOTICE_PLAYBACK_EVENT, [&](const PROCESS_MSG& e) {
            return e.Get(MsgPlaybackEvent::TaskId) == task;
        }, 20000);
        ASSERT_TRUE(n) << "no position at second " << second;
        lastValue = n->Get(MsgPlaybackEvent::Value);
        if (lastValue == kPlaybackFinished)
            finished = n;
    }
    ASSERT_TRUE(finished) << "last position " << lastValue;
    EXPECT_EQ(finished->Get(MsgPlaybackEvent::TaskId), task);
    EXPECT_EQ(finished->Get(MsgPlaybackEvent::Event), PLAYBACK_EVENT_POSITION);
    ASSERT_EQ(Command(CMD_PB_STOP, task, PLAYBACK_BY_TIME), 0);
    EXPECT_FALSE(channel->IsOpen());
}

// Sixteen times as fast, a minute of recording is shown whole: every picture the device sends
// is decoded (a picture cut or lost on the way would cost it and those after it up to the next
// key frame), and no more.
TEST_F(PlaybackRenderTest, SixteenTimesPlaybackOfAMinuteDecodesEveryFrameTheDeviceSent)
{
    const int device = LoggedInDevice("dvr1");
    const int32_t window = ShownWindow();
    constexpr int kSeconds = 60;
    const int task = TimeTask(device, 2, 2, window, kSeconds);
    CDecodeSoftChannel* channel = Port(kPlaybackPortBase + 2);
    const int64_t before = channel->FramesDecoded();
    ASSERT_EQ(Command(CMD_PB_START, task, PLAYBACK_BY_TIME), 0);
    for (int i = 0; i < 4; ++i) {
        PROCESS_MSG m = PROCESS_MSG::Make(CMD_PB_SPEED, MSG_KIND_REQUEST);
        m.Set(MsgPlayback::TaskId, task);
        m.Set(MsgPlayback::PlaybackKind, PLAYBACK_BY_TIME);
        m.Set(MsgPlayback::SpeedDirection, 1);
        auto reply = Request(m);
        ASSERT_TRUE(reply && reply->reply.result == 0);
        ASSERT_TRUE(channel->Fast());
    }
    const int64_t sent = int64_t{kSeconds} * m_simulator->Device("dvr1")->Spec().fps;
    EXPECT_TRUE(WaitUntil([&] { return channel->FramesDecoded() - before >= sent; }, 120000))
        << channel->FramesDecoded() - before << " of " << sent << " pictures";
    // The stream has ended: the port has nothing more to show.
    EXPECT_TRUE(WaitUntil([&] { return channel->GetBufferValue(PLAYAPI_BUF_VIDEO_SOURCE) == 0; }));
    EXPECT_EQ(channel->FramesDecoded() - before, sent);
    EXPECT_TRUE(ShowsColourBars(Widget(window)));
    ASSERT_EQ(Command(CMD_PB_STOP, task, PLAYBACK_BY_TIME), 0);
}

TEST_F(PlaybackRenderTest, TwoPlaybackWindowsDrawAtOnce)
{
    const int device = LoggedInDevice("dvr1");
    const int32_t first = ShownWindow(), second = ShownWindow();
    const int a = TimeTask(device, 0, 0, first);
    const int b = TimeTask(device, 3, 1, second);
    ASSERT_EQ(Command(CMD_PB_START, a, PLAYBACK_BY_TIME), 0);
    ASSERT_EQ(Command(CMD_PB_START, b, PLAYBACK_BY_TIME), 0);
    EXPECT_EQ(Playback().SessionCount(), 2u);
    EXPECT_TRUE(Port(kPlaybackPortBase)->IsOpen());
    EXPECT_TRUE(Port(kPlaybackPortBase + 1)->IsOpen());

    EXPECT_TRUE(WaitUntil([&] { return ShowsColourBars(Widget(first)) && ShowsColourBars(Widget(second)); }))
        << "first " << ShowsColourBars(Widget(first)) << ", second " << ShowsColourBars(Widget(second));
    // Both keep going side by side.
    EXPECT_TRUE(FramesBeyond(kPlaybackPortBase, Port(kPlaybackPortBase)->FramesDecoded(), 10));
    EXPECT_TRUE(FramesBeyond(kPlaybackPortBase + 1, Port(kPlaybackPortBase + 1)->FramesDecoded(), 10));

    // Stopping one leaves the other playing.
    ASSERT_EQ(Command(CMD_PB_STOP, a, PLAYBACK_BY_TIME), 0);
    EXPECT_FALSE(Port(kPlaybackPortBase)->IsOpen());
    EXPECT_TRUE(FramesBeyond(kPlaybackPortBase + 1, Port(kPlaybackPortBase + 1)->FramesDecoded(), 10));
    ASSERT_EQ(Command(CMD_PB_STOP, b, PLAYBACK_BY_TIME), 0);
    EXPECT_FALSE(Port(kPlaybackPortBase + 1)->IsOpen());
}

TEST_F(PlaybackRenderTest, PlaybackOfARecordFileDrawsAndKeepsDrawingAfterARestart)
{
    const int device = LoggedInDevice("dvr1");
    const auto file = FirstRecordFile(device, 2);
    ASSERT_TRUE(file) << "no record file found";
    const int32_t window = ShownWindow();
    const size_t keysBefore = RENDER_KEY::LiveCount();
    const int task = m_shell->Hub().NewRequestId();
    FILE_PLAY_TASK t;
    t.taskId = task;
    t.deviceId = device;
    t.channel = 2;
    t.window = 3;
    t.windowHandle = window;
    t.files = {*file};
    CTaskParamManager::Instance()->SetFilePlayTask(task, &t);
    CDecodeSoftChannel* channel = Port(kPlaybackPortBase + 3);

    ASSERT_EQ(Command(CMD_PB_START, task, PLAYBACK_BY_FILE), 0);
    EXPECT_TRUE(WaitUntil([&] { return ShowsColourBars(Widget(window)); })) << "the record file shows no bars";

    // Half way: the session stops and starts again on the same window, which keeps one key.
    ASSERT_EQ(Command(CMD_PB_SEEK, task, PLAYBACK_BY_FILE, 1, 500), 0);
    EXPECT_TRUE(channel->IsOpen());
    EXPECT_EQ(channel->MainWindowCount(), 1);
    EXPECT_TRUE(FramesBeyond(kPlaybackPortBase + 3, channel->FramesDecoded(), 10)) << "no pictures after the restart";
    EXPECT_TRUE(WaitUntil([&] { return ShowsColourBars(Widget(window)) && RENDER_KEY::LiveCount() == keysBefore + 1; }))
        << "keys " << RENDER_KEY::LiveCount() << " of " << keysBefore << " + 1";
    // The picture shown is from the second half of the file.
    CPlaybackSession* session = Playback().FindSession(device, 2);
    int position = 0;
    EXPECT_TRUE(WaitUntil([&] { return session->GetPosition(&position) && position >= 500; }))
        << "the picture is at " << position;
    EXPECT_LT(position, 1000);

    ASSERT_EQ(Command(CMD_PB_STOP, task, PLAYBACK_BY_FILE), 0);
    EXPECT_FALSE(channel->IsOpen());
    EXPECT_TRUE(WaitUntil([&] { return RENDER_KEY::LiveCount() == keysBefore; })) << "a window key leaked";
}

TEST_F(PlaybackRenderTest, PlaybackOfADeviceThatDroppedStillStopsCleanly)
{
    const int device = LoggedInDevice("dvr1");
    const int32_t window = ShownWindow();
    const size_t keysBefore = RENDER_KEY::LiveCount();
    const int task = TimeTask(device, 1, 2, window);
    CDecodeSoftChannel* channel = Port(kPlaybackPortBase + 2);
    ASSERT_EQ(Command(CMD_PB_START, task, PLAYBACK_BY_TIME), 0);
    ASSERT_TRUE(WaitUntil([&] { return ShowsColourBars(Widget(window)); }));

    ASSERT_TRUE(m_simulator->DropDevice("dvr1"));
    ASSERT_EQ(Command(CMD_PB_STOP, task, PLAYBACK_BY_TIME), 0);
    EXPECT_FALSE(channel->IsOpen());
    EXPECT_EQ(Playback().SessionCount(), 0u);
    EXPECT_TRUE(WaitUntil([&] { return RENDER_KEY::LiveCount() == keysBefore; })) << "a window key leaked";
}

TEST_F(PlaybackRenderTest, PlaybackStoppedWhilePausedLeavesTheWindowReadyForTheNext)
{
    const int device = LoggedInDevice("dvr1");
    const int32_t window = ShownWindow();
    CDecodeSoftChannel* channel = Port(kPlaybackPortBase);
    const int first = TimeTask(device, 1, 0, window);
    ASSERT_EQ(Command(CMD_PB_START, first, PLAYBACK_BY_TIME), 0);
    ASSERT_TRUE(FramesBeyond(kPlaybackPortBase, channel->FramesDecoded(), 3));
    ASSERT_EQ(Command(CMD_PB_PAUSE, first, PLAYBACK_BY_TIME), 0);
    ASSERT_EQ(Command(CMD_PB_STOP, first, PLAYBACK_BY_TIME), 0);
    EXPECT_FALSE(channel->IsPaused());

    // The next playback of the window plays at once: nothing of the pause is left over.
    const int second = TimeTask(device, 3, 0, window);
    ASSERT_EQ(Command(CMD_PB_START, second, PLAYBACK_BY_TIME), 0);
    EXPECT_FALSE(Playback().FindSession(device, 3)->IsPaused());
    EXPECT_TRUE(FramesBeyond(kPlaybackPortBase, channel->FramesDecoded(), 10)) << "the new playback does not play";
    EXPECT_TRUE(WaitUntil([&] { return ShowsColourBars(Widget(window)); }));
    // One pause command pauses it (not resumes a pause of the last one).
    ASSERT_EQ(Command(CMD_PB_PAUSE, second, PLAYBACK_BY_TIME), 0);
    EXPECT_TRUE(channel->IsPaused());
    ASSERT_EQ(Command(CMD_PB_STOP, second, PLAYBACK_BY_TIME), 0);
}

TEST_F(PlaybackRenderTest, EngineShutdownEndsARunningPlayback)
{
    const int device = LoggedInDevice("dvr1");
    const int32_t window = ShownWindow();
    const int task = TimeTask(device, 1, 0, window);
    ASSERT_EQ(Command(CMD_PB_START, task, PLAYBACK_BY_TIME), 0);
    ASSERT_TRUE(WaitUntil([&] { return ShowsColourBars(Widget(window)); }));
    m_shell.reset();  // the engine stops with the playback running
    m_liveView.reset();  // after the pump has stopped
    EXPECT_FALSE(Port(kPlaybackPortBase)->IsOpen());
    EXPECT_EQ(Port(kPlaybackPortBase)->MainWindowCount(), 0);
    // The fixture checks that every window key is gone.
}

std::atomic<int> g_fileEnds{0};
std::atomic<int> g_fileEndPort{-1};

void OnFileEnd(int32_t port, void* user)
{
    g_fileEndPort = port;
    static_cast<std::atomic<int>*>(user)->fetch_add(1);
}

TEST_F(PlaybackRenderTest, LiveRecordingPlaysBackFromItsFileInAPlaybackWindow)
{
    const int device = AddSimDevice("dvr1", 4, "Gate");
    ASSERT_EQ(Open(device, 0, NewWindow(), 1, 2), 0);
    const int livePort = Live().SessionPort(device, 0);
    ASSERT_GE(livePort, 0);
    ASSERT_EQ(ChannelRequest(CMD_LIVE_START_RECORD, device, 0), 0);
    // A few seconds of pictures (devsim sends a key frame each second) go into the file.
    ASSERT_TRUE(FramesBeyond(livePort, Port(livePort)->FramesDecoded(), 60, 30000));
    ASSERT_EQ(ChannelRequest(CMD_LIVE_STOP_RECORD, device, 0), 0);
    auto closed = WaitNotice(NOTICE_RECORD_FILE, [](const PROCESS_MSG& n) { return n.Get(MsgRecordFile::Reason) == 0; },
                             20000);
    ASSERT_TRUE(closed);
    const QString path = QString::fromUtf8(closed->TextAt(kMsgSecondBlock).data(),
                                           static_cast<int>(closed->TextAt(kMsgSecondBlock).size())) +
                         "/" +
                         QString::fromUtf8(closed->TextAt(0).data(), static_cast<int>(closed->TextAt(0).size()));
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    // The playback window's own channel opens the file, as the record search page does.
    const int32_t window = ShownWindow();
    CDecodeSoftChannel* channel = Port(kPlaybackPortBase + 2);
    ASSERT_NE(channel, nullptr);
    const size_t keysBefore = RENDER_KEY::LiveCount();
    g_fileEnds = 0;
    g_fileEndPort = -1;
    ASSERT_TRUE(channel->OpenFile(0, path));
    channel->AddWindow(Widget(window));
    ASSERT_TRUE(channel->Play());
    ASSERT_TRUE(channel->SetFileEndCallBack(&OnFileEnd, &g_fileEnds));

    EXPECT_TRUE(WaitUntil([&] { return ShowsColourBars(Widget(window)); })) << "the recording shows no bars";
    float seen = 0.0f;
    EXPECT_TRUE(WaitUntil([&] {
        seen = std::max(seen, channel->GetPlayPos());
        return seen > 0.0f || g_fileEnds.load() > 0;
    })) << "the position never moved";
    EXPECT_TRUE(WaitUntil([&] { return g_fileEnds.load() > 0; }, 30000)) << "the end of the file was not reported";
    EXPECT_EQ(g_fileEnds.load(), 1);
    EXPECT_EQ(g_fileEndPort.load(), kPlaybackPortBase + 2);
    EXPECT_GE(channel->GetPlayPos(), 0.99f);

    EXPECT_TRUE(channel->Stop());
    EXPECT_TRUE(channel->CloseFile());
    EXPECT_FALSE(channel->IsOpen());
    EXPECT_EQ(channel->MainWindowCount(), 0);
    EXPECT_TRUE(WaitUntil([&] { return RENDER_KEY::LiveCount() == keysBefore; })) << "the window key leaked";
}

}  // namespace

#endif
