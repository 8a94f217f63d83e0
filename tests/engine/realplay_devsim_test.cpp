// Live video end to end: devsim channels through Qarnsdk, the live-video module, the decode
// channels and the play library into the windows of a plain grid of widgets, with local
// recordings that the play library plays back, snapshots, 64 live ports, lost devices and the
// recording watch.
#include "LiveFixture.h"

#if defined(ORVANE_ENGINE_E2E)

#include "engine/decode/CDecodeSoftChannel.h"
#include "panelux/CPanelux.h"
#include "support/PlayBackCheck.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <atomic>

namespace {

// Tests drive the engine through commands and then look at the outcome from several sides: the
// reply or notice, the session state in Live(), the channel status in the store and the streams
// the simulated device counts itself. Streams and decoding run on their own time, so the tests
// wait for a condition with a time limit instead of sleeping. What depends on the process clock,
// such as the recording watch and the new login after a drop, is moved on by advancing that clock.
class RealPlayDevsimTest : public LiveFixture {
protected:
    // Waits until the channel's session has received stream data beyond `after` bytes.
    bool DataFlows(int device, int channel, uint64_t after = 0, int ms = 20000)
    {
        // The comparison is strict, so the default of 0 waits for the first byte. A caller that
        // passes a count taken earlier waits for data that arrived after it.
        return WaitUntil([&] { return Live().SessionReceivedBytes(device, channel) > after; }, ms);
    }
    // Moves the process clock a second at a time until the watch has made `passes` more passes.
    bool StepWatch(int passes)
    {
        // The target is fixed before the clock moves, so passes already made do not count. The
        // limit grows with the request: 3 passes allow 10 * 3 + 10 = 40 steps, which leaves room
        // for passes up to ten seconds apart.
        const int target = Live().WatchPasses() + passes;
        return AdvanceUntil([&] { return Live().WatchPasses() >= target; }, 10 * passes + 10);
    }
    // Reasons as the tests below meet them: 0 for a recording that was stopped or whose channel
    // closed, 1 for a file rotated after its interval, 2 for a disk that is full or a file that
    // could not be written. The channel is not checked here, so a caller with several recordings
    // must compare it.
    std::optional<PROCESS_MSG> RecordNotice(int reason)
    {
        return WaitNotice(NOTICE_RECORD_FILE, [&](const PROCESS_MSG& n) { return n.Get(MsgRecordFile::Reason) == reason; },
                          20000);
    }
    // Counts the pictures the play library decodes from a file of ours.
    static int CountDecodedFrames(const QString& path)
    {
        // The leading :: picks the helper from support/PlayBackCheck.h. Without it the name would
        // find this one-argument member, and the call would not compile.
        return ::CountDecodedFrames(CSdkManager::Instance()->GetPlaySdk(0), path);
    }
};

TEST_F(RealPlayDevsimTest, OpenLogsInAndShowsTheDevsimPictureInTheCell)
{
    const int id = AddSimDevice("dvr1", 4);
    // Keep takes the grid over through the unique_ptr, so the pointer held here is borrowed and
    // must not be deleted.
    CPanelux* grid = Keep(std::make_unique<CPanelux>(nullptr, WND_TYPE_LIVE, 4));
    grid->resize(704, 576);
    grid->SetShowWndNo(4);
    grid->show();
    QCoreApplication::processEvents();
    // Messages carry windows as integers, so the cell's widget is registered and its id used from
    // here on. The registry gives the id that Widget(cell) later turns back into the widget.
    const int32_t cell = static_cast<int32_t>(CIdRegistry::Instance().RegisterWindow(static_cast<QWidget*>(grid->GetHWND(0))));
    ASSERT_NE(cell, 0);
    ASSERT_TRUE(Widget(cell)->isVisible());
    // Channel 1, source 1 (the operator), stream 2 and window index 5. The values differ where
    // they can, so the checks on the result and the channel status would notice swapped fields.
    PROCESS_MSG open = OpenCommand(id, 1, cell, 1, 2, 5);
    m_shell->SendCommand(open);
    // The device was not logged in: the module logs it in first, then opens.
    auto state = WaitNotice(NOTICE_DEVICE_STATE, [&](const PROCESS_MSG& n) { return n.Get(MsgDeviceState::DeviceId) == id; });
    ASSERT_TRUE(state);
    auto result = WaitNotice(NOTICE_LIVE_RESULT, [](const PROCESS_MSG&) { return true; }, 20000);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Get(MsgLiveResult::Result), 0);
    EXPECT_EQ(result->Get(MsgLiveResult::Channel), 1);
    EXPECT_EQ(result->Get(MsgLiveResult::WindowIndex), 5);
    EXPECT_EQ(result->Get(MsgLiveResult::AlarmWindow), 0);
    EXPECT_EQ(State(id), DEVICE_STATE_LOGGED_IN);
    EXPECT_TRUE(Live().HasOpenSession(id, 1));
    CHANNEL_STATUS status{};
    ASSERT_TRUE(m_store->GetChannelStatus(MakeChannelKey(id, 1), &status));
    EXPECT_EQ(status.open, 1);
    EXPECT_EQ(status.stream, 2);
    EXPECT_EQ(status.openers, 1);

