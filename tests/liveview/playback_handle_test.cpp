// The playback handle against recorded commands and stand-in decode channels: the speed
// ladder, pause and seek, multi play, failed download starts, a download's hold on its channel,
// local jobs of several files and the hand-over of a window's channel from a device playback to
// a local file, bounded when the engine never frees it.

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "core/task/CTaskParamManager.h"
#include "core/util/CClock.h"
#include "engine/playback/PlaybackTypes.h"
#include "engine/router/CCommandBus.h"
#include "liveview/handles/CPlayBackHandle.h"
#include "liveview/handles/LocalPlayChannel.h"
#include "tests/support/TestWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

class CFakeLocalChannel final : public ILocalPlayChannel {
public:
    explicit CFakeLocalChannel(int port) : port(port) {}
    bool OpenFile(const QString& path) override
    {
        opened.push_back(path);
        open = true;
        return true;
    }
    bool CloseFile() override
    {
        open = false;
        return true;
    }
    bool FileHoldsPictures() override { return true; }
    void AddWindow(QWidget*, QWidget*) override {}
    int RemoveWindow(QWidget*, QWidget*) override { return 0; }
    // Succeeds only between OpenFile and CloseFile, so a handle that plays before opening sees a
    // failure here.
    bool Play() override { return open; }
    bool Stop() override { return true; }
    bool Pause(bool p) override
    {
        paused = p;
        return true;
    }
    bool SetPlayPos(float p) override
    {
        position = p;
        return true;
    }
    // The comma operator bumps the counter and then yields true as the result.
    bool Fast() override { return ++fast, true; }
    bool Slow() override { return ++slow, true; }
    bool SetParam(int32_t, const void*) override { return true; }
    // Keeps the latest callback and user pointer for EndFile. CloseFile leaves both in place, so a
    // test can still send a late report after the job has ended.
    bool SetFileEndCallBack(PlayApi_FileEndCallback cb, void* u) override
    {
        callback = cb;
        user = u;
        return true;
    }
    bool CatchPic(const char*, int32_t) override { return true; }
    bool StartDataRecord(const QString&, int32_t) override { return true; }
    bool StopDataRecord() override { return true; }

    // The play library's thread reports the end of the file.
    void EndFile()
    {
        // The callback runs on a thread of its own, and join returns once it is through. The
        // calling GUI thread is blocked meanwhile, so a callback that waited for the GUI thread
        // would hang here. A callback must have been set first, as there is no null check.
        std::thread t([this] { callback(port, user); });
        t.join();
    }

    int port;
    // One entry for each OpenFile, in call order. Closing does not remove entries, so the size
    // counts openings since the last clear.
    std::vector<QString> opened;
    bool open = false;
    bool paused = false;
    // Starts at -1, outside the fractions a seek sets, so a channel that was never sought differs
    // from one sought to 0.
    float position = -1;
    int fast = 0;
    int slow = 0;
    PlayApi_FileEndCallback callback = nullptr;
    void* user = nullptr;
};

// Hands the handle one fake channel for each of the four playback windows and owns them. Get
// returns bare pointers, so this object has to outlive its installation in CLocalPlayChannels.
class CFakeSource final : public CLocalPlayChannels::Source {
public:
    CFakeSource()
    {
        // Window i decodes on port kPlaybackPortBase + i, and Get relies on the same order when it
        // turns a port back into an index.
        for (int i = 0; i < 4; ++i)
            channels[static_cast<size_t>(i)] = std::make_unique<CFakeLocalChannel>(kPlaybackPortBase + i);
    }
    ILocalPlayChannel* Get(int port) override
    {
        // For example, kPlaybackPortBase + 2 gives index 2, while kPlaybackPortBase - 1 gives -1
        // and kPlaybackPortBase + 4 gives 4, both of which yield a null channel.
        const int w = port - kPlaybackPortBase;
        return w >= 0 && w < 4 ? channels[static_cast<size_t>(w)].get() : nullptr;
    }
    std::array<std::unique_ptr<CFakeLocalChannel>, 4> channels;
};

