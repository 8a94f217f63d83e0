// The playback module over a scripted adapter and recording decode channels: commands 402-408,
// the sessions' progress, end detection and download watchdog on the manual clock.
#include "FakePlayback.h"
#include "core/task/CTaskParamManager.h"
#include "core/util/CClock.h"
#include "engine/login/CNetSdkDeviceSdk.h"
#include "engine/modules/CPlayBackMdl.h"
#include "engine/playback/CPlaybackSession.h"
#include "engine/playback/PlaybackTypes.h"
#include "engine/sdk/CNetSdk.h"
#include "engine/services/CDesktopOpener.h"
#include "support/CLiveViewHandles.h"
#include "support/CTestShell.h"
#include "tests/support/TestStore.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

class PlaybackModuleTest : public ::testing::Test {
protected:
    static constexpr int kFactory = 1;
    static constexpr int kLogin = 77;

    void SetUp() override
    {
        ASSERT_TRUE(m_root.Open());
        m_store = m_root.Store();
        m_source.Add(&m_sdk);
        m_device = AddDevice("dvr", 9000);
        ASSERT_GT(m_device, 0);
        ASSERT_TRUE(m_store->ModifyDevice(m_device, [](DEVICE_INFO& d) { d.LoginHandle = kLogin; }));
        m_shell = std::make_unique<CTestShell>();
        m_liveView = std::make_unique<CLiveViewHandles>(*m_shell);
    }
    void TearDown() override
    {
        m_shell.reset();
        m_liveView.reset();  // after the pump has stopped
        CTaskParamManager::Release();
        m_root.Close();
    }

    int AddDevice(const char* name, int port)
    {
        return AddTestDevice(TestDevice(name, "127.0.0." + std::to_string(port % 200 + 10))
                                 .Port(port)
                                 .Factory(kFactory)
                                 .Password("secret"));
    }
    CPlayBackMdl& Module() { return *dynamic_cast<CPlayBackMdl*>(m_shell->Router().Module(MODULE_PLAYBACK)); }

    static RECORD_FILE_INFO File(int32_t begin, int32_t end, int32_t size = 1000)
    {
        RECORD_FILE_INFO f{};
        f.beginTime = begin;
        f.endTime = end;
        f.fileSize = size;
        std::snprintf(f.filePath, sizeof f.filePath, "ch01_%d.rec", begin);
        return f;
    }
    int FileTask(int window = 1, int channel = 0, int device = -1)
    {
        const int id = m_shell->Hub().NewRequestId();
        FILE_PLAY_TASK t;
        t.taskId = id;
        t.deviceId = device < 0 ? m_device : device;
        t.channel = channel;
        t.window = window;
        t.windowHandle = 500 + window;
        t.fileIndex = 0;
        t.files = {File(kBegin, kBegin + 100)};
        CTaskParamManager::Instance()->SetFilePlayTask(id, &t);
        return id;
    }
    int TimeTask(int window = 0, int channel = 0)
    {
        const int id = m_shell->Hub().NewRequestId();
        TIME_PLAY_TASK t;
        t.taskId = id;
        t.beginTime = kBegin;
        t.endTime = kBegin + 100;
        t.deviceId = m_device;
        t.channel = channel;
        t.window = window;
        t.windowHandle = 400 + window;
        CTaskParamManager::Instance()->SetTimePlayTask(id, &t);
        return id;
    }
    int Command(int command, int taskId, int kind, int w40 = 0, int w44 = 0, const QString& path = {}, int w24 = 0)
    {
        PROCESS_MSG m = PROCESS_MSG::Make(command, MSG_KIND_REQUEST);
        m.Set(MsgPlayback::TaskId, taskId);
        m.Set(MsgPlayback::PlaybackKind, kind);
        m.Set(MsgPlayback::SpeedDirection, w24);
        m.Set(MsgPlayback::ByTimeOrSeek, w40);
        m.Set(MsgPlayback::PositionPerMille, w44);
        m.SetText(path.toStdString());
        m_shell->SendCommand(m);
        auto reply = m_shell->WaitForReply(m.id);
        EXPECT_TRUE(reply) << "no reply to " << command;
        return reply ? reply->reply.result : -99;
    }
    // The next notice 7 that `match` accepts.
    std::optional<PROCESS_MSG> Event(const std::function<bool(const PROCESS_MSG&)>& match, int ms = 10000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            if (auto n = m_shell->WaitForNotice(NOTICE_PLAYBACK_EVENT, 20))
                if (match(*n))
                    return n;
        }
        return std::nullopt;
    }
    static bool Is(const PROCESS_MSG& n, int event, int value)
    {
        return n.Get(MsgPlaybackEvent::Event) == event && n.Get(MsgPlaybackEvent::Value) == value;
    }
    static constexpr int32_t kBegin = 1700000000;

    TestStore m_root;
    CManualClock m_clock;
    CClockOverride m_clockOverride{m_clock};
    FakePlaybackSdk m_sdk{kFactory};
    FakeSdkSource m_source;
    CDeviceSdksOverride m_sdkOverride{m_source};
    FakePlaybackChannels m_channels;
    CPlaybackChannelsOverride m_channelOverride{m_channels};
    std::vector<QString> m_opened;
    CDesktopOpenerOverride m_opener{[this](const QString& path) {
        m_opened.push_back(path);
        return true;
    }};
    CDataManager* m_store = nullptr;
    int m_device = 0;
    std::unique_ptr<CTestShell> m_shell;
    std::unique_ptr<CLiveViewHandles> m_liveView;
};