    // The cell shows devsim's colour bars (how soon is the live benchmark's business).
    const auto countBars = [&] { return ShowsColourBars(Widget(cell)); };
    EXPECT_TRUE(WaitUntil(countBars, 20000)) << "the cell does not show the test pattern";
}

// The sources of a channel are counted apart from its windows: the session lives until the last
// window has closed, and its port then goes back to the pool.
TEST_F(RealPlayDevsimTest, SourcesShareOneSessionAndClosingOneKeepsTheOthers)
{
    const int id = AddSimDevice("dvr1", 4);
    const int32_t a = NewWindow(), b = NewWindow(), c = NewWindow();
    ASSERT_EQ(Open(id, 0, a, 1), 0);
    ASSERT_EQ(Open(id, 0, b, 3, 1, 1), 0) << "a tour window on the same channel";
    // An open that changes nothing answers 1, apart from 0 for success and -1 for failure. Callers
    // that expect 0 must therefore not repeat an open for a window that still shows the channel.
    EXPECT_EQ(Open(id, 0, a, 1, 1, 0), 1) << "the window already shows this channel";
    EXPECT_EQ(Live().SessionCount(), 1u);
    // This count comes from the device's side, so it shows that sharing reaches the device and is
    // not just bookkeeping in the live module.
    EXPECT_EQ(m_simulator->Device("dvr1")->OpenStreams().load(), 1);

    EXPECT_EQ(CloseWindow(id, 0, a, 0), 0) << "source 0 closes as the operator";
    EXPECT_TRUE(Live().HasOpenSession(id, 0));
    CHANNEL_STATUS status{};
    ASSERT_TRUE(m_store->GetChannelStatus(MakeChannelKey(id, 0), &status));
    // The values fit a bit mask in which source n holds bit n - 1. The operator (1) gives 1 and
    // the tour window (3) gives 4, so closing the operator's window takes 5 down to 4.
    EXPECT_EQ(status.openers, 4);
    EXPECT_EQ(Open(id, 0, c, 1, 1, 2), 0) << "the operator may show it again";

    EXPECT_EQ(CloseWindow(id, 0, b, 3), 0);
    EXPECT_TRUE(Live().HasOpenSession(id, 0));
    // The port must be read while the session still exists. It is compared further down with the
    // port that channel 2 gets.
    const int port = Live().SessionPort(id, 0);
    EXPECT_EQ(CloseWindow(id, 0, c, 1), 0);
    EXPECT_EQ(Live().SessionCount(), 0u);
    ASSERT_TRUE(m_store->GetChannelStatus(MakeChannelKey(id, 0), &status));
    EXPECT_EQ(status.open, 0);
    EXPECT_EQ(status.openers, 0);
    // The session is gone as soon as the close is answered, but the device learns of it later, so
    // its count has to be waited for.
    EXPECT_TRUE(WaitUntil([&] { return m_simulator->Device("dvr1")->OpenStreams().load() == 0; }));
    // The port is free again: the next channel takes it.
    ASSERT_EQ(Open(id, 2, a, 1), 0);
    EXPECT_EQ(Live().SessionPort(id, 2), port);
    // Window a is in use again, but for channel 2. The close names channel 0, and the request
    // fails because the channel has no session, whatever the window shows.
    EXPECT_EQ(CloseWindow(id, 0, a, 1), -1) << "no session of that channel any more";
}

TEST_F(RealPlayDevsimTest, TwoWindowsOfOneOperatorShowTheSameChannel)
{
    const int id = AddSimDevice("dvr1", 4);
    CPanelux* grid = Keep(std::make_unique<CPanelux>(nullptr, WND_TYPE_LIVE, 4));
    grid->resize(704, 576);
    grid->SetShowWndNo(4);
    grid->show();
    QCoreApplication::processEvents();
    auto cellId = [&](int index) {
        return static_cast<int32_t>(CIdRegistry::Instance().RegisterWindow(static_cast<QWidget*>(grid->GetHWND(index))));
    };
    const int32_t a = cellId(0), b = cellId(3);
    ASSERT_EQ(Open(id, 2, a, 1, 1, 0), 0);
    ASSERT_EQ(Open(id, 2, b, 1, 1, 3), 0) << "a second operator window of the same channel";
    EXPECT_EQ(Live().SessionCount(), 1u);
    EXPECT_EQ(m_simulator->Device("dvr1")->OpenStreams().load(), 1) << "one stream feeds both windows";
    EXPECT_TRUE(WaitUntil([&] { return ShowsColourBars(Widget(a)) && ShowsColourBars(Widget(b)); }))
        << "window a: " << ShowsColourBars(Widget(a)) << ", window b: " << ShowsColourBars(Widget(b));

    // Closing one keeps the other playing, and the operator still counts as an opener.
    ASSERT_EQ(CloseWindow(id, 2, a, 1), 0);
    EXPECT_TRUE(Live().HasOpenSession(id, 2));
    CHANNEL_STATUS status{};
    ASSERT_TRUE(m_store->GetChannelStatus(MakeChannelKey(id, 2), &status));
    // Both windows belong to source 1, so they share one bit: the value is 1 with two windows and
    // stays 1 with one left. It tells who has the channel open, not in how many windows.
    EXPECT_EQ(status.openers, 1);
    const auto* channel = dynamic_cast<CDecodeSoftChannel*>(
        CDecodeChannelManage::Instance()->GetChannel(Live().SessionPort(id, 2)));
    ASSERT_NE(channel, nullptr);
    // The count is taken after the first window has closed, so pictures decoded before that cannot
    // satisfy the wait.
    const int64_t decoded = channel->FramesDecoded();
    EXPECT_TRUE(WaitUntil([&] { return channel->FramesDecoded() > decoded + 10; })) << "the stream stopped";
    ASSERT_EQ(CloseWindow(id, 2, b, 1), 0);
    EXPECT_EQ(Live().SessionCount(), 0u);
    EXPECT_TRUE(WaitUntil([&] { return m_simulator->Device("dvr1")->OpenStreams().load() == 0; }));
}