// Surrounds the handle singleton with recorded commands, fake channels and four real widgets. The
// singletons are released after each test, so no window state or task passes from one test to the
// next.
class PlaybackHandleTest : public ::testing::Test {
protected:
    PlaybackHandleTest()
    {
        // Stores a copy of each command and returns 0 as if it had gone out. No reply ever follows
        // by itself: a test plays the engine by calling OnResult. The lambda captures the fixture,
        // so it must be taken off the bus before the fixture goes.
        CCommandBus::Install([this](PROCESS_MSG& m) {
            sent.push_back(m);
            return 0;
        });
        CLocalPlayChannels::Install(&source);
        for (int i = 0; i < 4; ++i) {
            surfaces[static_cast<size_t>(i)] = std::make_unique<QWidget>();
            CRuntimeState::Instance()->SetPlaybackWndHandle(surfaces[static_cast<size_t>(i)].get(), i);
        }
    }
    ~PlaybackHandleTest() override
    {
        // The order matters. StopAll comes first because stopping can still send commands and use
        // channels, which need the bus and the source in place. The handle is released before
        // those are removed, and the runtime state goes last. The widgets and fake channels are
        // members, so they outlive this whole body.
        CPlayBackHandle::Instance()->StopAll();
        CPlayBackHandle::Release();
        CLocalPlayChannels::Install(nullptr);
        CCommandBus::Install({});
        CRuntimeState::Release();
    }

    static CPlayWndInfo* Wnd(int i) { return CRuntimeState::Instance()->GetPlaybackWnd(i); }
    static CPlayBackHandle* Handle() { return CPlayBackHandle::Instance(); }

    // Filters the recorded commands by type, in the order they were sent. The result is a copy
    // that does not grow, so tests call this again after each action that may have sent more.
    std::vector<PROCESS_MSG> Sent(int type) const
    {
        std::vector<PROCESS_MSG> out;
        for (const auto& m : sent)
            if (m.type == type)
                out.push_back(m);
        return out;
    }

    // Builds a job for device 3, channel 1, whose paths end in the file's index, so a test can
    // tell from the opened path which file is playing. Tests pass -1 as partner for a job in a
    // single window.
    static FILE_PLAY_TASK LocalJob(int window, int partner, int files)
    {
        FILE_PLAY_TASK job;
        job.deviceId = 3;
        job.channel = 1;
        job.window = window;
        job.partnerWindow = partner;
        for (int i = 0; i < files; ++i) {
            // The zeroed record supplies the end of the string, since the copy below takes the
            // name's bytes without a terminator.
            RECORD_FILE_INFO f{};
            const QByteArray name = QStringLiteral("/rec/3_file%1.dat").arg(i).toUtf8();
            std::memcpy(f.filePath, name.constData(), static_cast<size_t>(name.size()));
            job.files.push_back(f);
        }
        return job;
    }

    // A device playback of one record file in `window`.
    static FILE_PLAY_TASK DeviceJob(int window)
    {
        FILE_PLAY_TASK job;
        job.deviceId = 3;
        job.channel = 2;
        job.window = window;
        // One blank record is enough, because the fake bus never looks for the file.
        job.files.push_back(RECORD_FILE_INFO{});
        return job;
    }
    // The engine's answer to the n-th stop sent, as the reply pump hands it on.
    void AnswerStop(size_t n)
    {
        // A copy taken before the reply is handled, so commands recorded meanwhile cannot move the
        // request the pump thread refers to.
        const auto stops = Sent(CMD_PB_STOP);
        // A failed assertion here leaves just this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_LT(n, stops.size());
        PROCESS_MSG reply = stops[n];
        reply.kind = MSG_KIND_REPLY;
        reply.result = 0;
        // The reply arrives off the GUI thread, as in the running program. What the handle passes
        // on to the GUI thread from here takes effect at the next processEvents, not when this
        // function returns.
        std::thread pump([&] { Handle()->OnResult(stops[n], reply); });
        pump.join();
    }

    std::vector<PROCESS_MSG> sent;
    CFakeSource source;
    std::array<std::unique_ptr<QWidget>, 4> surfaces;
};

