// Record search, playback and downloads end to end: the playback module through the test shell,
// the run tree's Qarnsdk and Korvanet against an in-process devsim, decode channels that keep
// what the device sent, and the manual clock for the position loop and the watchdog.
#include "DevsimFixture.h"

#if defined(ORVANE_ENGINE_E2E)

#include "FakePlayback.h"
#include "core/task/CTaskParamManager.h"
#include "engine/modules/CPlayBackMdl.h"
#include "engine/playback/CPlaybackSession.h"
#include "engine/playback/PlaybackTypes.h"
#include "tools/devsim/core/FrameHeader.h"

#include <QFile>

namespace {

// Each test starts with one logged-in device and fake decode channels. Task parameters go into
// CTaskParamManager first; a command then carries just the task id and kind, and results come back
// as a reply, as notices or as data in a channel or file.
class PlaybackDevsim : public DevsimFixture {
protected:
    static constexpr int kChannel = 1;
    static constexpr int kWindow = 2;

    // A fatal assertion in the base SetUp returns from that function only, so its failure has to
    // be asked for before the device is added. The login comes last because the record queries and
    // playbacks of the tests need a connected device.
    void SetUp() override
    {
        DevsimFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_device = AddDevice("dvr1");
        ASSERT_GT(m_device, 0);
        auto login = Request(CMD_LOGIN_DEVICE, m_device);
        ASSERT_TRUE(login);
        ASSERT_EQ(login->reply.result, 0);
    }
    // The manager is reached through a static Instance(), so it is released after each test
    // instead of carrying tasks over into the next one.
    void TearDown() override
    {
        CTaskParamManager::Release();
        DevsimFixture::TearDown();
    }

    // The short parameters land in these fields: w40 in ByTimeOrSeek, w44 in PositionPerMille, w24
    // in SpeedDirection. A seek to the middle is therefore w40 = 1 with w44 = 500, and a step
    // faster is w24 = 1. The path is the target file of a download.
    int Command(int command, int taskId, int kind, int w40 = 0, int w44 = 0, const QString& path = {}, int w24 = 0)
    {
        PROCESS_MSG m = PROCESS_MSG::Make(command, MSG_KIND_REQUEST);
        m.Set(MsgPlayback::TaskId, taskId);
        m.Set(MsgPlayback::PlaybackKind, kind);
        m.Set(MsgPlayback::SpeedDirection, w24);
        m.Set(MsgPlayback::ByTimeOrSeek, w40);
        m.Set(MsgPlayback::PositionPerMille, w44);
        m.SetText(path.toStdString());
        auto reply = Send(m);
        EXPECT_TRUE(reply) << "no reply to " << command;
        // Without a reply the answer is -99, so a caller comparing with 0 fails as well instead of
        // reading an empty optional.
        return reply ? reply->reply.result : -99;
    }
    // Queries one time range into the task's result; the adapter takes one query at a time, and
    // the last one ended when its reply came.
    int Query(int task, std::time_t begin, std::time_t end)
    {
        RECORD_QUERY_PARAM q{};
        q.deviceId = m_device;
        q.channel = kChannel;
        q.beginTime = static_cast<int32_t>(begin);
        q.endTime = static_cast<int32_t>(end);
        // The same limit is given to FindRecords where a test works out the expected list, so both
        // sides are cut at the same number.
        q.limit = 100;
        // The range has to be stored before the command is sent, because the command itself names
        // only the task.
        CTaskParamManager::Instance()->SetQueryParam(task, &q);
        return Command(CMD_PB_QUERY, task, 0);
    }
    // Returns an empty optional when no accepted notice arrives in time. The predicate may keep
    // state of its own, as the download test does to follow the progress.
    std::optional<PROCESS_MSG> Event(const std::function<bool(const PROCESS_MSG&)>& match, int ms = 20000)
    {
        return WaitNotice(NOTICE_PLAYBACK_EVENT, match, ms);
    }
    // Steps the clock a second at a time until a notice that `match` accepts arrives.
    std::optional<PROCESS_MSG> AdvanceForEvent(const std::function<bool(const PROCESS_MSG&)>& match, int maxSeconds)
    {
        for (int i = 0; i < maxSeconds; ++i) {
            // Each step first gives the modules 100 ms of real time to deliver what the previous
            // step caused, and only then moves the manual clock. With maxSeconds = 45 a stall of
            // 45 simulated seconds costs under five seconds of waiting.
            if (auto n = Event(match, 100))
                return n;
            m_clock.Advance(1000);
        }
        // The last advance still needs its own wait, or a notice caused by it would be missed.
        return Event(match, 100);
    }
    // Real time until the channel has had no data for `quietMs` (bounded).
    bool WaitQuiet(FakePlaybackChannel& channel, int quietMs)
    {
        // This helper measures real time, not the manual clock, because the device sends at its
        // own real pace. The 20 s limit keeps a channel that does not fall silent from hanging the
        // test.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        size_t last = channel.With([](FakePlaybackChannel& c) { return c.blocks; });
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const size_t now = channel.With([](FakePlaybackChannel& c) { return c.blocks; });
            // Any new block restarts the quiet period, so true means an unbroken pause of at least
            // quietMs as seen by the 10 ms polling.
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(quietMs)) {
                return true;
            }
        }
        return false;
    }
    // A recorded hour of the device, two hours back (whole hours are record files).
    static std::time_t PastHour() { return (std::time(nullptr) / 3600 - 2) * 3600; }

    int m_device = 0;
    FakePlaybackChannels m_channels;
    // The override refers to m_channels, so it must be declared after it: members are built in
    // this order and destroyed in reverse, which ends the override while the channels still exist.
    CPlaybackChannelsOverride m_channelOverride{m_channels};
};