int QueryTask(CTestShell& shell, int device, int channel)
{
    const int id = shell.Hub().NewRequestId();
    RECORD_QUERY_PARAM q{};
    q.deviceId = device;
    q.channel = channel;
    q.limit = 100;
    CTaskParamManager::Instance()->SetQueryParam(id, &q);
    return id;
}

TEST_F(PlaybackModuleTest, QueryResultsOfOneTaskAddUpBatchByBatch)
{
    struct Case {
        int before;  // entries already stored under the task
        int count;   // what the adapter answers
        int reply, total, last;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},      // nothing found: an empty result is stored all the same
        {30, 20, 0, 50, 20},  // a second batch follows the first
        {30, 0, 0, 30, 0},    // an empty batch keeps the entries
        {5, -1, -1, 5, 5},    // a failed search stores nothing
        {0, -7, -1, -1, -1},  // any negative count is a failure
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "before " << c.before << " count " << c.count);
        const int task = QueryTask(*m_shell, m_device, 2);
        std::vector<RECORD_FILE_INFO> old(static_cast<size_t>(c.before), File(kBegin, kBegin + 10));
        if (c.before)
            CTaskParamManager::Instance()->AppendQueryResult(task, old.data(), c.before);
        const int asked = m_sdk.WithStreams([](FakePlaybackSdk& s) { return s.queries; }) + 1;
        PROCESS_MSG m = PROCESS_MSG::Make(CMD_PB_QUERY, MSG_KIND_REQUEST);
        m.Set(MsgPlayback::TaskId, task);
        m_shell->SendCommand(m);
        ASSERT_TRUE(m_sdk.WaitQuery(asked));
        EXPECT_EQ(m_sdk.WithStreams([](FakePlaybackSdk& s) { return s.lastQuery.loginHandle; }), kLogin);
        std::vector<RECORD_FILE_INFO> found(static_cast<size_t>(std::max(c.count, 0)), File(kBegin + 20, kBegin + 30));
        m_sdk.CompleteQuery(found, c.count);
        auto reply = m_shell->WaitForReply(m.id);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->reply.result, c.reply);
        VG_Record_Result_Info result;
        const int stored = CTaskParamManager::Instance()->GetQueryResult(task, &result);
        EXPECT_EQ(stored == 0 ? result.count : -1, c.total);
        EXPECT_EQ(stored == 0 ? result.lastCount : -1, c.last);
        if (stored == 0 && c.total == 50) {
            EXPECT_EQ(result.entries->at(30).beginTime, kBegin + 20);
        }
    }
}

TEST_F(PlaybackModuleTest, QueriesThatCannotRunAreAnsweredAtOnce)
{
    // Unknown task, and a device that is not logged in.
    EXPECT_EQ(Command(CMD_PB_QUERY, 9999, 0), -1);
    const int other = AddDevice("offline", 9100);
    EXPECT_EQ(Command(CMD_PB_QUERY, QueryTask(*m_shell, other, 0), 0), -1);
    // The adapter refuses while another query runs: its -1 is the reply.
    m_sdk.queryResult = -1;
    EXPECT_EQ(Command(CMD_PB_QUERY, QueryTask(*m_shell, m_device, 0), 0), -1);
    EXPECT_EQ(Module().ParkedCount(), 0u);
}