TEST_F(PlaybackHandleTest, SpeedLadderOfNetworkPlayback)
{
    struct Case {
        int speed;
        int direction;
        int level;
    };
    // Each level is one doubling or halving away from the normal speed 1024. So 4096 = 1024 * 4 is
    // direction 1, level 2, and 256 = 1024 / 4 is direction 0, level 2. Normal speed itself counts
    // as direction 1, level 0.
    const Case table[] = {{8192, 1, 3}, {4096, 1, 2}, {2048, 1, 1}, {1024, 1, 0},
                          {512, 0, 1},  {256, 0, 2},  {128, 0, 3}};
    for (const Case& c : table) {
        // Neither value occurs in the table, so an output that SpeedLevel leaves unwritten fails
        // the check.
        int direction = -1;
        int level = -1;
        CPlayBackHandle::SpeedLevel(c.speed, &direction, &level);
        EXPECT_EQ(direction, c.direction) << c.speed;
        EXPECT_EQ(level, c.level) << c.speed;
    }

    TIME_PLAY_TASK job;
    job.deviceId = 2;
    job.window = 0;
    ASSERT_TRUE(Handle()->StartPlayByTime(&job, false));
    // Sets the window's speed directly to start one step below the top: Fast doubles 4096 to 8192
    // and sends direction 1 with level 3.
    Wnd(0)->SetSpeed(4096);
    ASSERT_TRUE(Handle()->Fast(0));
    auto speed = Sent(CMD_PB_SPEED);
    ASSERT_EQ(speed.size(), 1u);
    EXPECT_EQ(speed[0].Get(MsgPlayback::TaskId), job.taskId);
    EXPECT_EQ(speed[0].Get(MsgPlayback::SpeedDirection), 1);
    EXPECT_EQ(speed[0].Word(44), 3);
    EXPECT_EQ(Wnd(0)->GetSpeed(), 8192);
    // 8192 is the top of the ladder, so Fast refuses, and the count of sent commands stays at one.
    EXPECT_FALSE(Handle()->Fast(0));
    EXPECT_EQ(Sent(CMD_PB_SPEED).size(), 1u);

    Wnd(0)->SetSpeed(1024);
    ASSERT_TRUE(Handle()->Slow(0));
    EXPECT_EQ(Sent(CMD_PB_SPEED).back().Get(MsgPlayback::SpeedDirection), 0);
    EXPECT_EQ(Sent(CMD_PB_SPEED).back().Word(44), 1);
    EXPECT_EQ(Wnd(0)->GetSpeed(), 512);
    // The case where the step and the table disagree: slowing from 2048 lands on 1024, which
    // SpeedLevel gives as direction 1, level 0, yet the command must carry direction 0.
    Wnd(0)->SetSpeed(2048);
    ASSERT_TRUE(Handle()->Slow(0));
    // The step's way, not the new speed's side of normal: the device must slow down.
    EXPECT_EQ(Sent(CMD_PB_SPEED).back().Get(MsgPlayback::SpeedDirection), 0);
    EXPECT_EQ(Sent(CMD_PB_SPEED).back().Word(44), 0);
    // 128 is the bottom of the ladder, where Slow refuses.
    Wnd(0)->SetSpeed(128);
    EXPECT_FALSE(Handle()->Slow(0));

    // Paused: neither way, nothing sent. Pausing again resumes with 405 word +40 = 0.
    const size_t before = Sent(CMD_PB_SPEED).size();
    // Pause is a toggle: the first call sends 1 in word 40 and the second sends 0.
    ASSERT_TRUE(Handle()->Pause(0));
    EXPECT_EQ(Sent(CMD_PB_PAUSE).back().Word(40), 1);
    EXPECT_FALSE(Handle()->Fast(0));
    EXPECT_FALSE(Handle()->Slow(0));
    EXPECT_EQ(Sent(CMD_PB_SPEED).size(), before);
    ASSERT_TRUE(Handle()->Pause(0));
    EXPECT_EQ(Sent(CMD_PB_PAUSE).back().Word(40), 0);
    EXPECT_EQ(Wnd(0)->GetPlayStatus(), 1);
}

// The spans go out as separate start commands, one for each window, and StopAll likewise sends one
// stop for each.
TEST_F(PlaybackHandleTest, MultiPlaySendsOneStartPerSpanFlaggedForWindowsAfterTheFirst)
{
    std::vector<TIME_PLAY_TASK> jobs(4);
    for (int i = 0; i < 4; ++i)
        jobs[static_cast<size_t>(i)].window = i;
    Handle()->StartMultiPlay(jobs);
    const auto starts = Sent(CMD_PB_START);
    ASSERT_EQ(starts.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(starts[static_cast<size_t>(i)].Get(MsgPlayback::PlaybackKind), PLAYBACK_BY_TIME);
        // Word 24 is 0 for window 0 and 1 for windows 1 to 3.
        EXPECT_EQ(starts[static_cast<size_t>(i)].Word(24), i == 0 ? 0 : 1);
        EXPECT_EQ(Wnd(i)->GetState(), WND_STATE_PLAYBACK);
    }
    EXPECT_TRUE(Handle()->IsMultiPlay());
    Handle()->StopAll();
    EXPECT_FALSE(Handle()->IsMultiPlay());
    // No stop has been answered at this point, so the windows turn idle on sending it and do not
    // wait for the engine.
    EXPECT_EQ(Sent(CMD_PB_STOP).size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Wnd(i)->GetState(), WND_STATE_IDLE);
}