// Closing a channel differs from closing its last window. The window close in the sharing test
// removes the session, while the channel close keeps it without a port, so the count stays 1
// although nothing is open.
TEST_F(RealPlayDevsimTest, ClosedChannelKeepsItsSessionAndOpensAgain)
{
    const int id = AddSimDevice("dvr1", 4);
    const int32_t a = NewWindow(), partner = NewWindow();
    ASSERT_EQ(Open(id, 3, a), 0);

    // The same request is sent twice, first while the channel has a port and again after the
    // channel has closed, so the two results differ through the state of the session alone.
    PROCESS_MSG svac = PROCESS_MSG::Make(CMD_LIVE_SVAC_PARAM, MSG_KIND_REQUEST);
    svac.Set(MsgLiveSvacParam::DeviceId, id);
    svac.Set(MsgLiveSvacParam::Channel, 3);
    svac.Set(MsgLiveSvacParam::ShowType, 3);
    svac.Set(MsgLiveSvacParam::WindowId, a);
    svac.Set(MsgLiveSvacParam::PartnerWindowId, partner);
    svac.SetText("secret");
    auto reply = Request(svac);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->reply.result, 0);

    EXPECT_EQ(ChannelRequest(CMD_LIVE_CLOSE_CHANNEL, id, 3), 0);
    EXPECT_EQ(Live().SessionCount(), 1u) << "the closed session stays for the next open";
    EXPECT_FALSE(Live().HasOpenSession(id, 3));
    EXPECT_EQ(Live().SessionPort(id, 3), -1);
    CHANNEL_STATUS status{};
    ASSERT_TRUE(m_store->GetChannelStatus(MakeChannelKey(id, 3), &status));
    EXPECT_EQ(status.open, 0);
    reply = Request(svac);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->reply.result, -1) << "no port any more";
    EXPECT_TRUE(WaitUntil([&] { return m_simulator->Device("dvr1")->OpenStreams().load() == 0; }));

    EXPECT_EQ(Open(id, 3, a), 0);
    // The kept session may already have counted bytes from the first opening. Passing the present
    // count makes the wait ask for data that arrives from now on.
    EXPECT_TRUE(DataFlows(id, 3, Live().SessionReceivedBytes(id, 3)));
}

TEST_F(RealPlayDevsimTest, StreamOfADeviceThatLeftTheStoreIsStillStopped)
{
    const int id = AddSimDevice("dvr1", 4);
    ASSERT_EQ(Open(id, 0, NewWindow()), 0);
    ASSERT_TRUE(DataFlows(id, 0));
    // The device record goes while its stream is running. The close that follows has to find and
    // stop the stream from what the session itself holds, as the store can no longer tell anything
    // about the device.
    m_store->DeleteDevice(id);
    PROCESS_MSG close = PROCESS_MSG::Make(CMD_LIVE_CLOSE_DEVICE, MSG_KIND_REQUEST);
    close.Set(MsgLiveCloseDevice::DeviceId, id);
    auto reply = Request(close);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->reply.result, 0);
    EXPECT_EQ(Live().SessionCount(), 0u);
    EXPECT_TRUE(WaitUntil([&] { return m_simulator->Device("dvr1")->OpenStreams().load() == 0; }))
        << "the adapter still streams into a session that is gone";
}

TEST_F(RealPlayDevsimTest, SnapshotOfADeviceNotLoggedInLogsItInFirst)
{
    const int id = AddSimDevice("dvr1", 4);
    // Sent as a notice, the command gets no reply. The outcome comes as NOTICE_SNAPSHOT, also on
    // failure, with result -1 and an empty path.
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_LIVE_SNAPSHOT, MSG_KIND_NOTICE);
    m.Set(MsgLiveSnapshot::DeviceId, id);
    m.Set(MsgLiveSnapshot::Channel, 0);
    m.Set(MsgLiveSnapshot::CaptureKind, 1);
    m_shell->SendCommand(m);
    auto shot = WaitNotice(NOTICE_SNAPSHOT, [](const PROCESS_MSG&) { return true; }, 20000);
    ASSERT_TRUE(shot);
    EXPECT_EQ(State(id), DEVICE_STATE_LOGGED_IN);
    EXPECT_EQ(shot->result, -1) << "logged in, but no channel of it plays";
    EXPECT_EQ(shot->Get(MsgSnapshot::CaptureKind), 1);
    EXPECT_TRUE(shot->Text().empty());
}