TEST(PlaybackAdapterView, AMissingQueryFunctionIsARefusalNotASilentStart)
{
    // A library without Qarn_QueryRecrodFile: the binding's 0 would mean "a callback will come".
    CNetSdk sdk(5, std::make_unique<CDynamicLibrary>());
    CNetSdkDeviceSdk view(&sdk);
    RECORD_QUERY_PARAM q{};
    EXPECT_FALSE(sdk.HasFunction("Qarn_QueryRecrodFile"));
    EXPECT_EQ(view.QueryRecrodFile(&q, nullptr, nullptr), -1);
    // Every other playback call fails without a library.
    RECORD_FILE_INFO f{};
    EXPECT_EQ(view.PlaybackByRecordFile(1, 0, &f, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(view.PlaybackByTime(1, 0, 1, 2, nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE(view.PausePlayback(1, true));
}

TEST_F(PlaybackModuleTest, StartAnswersByTaskKindDeviceAndChannel)
{
    const QString target = m_root.filePath("dl.rec");
    EXPECT_EQ(Command(CMD_PB_START, 4242, PLAYBACK_BY_FILE), -1);  // no such task
    EXPECT_EQ(Command(CMD_PB_START, 4242, PLAYBACK_BY_TIME), -1);
    EXPECT_EQ(Command(CMD_PB_START, FileTask(), 9), -1);           // no such kind
    EXPECT_EQ(Command(CMD_PB_START, FileTask(1, 0, 555), PLAYBACK_BY_FILE), -7);  // no such device
    EXPECT_EQ(Command(CMD_PB_START, FileTask(1, 3), DOWNLOAD_BY_FILE, 0, 0, m_root.filePath("no/such/dir/x")), -9);
    EXPECT_TRUE(m_sdk.WithStreams([](FakePlaybackSdk& s) { return s.streams.empty(); }));

    const int first = FileTask(1, 2);
    EXPECT_EQ(Command(CMD_PB_START, first, PLAYBACK_BY_FILE), 0);
    // The same device channel again, from another task and kind: refused while the first runs.
    EXPECT_EQ(Command(CMD_PB_START, FileTask(2, 2), DOWNLOAD_BY_FILE, 0, 0, target), -10);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(Command(CMD_PB_STOP, first, PLAYBACK_BY_FILE), 0);
    EXPECT_EQ(Command(CMD_PB_STOP, first, PLAYBACK_BY_FILE), -1);  // gone with its session
    EXPECT_EQ(Command(CMD_PB_START, FileTask(2, 2), DOWNLOAD_BY_FILE, 0, 0, target), 0);

    // The adapter refusing the stream: -1, and the window's channel (or the target file) is
    // closed again.
    m_sdk.openSucceeds = false;
    const int refused = TimeTask(0, 3);
    EXPECT_EQ(Command(CMD_PB_START, refused, DOWNLOAD_BY_TIME, 0, 0, m_root.filePath("refused.rec")), -1);
    EXPECT_TRUE(Module().FindSession(m_device, 3)->TargetFileName().isEmpty());
    EXPECT_EQ(Command(CMD_PB_START, TimeTask(3, 1), PLAYBACK_BY_TIME), -1);
    FakePlaybackChannel& channel = m_channels.Channel(kPlaybackPortBase + 3);
    EXPECT_TRUE(channel.With([](FakePlaybackChannel& c) { return !c.open && c.windows.empty() && c.closes == 1; }));
}

// A start refused because its channel already plays leaves its task without a session: what is
// then asked in that task's name (a stop, a pause, a speed step or a seek) is refused too and
// never reaches the playback that holds the channel.
TEST_F(PlaybackModuleTest, ARefusedTasksCommandsLeaveThePlaybackHoldingItsChannelAlone)
{
    struct Case {
        const char* name;
        int command;
        bool download;  // the refused task is a download (else a playback in another window)
        int w40;
        int w24;
    };
    const Case cases[] = {
        {"stop of a refused download", CMD_PB_STOP, true, 0, 0},
        {"stop of a refused playback", CMD_PB_STOP, false, 0, 0},
        {"pause", CMD_PB_PAUSE, false, 0, 0},
        {"speed step", CMD_PB_SPEED, false, 0, 1},
        {"seek", CMD_PB_SEEK, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int holder = FileTask(1, 2);
        ASSERT_EQ(Command(CMD_PB_START, holder, PLAYBACK_BY_FILE), 0);
        const int32_t handle = m_sdk.LastStream().handle;
        const int refused = FileTask(3, 2);
        const int kind = c.download ? DOWNLOAD_BY_FILE : PLAYBACK_BY_FILE;
        ASSERT_EQ(Command(CMD_PB_START, refused, kind, 0, 0, m_root.filePath("refused.rec")), -10);

        const auto asked = [this] {
            return m_sdk.WithStreams([](FakePlaybackSdk& s) {
                return s.pauses.size() + s.controls.size() + s.seeks.size();
            });
        };
        const size_t askedBefore = asked();
        EXPECT_NE(Command(c.command, refused, kind, c.w40, 500, {}, c.w24), 0);
        EXPECT_FALSE(m_sdk.StreamOf(handle).stopped);
        EXPECT_EQ(asked(), askedBefore);
        ASSERT_NE(Module().FindSession(m_device, 2), nullptr);
        EXPECT_EQ(Module().FindSession(m_device, 2)->Handle(), handle);

        EXPECT_EQ(Command(CMD_PB_STOP, holder, PLAYBACK_BY_FILE), 0);
        EXPECT_TRUE(m_sdk.StreamOf(handle).stopped);
    }
}

TEST_F(PlaybackModuleTest, PlaybackByFileFeedsItsWindowAndSeeksToThePosition)
{
    const int task = FileTask(2);
    EXPECT_EQ(Command(CMD_PB_START, task, PLAYBACK_BY_FILE), 0);
    const auto stream = m_sdk.LastStream();
    EXPECT_TRUE(stream.byFile);
    EXPECT_EQ(stream.login, kLogin);
    FakePlaybackChannel& channel = m_channels.Channel(kPlaybackPortBase + 2);
    EXPECT_TRUE(channel.With([](FakePlaybackChannel& c) {
        return c.open && c.openedWith == kFactory && c.windows.size() == 1 && c.windows[0].first == 502;
    }));
    EXPECT_EQ(m_sdk.Data(stream.handle, {'a', 'b', 'c'}), 3);
    EXPECT_EQ(channel.With([](FakePlaybackChannel& c) { return c.bytes; }), 3u);

    // Restart at 40 %: stop, start again, seek to 40 % of the file's size.
    EXPECT_EQ(Command(CMD_PB_SEEK, task, PLAYBACK_BY_FILE, 0, 400), -1);  // +40 must be set
    EXPECT_EQ(m_sdk.StreamOf(stream.handle).stopped, false);            // and it plays on
    EXPECT_EQ(Command(CMD_PB_SEEK, task, PLAYBACK_BY_FILE, 1, 400), 0);
    EXPECT_TRUE(m_sdk.StreamOf(stream.handle).stopped);
    const auto again = m_sdk.LastStream();
    EXPECT_NE(again.handle, stream.handle);
    const auto seeks = m_sdk.WithStreams([](FakePlaybackSdk& s) { return s.seeks; });
    ASSERT_EQ(seeks.size(), 2u);
    EXPECT_EQ(seeks[1], std::make_pair(again.handle, 400));

    // A download is not restarted (that would make it a playback).
    const int download = FileTask(3, 3);
    EXPECT_EQ(Command(CMD_PB_START, download, DOWNLOAD_BY_FILE, 0, 0, m_root.filePath("r.rec")), 0);
    EXPECT_EQ(Command(CMD_PB_SEEK, download, DOWNLOAD_BY_FILE, 1, 500), -1);
    EXPECT_FALSE(m_sdk.LastStream().stopped);
    EXPECT_TRUE(m_sdk.LastStream().download);

    // A seek the adapter refuses stops the playback again.
    m_sdk.seekSucceeds = false;
    EXPECT_EQ(Command(CMD_PB_SEEK, task, PLAYBACK_BY_FILE, 1, 100), -1);
    EXPECT_TRUE(m_sdk.LastStream().stopped);
    EXPECT_EQ(Module().FindSession(m_device, 0)->Handle(), 0);
}

TEST_F(PlaybackModuleTest, RestartsByTimeBeginWhereThePositionPointsAndTheEndPlaysTheLastSecond)
{
    // The span from the end to the end is empty (a device refuses it): the slider's far end
    // plays the last second instead, for a time range as for a file played by time.
    struct Case {
        int kind;
        int position;
        int32_t begin;
    };
    const Case cases[] = {
        {PLAYBACK_BY_TIME, 0, kBegin},        {PLAYBACK_BY_TIME, 500, kBegin + 50},
        {PLAYBACK_BY_TIME, 1000, kBegin + 99}, {PLAYBACK_BY_FILE, 1000, kBegin + 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const bool byFile = c.kind == PLAYBACK_BY_FILE;
        const int task = byFile ? FileTask(1) : TimeTask(1);
        // A file is played by time within it when the start says so (+40).
        ASSERT_EQ(Command(CMD_PB_START, task, c.kind, byFile ? 1 : 0), 0);
        ASSERT_EQ(Command(CMD_PB_SEEK, task, c.kind, 1, c.position), 0);
        const auto stream = m_sdk.LastStream();
        EXPECT_FALSE(stream.byFile);
        EXPECT_EQ(stream.begin, c.begin);
        EXPECT_EQ(stream.end, kBegin + 100);
        EXPECT_EQ(Command(CMD_PB_STOP, task, c.kind), 0);
    }
}

TEST_F(PlaybackModuleTest, StopEndsTheStreamEvenWhenTheDeviceIsGone)
{
    const int task = FileTask(0, 1);
    const QString target = m_root.filePath("gone.rec");
    EXPECT_EQ(Command(CMD_PB_START, task, DOWNLOAD_BY_FILE, 1, 0, target), 0);  // by time within the file
    const int32_t handle = m_sdk.LastStream().handle;
    EXPECT_FALSE(m_sdk.LastStream().byFile);
    m_store->DeleteDevice(m_device);
    EXPECT_EQ(Command(CMD_PB_STOP, task, DOWNLOAD_BY_FILE), 0);
    EXPECT_TRUE(m_sdk.StreamOf(handle).stopped) << "no adapter callback may reach the deleted session";
    EXPECT_EQ(Module().SessionCount(), 0u);
}

TEST_F(PlaybackModuleTest, PauseTogglesAndSpeedStepsReachTheAdapter)
{
    const int task = TimeTask(1);
    EXPECT_EQ(Command(CMD_PB_START, task, PLAYBACK_BY_TIME), 0);
    const int32_t handle = m_sdk.LastStream().handle;
    FakePlaybackChannel& channel = m_channels.Channel(kPlaybackPortBase + 1);
    EXPECT_EQ(Command(CMD_PB_PAUSE, task, PLAYBACK_BY_TIME), 0);
    EXPECT_TRUE(channel.With([](FakePlaybackChannel& c) { return c.paused; }));
    EXPECT_EQ(Command(CMD_PB_PAUSE, task, PLAYBACK_BY_TIME), 0);
    EXPECT_FALSE(channel.With([](FakePlaybackChannel& c) { return c.paused; }));
    m_sdk.pauseSucceeds = false;
    EXPECT_EQ(Command(CMD_PB_PAUSE, task, PLAYBACK_BY_TIME), 1);  // the adapter refused
    EXPECT_EQ(Command(CMD_PB_PAUSE, 31337, PLAYBACK_BY_TIME), -1);
    const auto pauses = m_sdk.WithStreams([](FakePlaybackSdk& s) { return s.pauses; });
    ASSERT_EQ(pauses.size(), 3u);
    EXPECT_EQ(pauses[0], std::make_pair(handle, true));
    EXPECT_EQ(pauses[1], std::make_pair(handle, false));
    EXPECT_EQ(pauses[2], std::make_pair(handle, true));

    EXPECT_EQ(Command(CMD_PB_SPEED, task, PLAYBACK_BY_TIME, 0, 0, {}, 1), 0);
    EXPECT_EQ(Command(CMD_PB_SPEED, task, PLAYBACK_BY_TIME, 0, 0, {}, 0), 0);
    EXPECT_EQ(Command(CMD_PB_SPEED, task, PLAYBACK_BY_FILE, 0, 0, {}, 1), -1);  // kind 0 takes the file task
    const auto controls = m_sdk.WithStreams([](FakePlaybackSdk& s) { return s.controls; });
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0], std::make_pair(handle, 1));
    EXPECT_EQ(controls[1], std::make_pair(handle, 0));
}

// A full window port holds the adapter's reader (and through it the device) instead of losing
// the block: faster playback must show every frame, none of them cut.
TEST_F(PlaybackModuleTest, AFullWindowHoldsTheAdaptersReaderUntilItHasRoomOrTheStop)
{
    const int task = TimeTask(1);
    EXPECT_EQ(Command(CMD_PB_START, task, PLAYBACK_BY_TIME), 0);
    const int32_t handle = m_sdk.LastStream().handle;
    FakePlaybackChannel& channel = m_channels.Channel(kPlaybackPortBase + 1);
    channel.With([](FakePlaybackChannel& c) { return c.refuse = 3; });
    EXPECT_EQ(m_sdk.Data(handle, {'h', 'e', 'a', 'd'}), 4);
    EXPECT_EQ(m_sdk.Data(handle, {'b', 'o', 'd', 'y'}), 4);
    EXPECT_EQ(channel.With([](FakePlaybackChannel& c) { return c.refusals; }), 3);
    EXPECT_EQ(channel.With([](FakePlaybackChannel& c) { return std::string(c.received.begin(), c.received.end()); }),
              "headbody");

    // A port that stays full (a paused window) holds the reader until the playback stops.
    channel.With([](FakePlaybackChannel& c) { return c.refuse = -1; });
    std::atomic<int32_t> result{-1};
    std::thread reader([&] { result = m_sdk.Data(handle, {'x'}); });
    EXPECT_TRUE(channel.WaitFor([](FakePlaybackChannel& c) { return c.refusals >= 5; })) << "offered again";
    EXPECT_EQ(result.load(), -1) << "still waiting for room";
    EXPECT_EQ(Command(CMD_PB_STOP, task, PLAYBACK_BY_TIME), 0);
    reader.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_TRUE(m_sdk.StreamOf(handle).stopped);
}

TEST_F(PlaybackModuleTest, SvacSettingsApplyOnlyToAPlayingRecordFile)
{
    const int task = FileTask(0);
    EXPECT_EQ(Command(CMD_PB_SVAC_PARAM, task, PLAYBACK_BY_FILE), -7);  // no session
    EXPECT_EQ(Command(CMD_PB_SVAC_PARAM, task, PLAYBACK_BY_TIME), -1);  // other kinds do nothing
    EXPECT_EQ(Command(CMD_PB_START, task, PLAYBACK_BY_FILE), 0);
    FakePlaybackChannel& channel = m_channels.Channel(kPlaybackPortBase);
    EXPECT_EQ(Command(CMD_PB_SVAC_PARAM, task, PLAYBACK_BY_FILE), 0);  // nothing stored for the window
    EXPECT_TRUE(channel.With([](FakePlaybackChannel& c) { return c.displayModes.empty(); }));

    SVAC_WND_INFO svac;
    svac.showType = 3;
    svac.roiShown = 1;
    std::memset(svac.decodePassword, 'p', 40);  // longer than the library's field
    CTaskParamManager::Instance()->SetSvacInfo(0, svac);
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_PB_SVAC_PARAM, MSG_KIND_REQUEST);
    m.Set(MsgPlayback::TaskId, task);
    m.Set(MsgPlayback::WindowId, 600);
    m.Set(MsgPlayback::PartnerWindowId, 601);
    m_shell->SendCommand(m);
    auto reply = m_shell->WaitForReply(m.id);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->reply.result, 0);
    channel.With([](FakePlaybackChannel& c) {
        EXPECT_EQ(c.displayModes, std::vector<int32_t>{2});
        EXPECT_EQ(c.decode.roi, 1);
        EXPECT_EQ(std::string(c.decode.password, 16), std::string(16, 'p'));
        EXPECT_EQ(c.windows.back(), std::make_pair(600, 601));
        return 0;
    });
}

TEST_F(PlaybackModuleTest, DownloadProgressEndAndFailureBecomeNotices)
{
    const QString target = m_root.filePath("by-time.rec");
    const int task = TimeTask(0, 1);
    EXPECT_EQ(Command(CMD_PB_START, task, DOWNLOAD_BY_TIME, 0, 0, target), 0);
    const int32_t handle = m_sdk.LastStream().handle;
    EXPECT_EQ(m_sdk.Data(handle, {'x', 'y'}), 2);  // by time: the data goes into the file
    // Above 4 MB the per mille must not overflow.
    m_sdk.Progress(handle, 10'000'000, 5'000'000);
    auto n = Event([](const PROCESS_MSG& e) { return e.Get(MsgPlaybackEvent::Event) == PLAYBACK_EVENT_POSITION; });
    ASSERT_TRUE(n);
    EXPECT_EQ(n->Get(MsgPlaybackEvent::Value), 500);
    EXPECT_EQ(n->Get(MsgPlaybackEvent::PlaybackKind), DOWNLOAD_BY_TIME);
    EXPECT_EQ(n->Get(MsgPlaybackEvent::TaskId), task);
    m_sdk.Progress(handle, 10'000'000, -1);
    EXPECT_TRUE(Event([](const PROCESS_MSG& e) { return Is(e, PLAYBACK_EVENT_POSITION, kPlaybackFinished); }));
    m_sdk.Progress(handle, 10'000'000, -2);  // the adapter could not write on
    EXPECT_TRUE(Event([](const PROCESS_MSG& e) { return Is(e, PLAYBACK_EVENT_FAILED, 0); }));

    EXPECT_EQ(Command(CMD_PB_STOP, task, DOWNLOAD_BY_TIME), 0);
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("xy"));
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(PlaybackModuleTest, StalledDownloadIsFinishedAboveNinetyFivePercentElseFailed)
{
    struct Case {
        int32_t total, done, event, value;
    };
    const Case cases[] = {
        {1000, 960, PLAYBACK_EVENT_POSITION, kPlaybackFinished},
        {1000, 900, PLAYBACK_EVENT_FAILED, 0},
        {100'000'000, 96'000'000, PLAYBACK_EVENT_POSITION, kPlaybackFinished},  // 32-bit product overflows
        {100'000'000, 10'000'000, PLAYBACK_EVENT_FAILED, 0},
    };
    int window = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.done << " of " << c.total);
        const int task = FileTask(0, window++);
        EXPECT_EQ(Command(CMD_PB_START, task, DOWNLOAD_BY_FILE, 0, 0, m_root.filePath(QString("f%1").arg(window))),
                  0);
        const int32_t handle = m_sdk.LastStream().handle;
        m_sdk.Progress(handle, c.total, c.done);
        const int progress = static_cast<int>(static_cast<double>(c.done) / c.total * 1000);
        ASSERT_TRUE(Event([&](const PROCESS_MSG& e) { return Is(e, PLAYBACK_EVENT_POSITION, progress); }));
        // 29 s of silence: nothing yet.
        for (int i = 0; i < 29; ++i)
            m_clock.Advance(1000);
        m_shell->Settle();
        EXPECT_FALSE(Event([&](const PROCESS_MSG& e) { return e.Get(MsgPlaybackEvent::TaskId) == task; }, 50));
        // The 30th second fires the watchdog.
        m_clock.Advance(1000);
        auto stall = Event([&](const PROCESS_MSG& e) { return e.Get(MsgPlaybackEvent::TaskId) == task; });
        ASSERT_TRUE(stall);
        EXPECT_EQ(stall->Get(MsgPlaybackEvent::Event), c.event);
        EXPECT_EQ(stall->Get(MsgPlaybackEvent::Value), c.value);
        EXPECT_TRUE(Module().FindSession(m_device, window - 1)->IsStalled());
        // Once per stall: more silence brings nothing new.
        for (int i = 0; i < 35; ++i)
            m_clock.Advance(1000);
        m_shell->Settle();
        EXPECT_FALSE(Event([&](const PROCESS_MSG& e) { return e.Get(MsgPlaybackEvent::TaskId) == task; }, 50));
        EXPECT_EQ(Command(CMD_PB_STOP, task, DOWNLOAD_BY_FILE), 0);
    }
}