// Multi play lasts as long as at least one of its spans is alive, so refusals by the engine must
// end it just as StopAll does.
TEST_F(PlaybackHandleTest, AMultiPlayWhoseSpansFailedToStartIsOver)
{
    std::vector<TIME_PLAY_TASK> jobs(2);
    jobs[0].window = 0;
    jobs[1].window = 1;
    Handle()->StartMultiPlay(jobs);
    const auto starts = Sent(CMD_PB_START);
    ASSERT_EQ(starts.size(), 2u);
    auto fail = [&](const PROCESS_MSG& request) {
        // Copying the request keeps its task id and the other fields by which the handle finds the
        // job the reply belongs to.
        PROCESS_MSG reply = request;
        reply.kind = MSG_KIND_REPLY;
        reply.result = -1;
        Handle()->OnResult(request, reply);
    };
    fail(starts[0]);
    EXPECT_TRUE(Handle()->IsMultiPlay()) << "window 1 still plays its span";
    fail(starts[1]);
    EXPECT_EQ(Wnd(1)->GetState(), WND_STATE_IDLE);
    EXPECT_FALSE(Handle()->IsMultiPlay()) << "the playback window stays in multi play";
    // A single play of the same span afterwards is no multi play either.
    TIME_PLAY_TASK single;
    single.window = 0;
    ASSERT_TRUE(Handle()->StartPlayByTime(&single, false));
    EXPECT_FALSE(Handle()->IsMultiPlay());
}

// Covers the path from the end of one file to the opening of the next: the library's thread
// reports, the GUI thread acts, and the job keeps its task id and both windows until the last file
// is through.
TEST_F(PlaybackHandleTest, LocalJobOfThreeFilesChainsInTheSameWindowsOnTheGuiThread)
{
    QSignalSpy resets(Handle(), &CPlayBackHandle::sig_ResetWndBtnStatus);
    ASSERT_TRUE(Handle()->OpenLocalFile(LocalJob(1, 2, 3), true));
    // A paired job decodes on the channel of its first window, here 1; window 2 shows the same
    // channel.
    CFakeLocalChannel& channel = *source.channels[1];
    // Read now because the window forgets it at the end, when it is needed to check that the job
    // has been removed.
    const int taskId = Wnd(1)->Get().playbackTaskId;
    EXPECT_EQ(Wnd(1)->GetState(), WND_STATE_LOCAL_FILE);
    EXPECT_EQ(Wnd(2)->GetState(), WND_STATE_LOCAL_FILE);
    EXPECT_EQ(Wnd(2)->GetPartner(), Wnd(1));

    // Seek counts in thousandths, so 500 reaches the channel as 0.5.
    Handle()->Seek(2, 500);  // through the pair's first window
    EXPECT_FLOAT_EQ(channel.position, 0.5f);

    // In round 1 one file has been opened, and the count stays 1 until events run, when the second
    // file opens. Round 3 ends the last file, so nothing more opens and both windows go idle.
    for (int file = 1; file <= 3; ++file) {
        channel.EndFile();
        // Reported on the play library's thread: nothing changes until the GUI thread runs.
        EXPECT_EQ(channel.opened.size(), static_cast<size_t>(file));
        QCoreApplication::processEvents();
        if (file < 3) {
            EXPECT_EQ(Wnd(1)->GetState(), WND_STATE_LOCAL_FILE) << file;
            EXPECT_EQ(Wnd(2)->GetState(), WND_STATE_LOCAL_FILE) << file;
            EXPECT_EQ(Wnd(1)->Get().playbackTaskId, taskId);
        }
    }
    ASSERT_EQ(channel.opened.size(), 3u);
    EXPECT_EQ(channel.opened[0], "/rec/3_file0.dat");
    EXPECT_EQ(channel.opened[2], "/rec/3_file2.dat");
    EXPECT_EQ(Wnd(1)->GetState(), WND_STATE_IDLE);
    EXPECT_EQ(Wnd(2)->GetState(), WND_STATE_IDLE);
    EXPECT_FALSE(CTaskParamManager::Instance()->GetFilePlayTask(taskId));
    // Two windows times three files gives 6, with window 2 reset after window 1 each time.
    EXPECT_EQ(resets.count(), 6);  // both windows after each file
    EXPECT_EQ(resets.last().at(0).toInt(), 2);

    // A late report of an ended job changes nothing.
    channel.EndFile();
    QCoreApplication::processEvents();
    EXPECT_EQ(channel.opened.size(), 3u);
}