TEST_F(RealPlayDevsimTest, ManualRecordingPlaysBackAndSnapshotIsWritten)
{
    const int id = AddSimDevice("dvr1", 4, "Gate");
    const int32_t cell = NewWindow();
    ASSERT_EQ(Open(id, 0, cell, 1, 2), 0);
    ASSERT_TRUE(DataFlows(id, 0));

    PROCESS_MSG start = PROCESS_MSG::Make(CMD_LIVE_START_RECORD, MSG_KIND_REQUEST);
    start.Set(MsgLiveChannel::DeviceId, id);
    start.Set(MsgLiveChannel::Channel, 0);
    start.context = 17;  // the window index comes back unchanged
    auto started = Request(start);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->reply.result, 0);
    EXPECT_EQ(started->reply.context, 17);
    EXPECT_EQ(m_store->GetManualRecordFlag(MakeChannelKey(id, 0)), 1);
    EXPECT_TRUE(Live().IsWatchRunning());
    // The refused second start leaves the first recording alone: the stop below still succeeds and
    // reports one file.
    EXPECT_EQ(ChannelRequest(CMD_LIVE_START_RECORD, id, 0), -1) << "already recording";

    // A few seconds of stream, key frames included (devsim sends one a second): counted in
    // bytes received since the recording began, however long a loaded machine takes for them.
    const uint64_t before = Live().SessionReceivedBytes(id, 0);
    ASSERT_TRUE(WaitUntil([&] { return Live().SessionReceivedBytes(id, 0) > before + 120000; }, 60000));

    EXPECT_EQ(ChannelRequest(CMD_LIVE_STOP_RECORD, id, 0), 0);
    auto closed = RecordNotice(0);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->Get(MsgRecordFile::DeviceId), id);
    EXPECT_EQ(closed->Get(MsgRecordFile::Channel), 0);
    // The test has not advanced the process clock since the start, so the start time still equals
    // the present time, however long the wait for data really took.
    EXPECT_EQ(closed->Get(MsgRecordFile::StartTime), static_cast<int32_t>(m_clock.UtcSeconds()));
    // The notice carries two text blocks: the file name at offset 0 and the folder at
    // kMsgSecondBlock. The size is passed along so that the conversion does not depend on a
    // terminating zero.
    const QString name = QString::fromUtf8(closed->TextAt(0).data(), static_cast<int>(closed->TextAt(0).size()));
    const QString folder = QString::fromUtf8(closed->TextAt(kMsgSecondBlock).data(),
                                             static_cast<int>(closed->TextAt(kMsgSecondBlock).size()));
    // Channel 0 of the device named Gate appears as Gate_1, here and in the name of the snapshot
    // below.
    EXPECT_TRUE(name.startsWith("00_Gate_1_")) << name.toStdString();
    EXPECT_TRUE(name.endsWith(".h264"));
    EXPECT_EQ(folder, RecordFolder());
    const QString path = folder + "/" + name;
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_GT(QFileInfo(path).size(), 1000);
    EXPECT_EQ(ChannelRequest(CMD_LIVE_STOP_RECORD, id, 0), -1) << "nothing records any more";
    EXPECT_GE(CountDecodedFrames(path), 3) << "the play library plays the recording back";

    // A manual snapshot once a picture has been decoded.
    std::optional<PROCESS_MSG> shot;
    // Until a picture has been decoded a snapshot fails, so each try sends a new command and takes
    // its own notice before the next. A try without a notice leaves shot empty, which the first
    // half of the return condition catches.
    ASSERT_TRUE(WaitUntil([&] {
        PROCESS_MSG m = PROCESS_MSG::Make(CMD_LIVE_SNAPSHOT, MSG_KIND_NOTICE);
        m.Set(MsgLiveSnapshot::DeviceId, id);
        m.Set(MsgLiveSnapshot::Channel, 0);
        m.Set(MsgLiveSnapshot::CaptureKind, 14);
        m_shell->SendCommand(m);
        shot = WaitNotice(NOTICE_SNAPSHOT, [](const PROCESS_MSG&) { return true; });
        return shot && shot->result == 0;
    }));
    const QString picture = QString::fromUtf8(shot->Text().data(), static_cast<int>(shot->Text().size()));
    EXPECT_TRUE(picture.startsWith(PictureFolder() + "/[RealCapture][Gate_1]")) << picture.toStdString();
    EXPECT_EQ(shot->Get(MsgSnapshot::Time), static_cast<int32_t>(m_clock.UtcSeconds()));
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // JPEG data begins with the two bytes FF D8, its start-of-image marker.
    EXPECT_TRUE(file.read(2) == QByteArray("\xFF\xD8")) << "a JPEG";
}