TEST_F(PlaybackModuleTest, PictureDownloadOpensTheDesktopViewerThroughTheService)
{
    const int task = m_shell->Hub().NewRequestId();
    FILE_PLAY_TASK t;
    t.taskId = task;
    t.deviceId = m_device;
    t.files = {File(kBegin, kBegin + 1)};
    t.openPictureOnStop = 1;
    t.noTargetFile = 1;
    CTaskParamManager::Instance()->SetFilePlayTask(task, &t);
    const QString target = m_root.filePath("tmp.jpg");
    EXPECT_EQ(Command(CMD_PB_START, task, DOWNLOAD_BY_FILE, 0, 0, target), 0);
    EXPECT_EQ(m_sdk.LastStream().path, target.toStdString());
    EXPECT_FALSE(QFile::exists(target));  // the adapter writes it by name
    EXPECT_EQ(Command(CMD_PB_STOP, task, DOWNLOAD_BY_FILE), 0);
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_TRUE(m_opened[0].endsWith("tmp.jpg"));
}

TEST_F(PlaybackModuleTest, PositionIsReportedOnceASecondAndAStillPictureNearTheEndFinishes)
{
    const int task = TimeTask(1);
    FakePlaybackChannel& channel = m_channels.Channel(kPlaybackPortBase + 1);
    channel.SetShownTime(kBegin + 25);
    EXPECT_EQ(Command(CMD_PB_START, task, PLAYBACK_BY_TIME), 0);
    // The first pass reports at once; every further report waits for the next second.
    auto n = Event([](const PROCESS_MSG&) { return true; });
    ASSERT_TRUE(n);
    EXPECT_EQ(n->Get(MsgPlaybackEvent::Event), PLAYBACK_EVENT_POSITION);
    EXPECT_EQ(n->Get(MsgPlaybackEvent::Value), 250);
    EXPECT_EQ(n->Get(MsgPlaybackEvent::PlaybackKind), PLAYBACK_BY_TIME);
    EXPECT_EQ(n->Get(MsgPlaybackEvent::TaskId), task);
    m_shell->Settle();
    EXPECT_FALSE(Event([](const PROCESS_MSG&) { return true; }, 50));

    // The picture stands at 95 % (the device sent its last frame): once it has stood there for
    // over 30 s the playback is finished, reported once.
    channel.SetShownTime(kBegin + 95);
    std::vector<int> values;
    for (int second = 1; second <= 40; ++second) {
        m_clock.Advance(1000);
        auto e = Event([](const PROCESS_MSG&) { return true; });
        ASSERT_TRUE(e) << "second " << second;
        values.push_back(e->Get(MsgPlaybackEvent::Value));
    }
    std::vector<int> expected(40, 950);
    expected[31] = kPlaybackFinished;  // 31 s after the first report at 950
    EXPECT_EQ(values, expected);

    // A picture past the span's end is the end at once.
    channel.SetShownTime(kBegin + 100);
    m_clock.Advance(1000);
    EXPECT_TRUE(Event([](const PROCESS_MSG& e) { return Is(e, PLAYBACK_EVENT_POSITION, kPlaybackFinished); }));
    EXPECT_EQ(Command(CMD_PB_STOP, task, PLAYBACK_BY_TIME), 0);
    EXPECT_TRUE(channel.With([](FakePlaybackChannel& c) { return !c.open && c.stops >= 1; }));
}