// A window's device playback and its local files share one decode channel. The local file
// therefore has to wait for the answer to each stop still outstanding on that channel, not just
// for the latest one.
TEST_F(PlaybackHandleTest, ALocalFileOpensOnlyOnceTheEngineEndedEveryDevicePlaybackOnItsChannel)
{
    // The device playbacks a window had when its local file was asked for, and how many stops
    // of them the engine has yet to answer then.
    struct Case {
        const char* name;
        std::function<void(CPlayBackHandle*)> before;
        size_t stops;
    };
    const Case table[] = {
        {"one playing", [](CPlayBackHandle* h) { auto job = DeviceJob(1); h->StartPlayByFile(&job); }, 1},
        {"one stopped just before",
         [](CPlayBackHandle* h) {
             auto job = DeviceJob(1);
             h->StartPlayByFile(&job);
             // The stop is already on its way when the local file is asked for. The window looks
             // idle by then, but its channel is not free until the answer comes.
             h->StopWindow(1);
         },
         1},
        {"one stopped, the next playing",
         [](CPlayBackHandle* h) {
             auto first = DeviceJob(1);
             h->StartPlayByFile(&first);
             TIME_PLAY_TASK second;
             second.deviceId = 3;
             second.channel = 3;
             second.window = 1;
             // Starting the second play stops the first, and opening the local file stops the
             // second, which makes two stops to wait for.
             h->StartPlayByTime(&second, true);
         },
         2},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        CFakeLocalChannel& channel = *source.channels[1];
        channel.opened.clear();
        sent.clear();
        c.before(Handle());
        // Returns true although nothing has been opened yet: the job is accepted and waits.
        ASSERT_TRUE(Handle()->OpenLocalFile(LocalJob(1, -1, 2), true));
        ASSERT_EQ(Sent(CMD_PB_STOP).size(), c.stops);
        for (size_t n = 0; n < c.stops; ++n) {
            // Runs pending events before each answer, so that a file opened too early would show.
            // With two stops this also proves that the first answer alone does not open it.
            QCoreApplication::processEvents();
            EXPECT_TRUE(channel.opened.empty()) << "opened while the engine still streams on the channel";
            EXPECT_EQ(Sent(CMD_PB_STOP)[n].Get(MsgWord<48>{}), 1);
            ASSERT_NO_FATAL_FAILURE(AnswerStop(n));
        }
        QCoreApplication::processEvents();
        ASSERT_EQ(channel.opened.size(), 1u);
        EXPECT_EQ(channel.opened[0], "/rec/3_file0.dat");
        EXPECT_EQ(Wnd(1)->GetState(), WND_STATE_LOCAL_FILE);
        // Its next file follows on the same channel at once.
        channel.EndFile();
        QCoreApplication::processEvents();
        ASSERT_EQ(channel.opened.size(), 2u);
        EXPECT_EQ(Wnd(1)->GetState(), WND_STATE_LOCAL_FILE);
        // Ends the local job, so the next case begins without one in window 1.
        Handle()->StopWindow(1);
    }
}

// A waiting file must be dropped, along with its task, once its window is given something else.
// Otherwise the answer to the old stop would open it over the newer content.
TEST_F(PlaybackHandleTest, ALocalFileWaitingForItsChannelGivesWayToWhatTheWindowIsGivenNext)
{
    struct Case {
        const char* name;
        std::function<void(CPlayBackHandle*)> next;
        int state;  // of window 1 in the end
    };
    const Case table[] = {
        {"a device playback", [](CPlayBackHandle* h) { auto job = DeviceJob(1); h->StartPlayByFile(&job); },
         WND_STATE_PLAYBACK},
        {"a stop of all windows", [](CPlayBackHandle* h) { h->StopAll(); }, WND_STATE_IDLE},
        {"a local file in its second window", [](CPlayBackHandle* h) { h->OpenLocalFile(LocalJob(0, 1, 1), true); },
         WND_STATE_LOCAL_FILE},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        for (auto& channel : source.channels)
            channel->opened.clear();
        sent.clear();
        auto device = DeviceJob(1);
        Handle()->StartPlayByFile(&device);
        ASSERT_TRUE(Handle()->OpenLocalFile(LocalJob(1, -1, 1), true));
        // The job was passed as a temporary, so its id cannot be read back. Ids are handed out in
        // sequence, so the one drawn here is one above the waiting job's. This holds only while
        // nothing draws an id in between.
        const int waiting = CRuntimeState::Instance()->NewRequestId() - 1;  // the local job's id
        c.next(Handle());
        // The list is fetched anew in each round, so stops sent while answering are answered as
        // well.
        for (size_t n = 0; n < Sent(CMD_PB_STOP).size(); ++n)
            ASSERT_NO_FATAL_FAILURE(AnswerStop(n));
        QCoreApplication::processEvents();
        EXPECT_TRUE(source.channels[1]->opened.empty()) << "the waiting file opened over what came after it";
        EXPECT_FALSE(CTaskParamManager::Instance()->GetFilePlayTask(waiting)) << "its job stays behind";
        EXPECT_EQ(Wnd(1)->GetState(), c.state);
        Handle()->StopAll();
        // Starts again from the first stop, so those answered above get a second answer, which
        // must change nothing.
        for (size_t n = 0; n < Sent(CMD_PB_STOP).size(); ++n)
            ASSERT_NO_FATAL_FAILURE(AnswerStop(n));
        QCoreApplication::processEvents();
    }
}