TEST_F(RealPlayDevsimTest, ClosingARecordingChannelEndsTheFileAndReportsIt)
{
    const int id = AddSimDevice("dvr1", 4);
    const int32_t a = NewWindow(), b = NewWindow();
    ASSERT_EQ(Open(id, 0, a), 0);
    ASSERT_EQ(Open(id, 1, b), 0);
    ASSERT_EQ(ChannelRequest(CMD_LIVE_START_RECORD, id, 0), 0);
    ASSERT_EQ(ChannelRequest(CMD_LIVE_START_RECORD, id, 1), 0);

    // The last window of channel 0 closes without asking to stop the recording.
    EXPECT_EQ(CloseWindow(id, 0, a, 1, false), 0);
    // RecordNotice does not look at the channel, but channel 1 is still recording at this point,
    // so the notice can only come from channel 0.
    auto first = RecordNotice(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Get(MsgRecordFile::Channel), 0);
    EXPECT_EQ(m_store->GetManualRecordFlag(MakeChannelKey(id, 0)), 0);

    // Closing the whole device ends channel 1's file the same way.
    PROCESS_MSG close = PROCESS_MSG::Make(CMD_LIVE_CLOSE_DEVICE, MSG_KIND_REQUEST);
    close.Set(MsgLiveCloseDevice::DeviceId, id);
    auto reply = Request(close);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->reply.result, 0);
    auto second = RecordNotice(0);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Get(MsgRecordFile::Channel), 1);
    EXPECT_EQ(m_store->GetManualRecordFlag(MakeChannelKey(id, 1)), 0);
    EXPECT_EQ(Live().SessionCount(), 0u);
    for (const auto& n : {*first, *second}) {
        const QString name = QString::fromUtf8(n.TextAt(0).data(), static_cast<int>(n.TextAt(0).size()));
        EXPECT_TRUE(QFileInfo::exists(RecordFolder() + "/" + name)) << name.toStdString();
    }
}

// The recording starts normally and fails only when it writes. The failure must then reach the
// notice, even though the stop itself is answered with 0.
TEST_F(RealPlayDevsimTest, ARecordingThatCouldNotBeWrittenIsAnnouncedAsFailed)
{
    const int id = AddSimDevice("dvr1", 4, "Gate");
    const int32_t cell = NewWindow();
    ASSERT_EQ(Open(id, 0, cell, 1, 2), 0);
    ASSERT_TRUE(DataFlows(id, 0));
    // The file the recording is about to write lies on a disk that is full.
    ASSERT_TRUE(QDir().mkpath(RecordFolder()));
    // This must be exactly the name the recording will choose, built from the process clock in
    // local time. It fits because the clock is not advanced between here and the start.
    const QString name = "00_Gate_1_" +
                         QDateTime::fromMSecsSinceEpoch(m_clock.UtcMs()).toLocalTime().toString("yyyyMMdd_hhmmss") +
                         ".h264";
    // /dev/full is a Linux device that can be opened but fails each write with "no space left".
    // The link puts it where the recording will open its file, and the folder has to exist before
    // the link can be made.
    ASSERT_TRUE(QFile::link("/dev/full", RecordFolder() + "/" + name));

    ASSERT_EQ(ChannelRequest(CMD_LIVE_START_RECORD, id, 0), 0);
    // Two seconds of pictures (devsim sends a key frame a second): the recording has written.
    CDecodeSoftChannel* port =
        dynamic_cast<CDecodeSoftChannel*>(CDecodeChannelManage::Instance()->GetChannel(Live().SessionPort(id, 0)));
    ASSERT_NE(port, nullptr);
    const int64_t decoded = port->FramesDecoded();
    ASSERT_TRUE(WaitUntil([&] { return port->FramesDecoded() >= decoded + 60; }));
    EXPECT_EQ(ChannelRequest(CMD_LIVE_STOP_RECORD, id, 0), 0);
    // Any reason is accepted here, so a wrong one shows up in the check below instead of as a wait
    // that ran out.
    auto closed = WaitNotice(NOTICE_RECORD_FILE, [](const PROCESS_MSG&) { return true; }, 20000);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->Get(MsgRecordFile::Reason), 2) << "announced with the full disk's reason, not as a good file";
    EXPECT_EQ(QString::fromUtf8(closed->TextAt(0).data(), static_cast<int>(closed->TextAt(0).size())), name);
}