TEST_F(PlaybackModuleTest, APlaybackWhoseDeviceHasSentAllEndsOnceItsWindowHasShownIt)
{
    // A picture far from the end (a stream that ended early), then none at all (a restart at
    // the very end, where the device has nothing left to send): each ends when the device says
    // its data has ended and the window has shown what came, not before.
    for (const bool withPicture : {true, false}) {
        SCOPED_TRACE(withPicture);
        const int task = TimeTask(1);
        FakePlaybackChannel& channel = m_channels.Channel(kPlaybackPortBase + 1);
        channel.SetShownTime(withPicture ? kBegin + 20 : 0);
        channel.With([](FakePlaybackChannel& c) {
            c.keyTimes.clear();
            c.drained = false;
            return 0;
        });
        EXPECT_EQ(Command(CMD_PB_START, task, PLAYBACK_BY_TIME), 0);
        const int32_t handle = m_sdk.LastStream().handle;
        m_sdk.Progress(handle, 6400, -1);
        for (int second = 0; second < 3; ++second) {
            m_clock.Advance(1000);
            if (withPicture) {
                auto n = Event([](const PROCESS_MSG&) { return true; });
                ASSERT_TRUE(n);
                EXPECT_EQ(n->Get(MsgPlaybackEvent::Value), 200);
            }
        }
        m_shell->Settle();
        EXPECT_FALSE(Event([](const PROCESS_MSG& e) { return Is(e, PLAYBACK_EVENT_POSITION, kPlaybackFinished); }, 50));

        channel.With([](FakePlaybackChannel& c) { return c.drained = true; });
        m_clock.Advance(1000);
        auto end = Event([&](const PROCESS_MSG& e) { return e.Get(MsgPlaybackEvent::TaskId) == task; });
        ASSERT_TRUE(end);
        EXPECT_EQ(end->Get(MsgPlaybackEvent::Value), kPlaybackFinished);
        EXPECT_EQ(end->Get(MsgPlaybackEvent::TaskId), task);
        // Once: later seconds report the picture again (or nothing), never a second end.
        for (int second = 0; second < 3; ++second) {
            m_clock.Advance(1000);
            m_shell->Settle();
        }
        EXPECT_FALSE(Event([](const PROCESS_MSG& e) { return Is(e, PLAYBACK_EVENT_POSITION, kPlaybackFinished); }, 50));
        EXPECT_EQ(Command(CMD_PB_STOP, task, PLAYBACK_BY_TIME), 0);
    }
}

}  // namespace