// The engine never answers the stop a local file waits for (a device call holds its playback
// module): the file is given up after the bound and named, the window left idle with its bar
// reset; the stop's late answer opens nothing.
TEST_F(PlaybackHandleTest, ALocalFileWhoseChannelIsNeverFreedIsGivenUpInWords)
{
    // Time for the handle now moves only through Advance, so the bound is tested exactly and
    // without a real wait of that length.
    CManualClock clock;
    CClockOverride useClock(clock);
    QSignalSpy refused(Handle(), &CPlayBackHandle::sig_PlayRefused);
    QSignalSpy resets(Handle(), &CPlayBackHandle::sig_ResetWndBtnStatus);
    auto device = DeviceJob(1);
    Handle()->StartPlayByFile(&device);
    ASSERT_TRUE(Handle()->OpenLocalFile(LocalJob(1, 2, 1), true));
    const int waiting = CRuntimeState::Instance()->NewRequestId() - 1;  // the local job's id
    ASSERT_EQ(Sent(CMD_PB_STOP).size(), 1u);

    clock.Advance(CPlayBackHandle::kStopWaitMs - 1);
    // Expected to run out. Three check intervals of real time give the handle's periodic check a
    // chance to run while the clock is 1 ms short of the bound.
    testwait::SpinUntil([&] { return refused.count() > 0; }, 3 * CPlayBackHandle::kStopWaitCheckMs);
    EXPECT_EQ(refused.count(), 0) << "given up before its time";
    ASSERT_TRUE(CTaskParamManager::Instance()->GetFilePlayTask(waiting));

    // Starting and opening may already have reset some bars, so just the resets after this point
    // are compared.
    const int resetsBefore = static_cast<int>(resets.count());
    // The total is now exactly kStopWaitMs, so the wait ends on reaching the bound, not one step
    // past it.
    clock.Advance(1);
    ASSERT_TRUE(testwait::SpinUntil([&] { return refused.count() > 0; })) << "the file waits for ever";
    EXPECT_EQ(refused.count(), 1);
    // The signal carries the window first and the text second. For a paired job it is sent once,
    // for the first window.
    EXPECT_EQ(refused.last().at(0).toInt(), 1);
    EXPECT_EQ(refused.last().at(1).toString(),
              CInitLanguage::Instance()
                  ->Translate(QStringLiteral("Tip.The previous playback in this window has not stopped: %1"))
                  .arg(QDir::toNativeSeparators(QStringLiteral("/rec/3_file0.dat"))));
    EXPECT_FALSE(CTaskParamManager::Instance()->GetFilePlayTask(waiting)) << "its job stays behind";
    EXPECT_EQ(Wnd(1)->GetState(), WND_STATE_IDLE);
    EXPECT_EQ(Wnd(2)->GetState(), WND_STATE_IDLE);
    std::vector<int> reset;
    for (int i = resetsBefore; i < resets.count(); ++i)
        reset.push_back(resets.at(i).at(0).toInt());
    EXPECT_EQ(reset, (std::vector<int>{1, 2})) << "the bars of both windows look idle";

    // The engine's stop comes through at last: the file stays given up.
    ASSERT_NO_FATAL_FAILURE(AnswerStop(0));
    QCoreApplication::processEvents();
    EXPECT_TRUE(source.channels[1]->opened.empty());
    EXPECT_EQ(Wnd(1)->GetState(), WND_STATE_IDLE);
    // And the window takes the next file at once.
    ASSERT_TRUE(Handle()->OpenLocalFile(LocalJob(1, -1, 1), true));
    EXPECT_EQ(source.channels[1]->opened.size(), 1u);
    EXPECT_EQ(Wnd(1)->GetState(), WND_STATE_LOCAL_FILE);
    EXPECT_EQ(refused.count(), 1);
}