TEST_F(RealPlayDevsimTest, VolumeLevelsReadBackAsSetAndColourRoundTrips)
{
    const int id = AddSimDevice("dvr1", 4);
    ASSERT_EQ(Open(id, 0, NewWindow()), 0);
    // Both ends and each step between are tried, since a conversion between scales that rounds
    // could be right at 0 and 10 and still be one off in the middle.
    for (int level = 0; level <= 10; ++level) {
        PROCESS_MSG set = PROCESS_MSG::Make(CMD_LIVE_SET_VOLUME, MSG_KIND_NOTICE);
        set.Set(MsgLiveSetVolume::DeviceId, id);
        set.Set(MsgLiveSetVolume::Level, level);
        m_shell->SendCommand(set);
        PROCESS_MSG get = PROCESS_MSG::Make(CMD_LIVE_GET_VOLUME, MSG_KIND_NOTICE);
        get.Set(MsgLiveChannel::DeviceId, id);
        m_shell->SendCommand(get);
        auto n = m_shell->WaitForNotice(NOTICE_VOLUME);
        ASSERT_TRUE(n);
        EXPECT_EQ(n->Get(MsgVolume::Level), level);
    }

    PROCESS_MSG color = PROCESS_MSG::Make(CMD_LIVE_SET_COLOR, MSG_KIND_NOTICE);
    color.Set(MsgLiveSetColor::DeviceId, id);
    // Four different values, so that two fields swapped on the way out or back would be noticed.
    color.Set(MsgLiveSetColor::Brightness, 70);
    color.Set(MsgLiveSetColor::Contrast, 60);
    color.Set(MsgLiveSetColor::Saturation, 50);
    color.Set(MsgLiveSetColor::Hue, 40);
    m_shell->SendCommand(color);
    PROCESS_MSG get = PROCESS_MSG::Make(CMD_LIVE_GET_COLOR, MSG_KIND_NOTICE);
    get.Set(MsgLiveChannel::DeviceId, id);
    m_shell->SendCommand(get);
    auto c = m_shell->WaitForNotice(NOTICE_COLOR);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Get(MsgColor::Brightness), 70);
    EXPECT_EQ(c->Get(MsgColor::Contrast), 60);
    EXPECT_EQ(c->Get(MsgColor::Saturation), 50);
    EXPECT_EQ(c->Get(MsgColor::Hue), 40);
}

TEST_F(RealPlayDevsimTest, DeviceNamesCannotMoveFilesOutOfTheirFolders)
{
    // The name holds parent folders at the start and the end, slashes, and one backslash, written
    // as two in the source. The file name made from it must contain no slash and no double dot.
    const int id = AddSimDevice("dvr1", 4, "../../esc\\ape/..");
    ASSERT_EQ(Open(id, 0, NewWindow()), 0);
    ASSERT_EQ(ChannelRequest(CMD_LIVE_START_RECORD, id, 0), 0);
    ASSERT_EQ(ChannelRequest(CMD_LIVE_STOP_RECORD, id, 0), 0);
    auto closed = RecordNotice(0);
    ASSERT_TRUE(closed);
    const QString name = QString::fromUtf8(closed->TextAt(0).data(), static_cast<int>(closed->TextAt(0).size()));
    EXPECT_FALSE(name.contains('/')) << name.toStdString();
    EXPECT_FALSE(name.contains("..")) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(RecordFolder() + "/" + name)) << name.toStdString();
    // This lists the files lying directly in the test's root and leaves out those in its
    // subfolders.
    const QStringList outside = QDir(m_root.path()).entryList(QDir::Files);
    EXPECT_TRUE(outside.isEmpty()) << outside.join(' ').toStdString();
}

TEST_F(RealPlayDevsimTest, DroppedDeviceStopsItsWindowsWhichReopenOnceItIsBack)
{
    const int id = AddSimDevice("dvr1", 4);
    const int32_t a = NewWindow(), b = NewWindow();
    ASSERT_EQ(Open(id, 0, a), 0);
    ASSERT_EQ(Open(id, 1, b, 1, 1, 1), 0);
    ASSERT_TRUE(DataFlows(id, 0));

    ASSERT_TRUE(m_simulator->DropDevice("dvr1"));
    // The live view cleans up (204) and tells the engine the device went away (101 -> 170).
    ASSERT_TRUE(WaitUntil([&] { return Live().SessionCount() == 0; }));
    // One clean-up covers the whole device, although two of its windows were open.
    EXPECT_EQ(m_liveView->Count("Sent204"), 1);
    EXPECT_TRUE(WaitUntil([&] { return m_simulator->Device("dvr1")->OpenStreams().load() == 0; }));

    // The login module brings the device back; the live view then reopens its windows.
    ASSERT_TRUE(AdvanceUntil([&] { return State(id) == DEVICE_STATE_LOGGED_IN; }));
    EXPECT_EQ(Open(id, 0, a), 0);
    EXPECT_EQ(Open(id, 1, b, 1, 1, 1), 0);
    EXPECT_TRUE(DataFlows(id, 0));
    EXPECT_TRUE(DataFlows(id, 1));
}