// Two adjoining ranges are queried under one task id. The expected records come straight from the
// simulator, so the comparison does not depend on the query path being tested.
TEST_F(PlaybackDevsim, RecordListsOfOneTaskArriveInBatchesAndAddUp)
{
    auto device = m_simulator->Device("dvr1");
    const std::time_t end = PastHour();
    const auto older = device->FindRecords(kChannel, 0, end - 10 * 3600, end - 5 * 3600, 100);
    const auto newer = device->FindRecords(kChannel, 0, end - 5 * 3600, end, 100);
    // With an empty half the sums below would hold even if batches were not added up.
    ASSERT_FALSE(older.empty());
    ASSERT_FALSE(newer.empty());

    const int task = m_shell->Hub().NewRequestId();
    ASSERT_EQ(Query(task, end - 10 * 3600, end - 5 * 3600), 0);
    VG_Record_Result_Info result;
    ASSERT_EQ(CTaskParamManager::Instance()->GetQueryResult(task, &result), 0);
    EXPECT_EQ(result.count, static_cast<int>(older.size()));
    // After the first query the total and the size of the last batch are the same number; they
    // part only with the second. If both halves held five records, count would go from 5 to 10
    // while lastCount stayed 5.
    EXPECT_EQ(result.lastCount, static_cast<int>(older.size()));

    ASSERT_EQ(Query(task, end - 5 * 3600, end), 0);
    ASSERT_EQ(CTaskParamManager::Instance()->GetQueryResult(task, &result), 0);
    ASSERT_EQ(result.count, static_cast<int>(older.size() + newer.size()));
    EXPECT_EQ(result.lastCount, static_cast<int>(newer.size()));
    // The entries must stand in the order of the queries, older range first, so the expected list
    // is joined in that order.
    std::vector<devsim::SimRecord> all = older;
    all.insert(all.end(), newer.begin(), newer.end());
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        const RECORD_FILE_INFO& e = (*result.entries)[i];
        EXPECT_EQ(std::string(e.filePath), all[i].name);
        EXPECT_EQ(e.beginTime, all[i].begin);
        EXPECT_EQ(e.endTime, all[i].end);
        EXPECT_EQ(e.deviceId, m_device);
        EXPECT_EQ(e.channel, kChannel);
    }

    // A range without records: an empty batch, the entries stay.
    ASSERT_EQ(Query(task, end + 3 * 86400, end + 3 * 86400 + 3600), 0);
    ASSERT_EQ(CTaskParamManager::Instance()->GetQueryResult(task, &result), 0);
    EXPECT_EQ(result.count, static_cast<int>(all.size()));
    EXPECT_EQ(result.lastCount, 0);
}