// A download holds its device channel in the engine from its start until its stop goes out; a
// play of the channel the engine refused meanwhile says so.
TEST_F(PlaybackHandleTest, ADownloadHoldsItsChannelUntilItsStopGoesOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSignalSpy refused(Handle(), &CPlayBackHandle::sig_PlayRefused);
    struct Case {
        const char* name;
        std::function<void(int taskId)> end;  // how the download ends
    };
    const Case cases[] = {
        {"stopped", [](int taskId) { Handle()->StopDownloadByFile(taskId); }},
        {"failed on its way", [](int taskId) { Handle()->FailDownload(taskId, DOWNLOAD_BY_FILE); }},
        {"refused by the engine",
         [this](int) {
             // The first start since the list was cleared is the download's; the play of window 1
             // came after it.
             const PROCESS_MSG request = Sent(CMD_PB_START).front();
             PROCESS_MSG reply = request;
             reply.kind = MSG_KIND_REPLY;
             reply.result = -10;
             Handle()->OnResult(request, reply);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        FILE_PLAY_TASK download = DeviceJob(0);
        ASSERT_TRUE(Handle()->StartDownloadByFile(&download, dir.filePath(QString::fromLatin1(c.name))));
        // The hold is keyed by device and channel together: the download is on device 3, channel
        // 2, so a match in just one of the two is not enough.
        EXPECT_TRUE(Handle()->DownloadHoldsChannel(3, 2));
        EXPECT_FALSE(Handle()->DownloadHoldsChannel(3, 1));
        EXPECT_FALSE(Handle()->DownloadHoldsChannel(4, 2));

        // A play of the channel that reached the engine all the same (a span of a multi play).
        TIME_PLAY_TASK play;
        play.deviceId = 3;
        play.channel = 2;
        play.window = 1;
        ASSERT_TRUE(Handle()->StartPlayByTime(&play, false));
        const PROCESS_MSG start = Sent(CMD_PB_START).back();
        PROCESS_MSG reply = start;
        reply.kind = MSG_KIND_REPLY;
        reply.result = -10;
        // The same result can have other causes. It is the download still holding the channel that
        // makes the handle choose this text.
        Handle()->OnResult(start, reply);
        ASSERT_FALSE(refused.isEmpty());
        EXPECT_EQ(refused.last().at(1).toString(),
                  CInitLanguage::Instance()->Translate(QStringLiteral("Tip.This channel is being downloaded!")));
        EXPECT_EQ(Wnd(1)->GetState(), WND_STATE_IDLE);

        c.end(download.taskId);
        // Checked before any stop is answered: the hold ends when the stop goes out. The loop
        // below then makes sure that a late answer does not bring it back.
        EXPECT_FALSE(Handle()->DownloadHoldsChannel(3, 2));
        for (const PROCESS_MSG& stop : Sent(CMD_PB_STOP)) {
            PROCESS_MSG answer = stop;
            answer.kind = MSG_KIND_REPLY;
            Handle()->OnResult(stop, answer);
        }
        EXPECT_FALSE(Handle()->DownloadHoldsChannel(3, 2));
    }
}

TEST_F(PlaybackHandleTest, FailedDownloadStartShowsFailedAndRemovesOnlyItsOwnFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSignalSpy status(Handle(), &CPlayBackHandle::sig_DownloadStatus);
    struct Case {
        int result;
        bool existedBefore;
    };
    // The last case has a file at the path before the download starts, and a failed start must not
    // delete it. The names come out as dl100.dav, dl10.dav and dl101.dav, so no case meets
    // another's file.
    for (const Case c : {Case{-10, false}, Case{-1, false}, Case{-10, true}}) {
        const QString path = dir.filePath(QStringLiteral("dl%1%2.dav").arg(-c.result).arg(c.existedBefore));
        if (c.existedBefore) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        TIME_PLAY_TASK job;
        ASSERT_TRUE(Handle()->StartDownloadByTime(&job, path));
        const PROCESS_MSG request = Sent(CMD_PB_START).back();
        EXPECT_EQ(request.Get(MsgPlayback::PlaybackKind), DOWNLOAD_BY_TIME);
        EXPECT_EQ(QString::fromUtf8(request.Text().data(), qsizetype(request.Text().size())), path);
        {
            QFile f(path);  // what the engine began to write
            // Append creates the file if it is missing and keeps it otherwise, which suits both
            // kinds of case.
            ASSERT_TRUE(f.open(QIODevice::Append));
        }
        PROCESS_MSG reply = request;
        reply.kind = MSG_KIND_REPLY;
        reply.result = c.result;
        Handle()->OnResult(request, reply);
        ASSERT_FALSE(status.isEmpty());
        EXPECT_EQ(status.last().at(1).toInt(), DOWNLOAD_STATE_FAILED) << c.result;
        EXPECT_FALSE(status.last().at(2).toString().isEmpty());
        EXPECT_EQ(QFile::exists(path), c.existedBefore) << c.result;
        EXPECT_FALSE(CTaskParamManager::Instance()->GetTimePlayTask(job.taskId));
    }
    TIME_PLAY_TASK job;
    // A target must be an absolute path without parent steps and of limited length; the last one
    // here has 601 characters. Each is refused before a task starts.
    EXPECT_FALSE(Handle()->StartDownloadByTime(&job, QStringLiteral("relative.dav")));
    EXPECT_FALSE(Handle()->StartDownloadByTime(&job, dir.filePath("a/../../b.dav")));
    EXPECT_FALSE(Handle()->StartDownloadByTime(&job, "/" + QString(600, 'x')));
}

TEST_F(PlaybackHandleTest, ADownloadThatFailsOnItsWayIsStoppedOnceAndLeavesNoFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("failing.dav"));
    FILE_PLAY_TASK job;
    job.files.resize(1);
    ASSERT_TRUE(Handle()->StartDownloadByFile(&job, path));
    {
        QFile f(path);  // what the engine wrote before it failed
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half");
    }
    Handle()->FailDownload(job.taskId, DOWNLOAD_BY_FILE);
    // The first report has already sent the stop, so this one must not send another.
    Handle()->FailDownload(job.taskId, DOWNLOAD_BY_FILE);  // a second report of the same failure
    const auto stops = Sent(CMD_PB_STOP);
    ASSERT_EQ(stops.size(), 1u) << "the engine's session is stopped once";
    EXPECT_EQ(stops[0].Get(MsgPlayback::TaskId), job.taskId);
    EXPECT_EQ(stops[0].Get(MsgPlayback::PlaybackKind), DOWNLOAD_BY_FILE);
    PROCESS_MSG reply = stops[0];
    reply.kind = MSG_KIND_REPLY;
    // The file and the task are checked after the stop is answered, when the engine has finished
    // with the file.
    Handle()->OnResult(stops[0], reply);
    EXPECT_FALSE(QFile::exists(path)) << "the half-written file keeps its final name";
    EXPECT_FALSE(CTaskParamManager::Instance()->GetFilePlayTask(job.taskId));
    // A download the handle did not start (or already ended) is left alone.
    Handle()->FailDownload(job.taskId, DOWNLOAD_BY_FILE);
    // An id that no download ever had, so it must be ignored without a stop.
    Handle()->FailDownload(424242, DOWNLOAD_BY_FILE);
    EXPECT_EQ(Sent(CMD_PB_STOP).size(), 1u);
}

// Pairing normally takes a neighbouring window; the last one has none after it, so 3 wraps round
// to 0.
TEST_F(PlaybackHandleTest, TwoWindowSvacOnTheLastWindowPairsItWithTheFirstAndSplitsAgain)
{
    FILE_PLAY_TASK job = LocalJob(3, -1, 1);
    job.deviceId = 4;
    ASSERT_TRUE(Handle()->StartPlayByFile(&job));
    Handle()->SetSVACShowType(3, 3);
    EXPECT_EQ(Wnd(3)->GetPartner(), Wnd(0));
    EXPECT_EQ(Wnd(0)->GetPartner(), Wnd(3));
    EXPECT_EQ(Wnd(0)->GetState(), WND_STATE_PLAYBACK);
    auto svac = Sent(CMD_PB_SVAC_PARAM);
    ASSERT_EQ(svac.size(), 1u);
    EXPECT_NE(svac[0].Get(MsgPlayback::WindowId), 0);
    EXPECT_NE(svac[0].Get(MsgPlayback::PartnerWindowId), 0);
    // The job had partner -1, and the task has to follow the windows so that later actions on it
    // reach both.
    EXPECT_EQ(CTaskParamManager::Instance()->GetFilePlayTask(job.taskId)->partnerWindow, 0);

    // Type 0 undoes the pair: window 0 becomes idle again while window 3 keeps its job.
    Handle()->SetSVACShowType(3, 0);
    EXPECT_EQ(Wnd(3)->GetPartner(), nullptr);
    EXPECT_EQ(Wnd(0)->GetState(), WND_STATE_IDLE);
    svac = Sent(CMD_PB_SVAC_PARAM);
    ASSERT_EQ(svac.size(), 2u);
    // The split command is the reverse of a plain start: the window field is 0 and the partner
    // field is set.
    EXPECT_EQ(svac[1].Get(MsgPlayback::WindowId), 0);
    EXPECT_NE(svac[1].Get(MsgPlayback::PartnerWindowId), 0);

    // A snapshot name that does not fit the play library's 255 bytes is refused, not cut.
    EXPECT_FALSE(Handle()->Capture(3, "/" + QString(300, 'p') + ".jpg", 0));
    EXPECT_TRUE(Handle()->Capture(3, "/tmp/shot.jpg", 0));
}

}  // namespace