// Twenty drops of a DVR in a row: after each the device is logged in again and both windows show
// pictures once more (new pictures decoded on each channel's port).
TEST_F(RealPlayDevsimTest, VideoComesBackAfterEachOfTwentyDrops)
{
    const int id = AddSimDevice("dvr1", 4);
    const int32_t a = NewWindow(), b = NewWindow();
    // The port is looked up on each call because a reopened channel may get another one. The
    // result is -1 when there is no decode channel, and showsPictures then fails at once instead
    // of waiting.
    auto decoded = [&](int channel) -> int64_t {
        auto* port = dynamic_cast<CDecodeSoftChannel*>(
            CDecodeChannelManage::Instance()->GetChannel(Live().SessionPort(id, channel)));
        return port ? port->FramesDecoded() : -1;
    };
    auto showsPictures = [&](int channel) {
        const int64_t from = decoded(channel);
        // Three new pictures are needed beyond the count at the call: from 40, the wait ends at
        // 43.
        return from >= 0 && WaitUntil([&] { return decoded(channel) >= from + 3; });
    };
    ASSERT_EQ(Open(id, 0, a), 0);
    ASSERT_EQ(Open(id, 1, b, 1, 1, 1), 0);
    ASSERT_TRUE(showsPictures(0));
    for (int drop = 1; drop <= 20; ++drop) {
        SCOPED_TRACE(drop);
        ASSERT_TRUE(m_simulator->DropDevice("dvr1"));
        // The old sessions must be gone before the windows reopen, because an open for a window
        // that still shows its channel would answer 1 and not 0.
        ASSERT_TRUE(WaitUntil([&] { return Live().SessionCount() == 0; }));
        ASSERT_TRUE(AdvanceUntil([&] { return State(id) == DEVICE_STATE_LOGGED_IN; }));
        ASSERT_EQ(Open(id, 0, a), 0);
        ASSERT_EQ(Open(id, 1, b, 1, 1, 1), 0);
        EXPECT_TRUE(showsPictures(0));
        EXPECT_TRUE(showsPictures(1));
    }
    // Streams left behind by the drops would add up: two for each of twenty drops would make 42
    // here instead of 2.
    EXPECT_EQ(m_simulator->Device("dvr1")->OpenStreams().load(), 2);
}

// 64 streams of placeholder bytes: only the number of live ports matters here.
class RealPlayPortsTest : public RealPlayDevsimTest {
protected:
    // With no real video in the streams, the tests of this class look at bytes, sessions and
    // notices and do not wait for decoded pictures.
    bool EncodedMedia() const override { return false; }
};

TEST_F(RealPlayPortsTest, SixtyFifthChannelFailsCleanlyWhileSixtyFourKeepPlaying)
{
    const int nvr = AddSimDevice("nvr64", 64);
    const int extra = AddSimDevice("ipc", 1);
    for (int channel = 0; channel < 64; ++channel)
        ASSERT_EQ(Open(nvr, channel, NewWindow(32, 32), 1, 2, channel), 0) << channel;
    EXPECT_EQ(m_simulator->Device("nvr64")->OpenStreams().load(), 64);

    // All 64 live ports are taken by now, so this open fails before the device is asked for a
    // stream.
    EXPECT_EQ(Open(extra, 0, NewWindow(32, 32), 1, 2, 64), -1);
    EXPECT_FALSE(Live().HasOpenSession(extra, 0));
    EXPECT_EQ(m_simulator->Device("ipc")->OpenStreams().load(), 0) << "no stream was asked for";

    // The counts are taken after the refused open, so any growth shows that the 64 channels went
    // on playing past it.
    std::vector<uint64_t> seen(64);
    for (int channel = 0; channel < 64; ++channel)
        seen[static_cast<size_t>(channel)] = Live().SessionReceivedBytes(nvr, channel);
    for (int channel = 0; channel < 64; ++channel)
        EXPECT_TRUE(DataFlows(nvr, channel, seen[static_cast<size_t>(channel)])) << channel;

    // One closes: the next open takes its port.
    EXPECT_EQ(ChannelRequest(CMD_LIVE_CLOSE_CHANNEL, nvr, 10), 0);
    // A closed channel keeps its session but gives up its port, and that is enough for the open
    // that failed before.
    EXPECT_EQ(Open(extra, 0, NewWindow(32, 32), 1, 2, 64), 0);
}

TEST_F(RealPlayPortsTest, FullDiskEndsEveryRecordingAndTheWatch)
{
    const int id = AddSimDevice("dvr1", 4);
    ASSERT_EQ(Open(id, 0, NewWindow()), 0);
    ASSERT_EQ(Open(id, 1, NewWindow(), 1, 1, 1), 0);
    std::atomic<unsigned> freeMb{2};
    Live().SetDiskSpaceProbe([&](const QString&, unsigned* out) {
        *out = freeMb.load();
        return true;
    });
    ASSERT_EQ(ChannelRequest(CMD_LIVE_START_RECORD, id, 0), 0);
    ASSERT_EQ(ChannelRequest(CMD_LIVE_START_RECORD, id, 1), 0);
    // 2 MiB free is enough: a few passes change nothing.
    ASSERT_TRUE(StepWatch(3));
    EXPECT_TRUE(Live().SessionRecording(id, 0));
    EXPECT_FALSE(m_shell->WaitForNotice(NOTICE_RECORD_FILE, 0));

    // The floor lies between these two values: 2 is still enough and 1 counts as full, so a single
    // pass must end both recordings.
    freeMb = 1;
    ASSERT_TRUE(StepWatch(1));
    auto a = RecordNotice(2);
    auto b = RecordNotice(2);
    ASSERT_TRUE(a && b);
    // Each call above takes one notice, in whatever order the recordings ended, so the check is
    // that the channels differ.
    EXPECT_NE(a->Get(MsgRecordFile::Channel), b->Get(MsgRecordFile::Channel));
    EXPECT_TRUE(WaitUntil([&] { return !Live().IsWatchRunning(); }));
    EXPECT_FALSE(Live().SessionRecording(id, 0));

    // The next recording starts the watch again.
    freeMb = 500;
    ASSERT_EQ(ChannelRequest(CMD_LIVE_START_RECORD, id, 0), 0);
    EXPECT_TRUE(Live().IsWatchRunning());
}