// One session is taken through its whole life. The range is 40 s long, so one second is 25 per
// mille, and the figures below follow from that.
TEST_F(PlaybackDevsim, PlaybackByTimePausesSeeksSpeedsUpAndReachesItsEnd)
{
    const std::time_t begin = PastHour();
    const std::time_t end = begin + 40;
    const int task = m_shell->Hub().NewRequestId();
    TIME_PLAY_TASK t;
    t.taskId = task;
    t.beginTime = static_cast<int32_t>(begin);
    t.endTime = static_cast<int32_t>(end);
    t.deviceId = m_device;
    t.channel = kChannel;
    t.window = kWindow;
    t.windowHandle = 17;
    CTaskParamManager::Instance()->SetTimePlayTask(task, &t);
    // The channel is found by its port, the playback base plus the window number, and that window
    // is the one named in the task.
    FakePlaybackChannel& channel = m_channels.Channel(kPlaybackPortBase + kWindow);

    ASSERT_EQ(Command(CMD_PB_START, task, PLAYBACK_BY_TIME), 0);
    ASSERT_TRUE(channel.WaitFor([](FakePlaybackChannel& c) { return !c.keyTimes.empty(); }));
    // The first key picture must carry the very start of the requested range.
    EXPECT_EQ(FakePlaybackChannel::TimeOf(channel.With([](FakePlaybackChannel& c) { return c.keyTimes.front(); })),
              begin);

    // Paused, the device stops sending; resumed, it goes on.
    ASSERT_EQ(Command(CMD_PB_PAUSE, task, PLAYBACK_BY_TIME), 0);
    EXPECT_TRUE(channel.With([](FakePlaybackChannel& c) { return c.paused; }));
    // Blocks already on their way can still arrive after the pause was answered, so the count to
    // compare with is taken only once 400 ms have passed without data.
    ASSERT_TRUE(WaitQuiet(channel, 400));
    const size_t held = channel.With([](FakePlaybackChannel& c) { return c.blocks; });
    // Pause is a toggle: the same command sent a second time resumes.
    ASSERT_EQ(Command(CMD_PB_PAUSE, task, PLAYBACK_BY_TIME), 0);
    // More than five further blocks are asked for, so a single late one does not pass for a
    // resumed stream.
    EXPECT_TRUE(channel.WaitFor([&](FakePlaybackChannel& c) { return c.blocks > held + 5; }));

    // Restart at the middle: the device's stream now begins 20 s in.
    const size_t before = channel.With([](FakePlaybackChannel& c) { return c.keyTimes.size(); });
    ASSERT_EQ(Command(CMD_PB_SEEK, task, PLAYBACK_BY_TIME, 1, 500), 0);
    // The number of key pictures was noted before the seek, so index `before` is the first one to
    // arrive since. At 500 per mille of 40 s it must show second 20.
    ASSERT_TRUE(channel.WaitFor([&](FakePlaybackChannel& c) { return c.keyTimes.size() > before; }));
    EXPECT_EQ(FakePlaybackChannel::TimeOf(channel.With([&](FakePlaybackChannel& c) { return c.keyTimes[before]; })),
              begin + 20);

    // Four steps faster (16x): the remaining 20 s arrive well within 20 s.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(Command(CMD_PB_SPEED, task, PLAYBACK_BY_TIME, 0, 0, {}, 1), 0);
    // The last key picture belongs to the final whole second, 39 of 40, which is where the 975 per
    // mille come from. The limit of 15 s is shorter than the 20 s the rest would take at normal
    // speed.
    ASSERT_TRUE(channel.WaitFor([&](FakePlaybackChannel& c) {
        return FakePlaybackChannel::TimeOf(c.keyTimes.back()) == end - 1;
    }, 15000));

    // The device has sent its last picture (975 per mille) and said its data has ended: once
    // the window has shown it the playback is finished (at the latest after the picture has
    // stood still for 30 s). Each second brings one position notice.
    std::optional<PROCESS_MSG> finished;
    // Up to 45 steps leave room for the 30 s of standing still. Each advance is paired with one
    // awaited notice, which keeps the clock from running ahead of the position loop.
    for (int second = 0; second < 45 && !finished; ++second) {
        m_clock.Advance(1000);
        auto n = Event([](const PROCESS_MSG&) { return true; });
        ASSERT_TRUE(n);
        // The end is reported as a special Value inside an ordinary position notice, not as an
        // event of its own.
        if (n->Get(MsgPlaybackEvent::Value) == kPlaybackFinished)
            finished = n;
    }
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->Get(MsgPlaybackEvent::Event), PLAYBACK_EVENT_POSITION);
    EXPECT_EQ(finished->Get(MsgPlaybackEvent::PlaybackKind), PLAYBACK_BY_TIME);
    EXPECT_EQ(finished->Get(MsgPlaybackEvent::TaskId), task);

    // A finished playback is still stopped explicitly; after that the channel must be closed and
    // the module must hold no session.
    ASSERT_EQ(Command(CMD_PB_STOP, task, PLAYBACK_BY_TIME), 0);
    EXPECT_TRUE(channel.With([](FakePlaybackChannel& c) { return !c.open; }));
    EXPECT_EQ(dynamic_cast<CPlayBackMdl*>(m_shell->Router().Module(MODULE_PLAYBACK))->SessionCount(), 0u);
}

TEST_F(PlaybackDevsim, PlaybackOfARecordFileRestartsWhereTheOperatorPoints)
{
    const std::time_t hour = PastHour();
    const int query = m_shell->Hub().NewRequestId();
    ASSERT_EQ(Query(query, hour, hour + 3600), 0);
    VG_Record_Result_Info found;
    ASSERT_EQ(CTaskParamManager::Instance()->GetQueryResult(query, &found), 0);
    ASSERT_GE(found.count, 1);
    // The entry is copied out of the query result and handed to the play task, so the playback
    // uses the record exactly as the device listed it.
    const RECORD_FILE_INFO file = found.entries->front();

    const int task = m_shell->Hub().NewRequestId();
    FILE_PLAY_TASK t;
    t.taskId = task;
    t.deviceId = m_device;
    t.channel = kChannel;
    t.window = kWindow;
    t.windowHandle = 21;
    t.files = {file};
    CTaskParamManager::Instance()->SetFilePlayTask(task, &t);
    FakePlaybackChannel& channel = m_channels.Channel(kPlaybackPortBase + kWindow);
    ASSERT_EQ(Command(CMD_PB_START, task, PLAYBACK_BY_FILE), 0);
    ASSERT_TRUE(channel.WaitFor([](FakePlaybackChannel& c) { return !c.keyTimes.empty(); }));
    EXPECT_EQ(FakePlaybackChannel::TimeOf(channel.With([](FakePlaybackChannel& c) { return c.keyTimes.front(); })),
              file.beginTime);

    // Three quarters in: the device seeks by the file's size and sends from there.
    const std::time_t target = file.beginTime + (file.endTime - file.beginTime) * 3 / 4;
    const size_t before = channel.With([](FakePlaybackChannel& c) { return c.keyTimes.size(); });
    ASSERT_EQ(Command(CMD_PB_SEEK, task, PLAYBACK_BY_FILE, 1, 750), 0);
    // For a file of one hour the target is second 2700. A seek by size need not hit that second
    // exactly, so a key picture at or after it is enough.
    ASSERT_TRUE(channel.WaitFor([&](FakePlaybackChannel& c) {
        return c.keyTimes.size() > before && FakePlaybackChannel::TimeOf(c.keyTimes.back()) >= target;
    }));
    channel.With([&](FakePlaybackChannel& c) {
        // Every key picture since the seek is checked, not just the last, so a stream that ran
        // through the skipped part of the file would be caught.
        for (size_t i = before; i < c.keyTimes.size(); ++i) {
            const std::time_t t = FakePlaybackChannel::TimeOf(c.keyTimes[i]);
            // The file's start may come first, before the device has read the seek.
            EXPECT_TRUE(t == file.beginTime || t >= target) << i;
        }
        return 0;
    });
    ASSERT_EQ(Command(CMD_PB_STOP, task, PLAYBACK_BY_FILE), 0);
}

// The bytes devsim sends for a download of `seconds` of a channel from `begin`.
std::vector<uint8_t> ExpectedDownload(devsim::IMediaSource& media, int channel, std::time_t begin, int seconds)
{
    // Picture size and rate are the defaults of DeviceSpec, so the result matches the download
    // only while the simulated device uses the same ones.
    const devsim::DeviceSpec spec;
    auto loop = media.VideoLoop({channel, spec.mainWidth, spec.mainHeight, spec.fps});
    // At least 1, because the rate divides the frame index below.
    const int fps = std::max(1, loop->fps);
    std::vector<uint8_t> all;
    std::vector<uint8_t> header;
    for (int64_t i = 0; i < static_cast<int64_t>(seconds) * fps; ++i) {
        // The source is a short loop repeated for the whole length, so the index wraps around at
        // the number of its frames.
        const auto& frame = loop->frames[static_cast<size_t>(i % static_cast<int64_t>(loop->frames.size()))];
        header.clear();
        // Integer division gives all frames of one second the same time: at 25 frames per second,
        // frames 0 to 24 carry `begin` and frame 25 carries `begin` + 1. The header is cleared
        // before each frame because this call appends.
        devsim::AppendFrameHeader(header, *loop, frame, begin + i / fps);
        all.insert(all.end(), header.begin(), header.end());
        all.insert(all.end(), frame.data->begin(), frame.data->end());
    }
    return all;
}