TEST_F(RealPlayPortsTest, MinimumSpaceSettingCountsAboveTheFloor)
{
    // As these tests use them, the fields are the minimum free space, the minutes per file and
    // whether old recordings may be overwritten. The probe's 50 is above the floor but below this
    // 100, so the setting must be what ends the recording.
    WriteStorage(Storage{100, 0, false});
    const int id = AddSimDevice("dvr1", 4);
    ASSERT_EQ(Open(id, 0, NewWindow()), 0);
    Live().SetDiskSpaceProbe([](const QString&, unsigned* out) {
        *out = 50;  // plenty for the floor, too little for the setting
        return true;
    });
    // The start is accepted even with too little space. It is the watch that finds this out and
    // ends the recording with reason 2.
    ASSERT_EQ(ChannelRequest(CMD_LIVE_START_RECORD, id, 0), 0);
    auto n = RecordNotice(2);
    ASSERT_TRUE(n);
    EXPECT_TRUE(WaitUntil([&] { return !Live().IsWatchRunning(); }));
}

TEST_F(RealPlayPortsTest, FullDiskWithOverwriteAsksForSpaceAndKeepsRecording)
{
    WriteStorage(Storage{1, 0, true});
    const int id = AddSimDevice("dvr1", 4);
    ASSERT_EQ(Open(id, 0, NewWindow()), 0);
    Live().SetDiskSpaceProbe([](const QString&, unsigned*) { return false; });  // unreadable counts as full
    ASSERT_EQ(ChannelRequest(CMD_LIVE_START_RECORD, id, 0), 0);
    // With overwriting allowed, a full disk brings a request for space instead of the end of the
    // recording, and both the recording and the watch carry on.
    ASSERT_TRUE(WaitNotice(NOTICE_DISK_FULL, [](const PROCESS_MSG&) { return true; }));
    EXPECT_TRUE(Live().SessionRecording(id, 0));
    EXPECT_TRUE(Live().IsWatchRunning());
}

TEST_F(RealPlayPortsTest, RecordingsRotateAfterTheirInterval)
{
    WriteStorage(Storage{1, 15, false});
    const int id = AddSimDevice("dvr1", 4);
    ASSERT_EQ(Open(id, 0, NewWindow()), 0);
    Live().SetDiskSpaceProbe([](const QString&, unsigned* out) {
        *out = 100000;
        return true;
    });
    ASSERT_EQ(ChannelRequest(CMD_LIVE_START_RECORD, id, 0), 0);
    const int64_t started = m_clock.UtcSeconds();
    // Up to just before 15 minutes nothing happens.
    const int passes = Live().WatchPasses();
    // 895 seconds is five short of the 900 that make 15 minutes. Waiting for the pass counter to
    // rise matters: without it, the check that nothing was reported could succeed simply because
    // the watch had not run yet.
    m_clock.Advance(895 * 1000);
    ASSERT_TRUE(WaitUntil([&] { return Live().WatchPasses() > passes; }));
    EXPECT_FALSE(m_shell->WaitForNotice(NOTICE_RECORD_FILE, 50));
    std::optional<PROCESS_MSG> rotated;
    // Once a notice has been taken, the condition takes no other, so a later one stays in the
    // queue. Thirty steps cover the five seconds still to go and the wait for the next pass.
    ASSERT_TRUE(AdvanceUntil([&] {
        if (!rotated)
            rotated = m_shell->WaitForNotice(NOTICE_RECORD_FILE, 0);
        return rotated.has_value();
    }, 30));
    EXPECT_EQ(rotated->Get(MsgRecordFile::Reason), 1);
    EXPECT_EQ(rotated->Get(MsgRecordFile::StartTime), started);
    const int64_t stopped = rotated->Get(MsgRecordFile::StopTime);
    EXPECT_GE(stopped - started, 15 * 60);
    EXPECT_LE(stopped - started, 15 * 60 + 10) << "at the first pass after 15 minutes";
    EXPECT_TRUE(Live().SessionRecording(id, 0)) << "the recording goes on in a new file";

    ASSERT_EQ(ChannelRequest(CMD_LIVE_STOP_RECORD, id, 0), 0);
    auto last = RecordNotice(0);
    ASSERT_TRUE(last);
    // The second file begins in the very second the first one stopped, so the recording has no
    // gap. Its name has to differ, or it would land on the first file.
    EXPECT_EQ(last->Get(MsgRecordFile::StartTime), stopped);
    EXPECT_NE(last->TextAt(0), rotated->TextAt(0));
}

}  // namespace

#endif