// The file written by the download is compared byte for byte with one computed from the
// simulator's own media source.
TEST_F(PlaybackDevsim, DownloadOfARecordFileFinishesWithTheDevicesBytes)
{
    const std::time_t hour = PastHour();
    const int query = m_shell->Hub().NewRequestId();
    ASSERT_EQ(Query(query, hour, hour + 3600), 0);
    VG_Record_Result_Info found;
    ASSERT_EQ(CTaskParamManager::Instance()->GetQueryResult(query, &found), 0);
    ASSERT_GE(found.count, 1);

    const int task = m_shell->Hub().NewRequestId();
    FILE_PLAY_TASK t;
    t.taskId = task;
    t.deviceId = m_device;
    t.channel = kChannel;
    // The index picks the entry of `files` to download, here the only one.
    t.fileIndex = 0;
    t.files = {found.entries->front()};
    CTaskParamManager::Instance()->SetFilePlayTask(task, &t);
    const QString target = m_root.filePath("download.rec");
    ASSERT_EQ(Command(CMD_PB_START, task, DOWNLOAD_BY_FILE, 0, 0, target), 0);

    // Starting below zero lets a first progress of 0 count as a rise.
    int last = -1;
    bool ordered = true;
    auto done = Event([&](const PROCESS_MSG& n) {
        const int value = n.Get(MsgPlaybackEvent::Value);
        // The flag stays false once a notice breaks the rule. The comparison is strict, so a
        // repeated value fails as well as a falling one.
        ordered = ordered && n.Get(MsgPlaybackEvent::Event) == PLAYBACK_EVENT_POSITION && value > last;
        last = value;
        return value == kPlaybackFinished;
    });
    ASSERT_TRUE(done);
    EXPECT_TRUE(ordered) << "progress goes up, once per change";
    EXPECT_EQ(done->Get(MsgPlaybackEvent::PlaybackKind), DOWNLOAD_BY_FILE);
    ASSERT_EQ(Command(CMD_PB_STOP, task, DOWNLOAD_BY_FILE), 0);

    // devsim serves at most a minute of a record file.
    const auto expected = ExpectedDownload(m_simulator->Media(), kChannel, t.files[0].beginTime, 60);
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // The sizes have to agree first: the comparison below reads as many bytes as are expected and
    // would run past the end of a shorter file.
    ASSERT_EQ(static_cast<size_t>(bytes.size()), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reinterpret_cast<const uint8_t*>(bytes.constData())));
}

// The stall is real, made by pausing the device, while the time the watchdog needs is supplied by
// the manual clock.
TEST_F(PlaybackDevsim, ADownloadThatStopsMovingHitsTheWatchdog)
{
    // A download by time streams at the device's pace; paused, it stalls.
    const std::time_t begin = PastHour();
    const int task = m_shell->Hub().NewRequestId();
    TIME_PLAY_TASK t;
    t.taskId = task;
    t.beginTime = static_cast<int32_t>(begin);
    // A range of 100 s makes each second 10 per mille, so the first step of progress is easy to
    // tell.
    t.endTime = static_cast<int32_t>(begin + 100);
    t.deviceId = m_device;
    t.channel = kChannel;
    CTaskParamManager::Instance()->SetTimePlayTask(task, &t);
    const QString target = m_root.filePath("by-time.rec");
    ASSERT_EQ(Command(CMD_PB_START, task, DOWNLOAD_BY_TIME, 0, 0, target), 0);
    auto progress = Event([](const PROCESS_MSG& n) { return n.Get(MsgPlaybackEvent::Event) == PLAYBACK_EVENT_POSITION; });
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->Get(MsgPlaybackEvent::Value), 10);  // 1 s of 100
    // The pause comes only after the first progress, so the download has demonstrably moved before
    // it stalls, and data has come in for the file.
    ASSERT_EQ(Command(CMD_PB_PAUSE, task, DOWNLOAD_BY_TIME), 0);

    // Position notices that arrive meanwhile are passed over; only the failure ends the stepping.
    // The 45 steps are the upper bound for the watchdog to react.
    auto stalled = AdvanceForEvent([](const PROCESS_MSG& n) {
        return n.Get(MsgPlaybackEvent::Event) == PLAYBACK_EVENT_FAILED;
    }, 45);
    ASSERT_TRUE(stalled);
    EXPECT_EQ(stalled->Get(MsgPlaybackEvent::TaskId), task);
    EXPECT_EQ(stalled->Get(MsgPlaybackEvent::PlaybackKind), DOWNLOAD_BY_TIME);
    // A failed download still accepts its stop command, and the part of the file received so far
    // remains on disk afterwards.
    ASSERT_EQ(Command(CMD_PB_STOP, task, DOWNLOAD_BY_TIME), 0);
    EXPECT_GT(QFile(target).size(), 0) << "the data went into the file";
}

}  // namespace

#endif
