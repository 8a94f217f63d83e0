// Decode channels and their pool: ports, windows and keys, the frame fan-out to main and
// secondary windows, the choice of play library, the decode-password notice and its debounce,
// sound ports, an open refused on a busy port, each kind of open closed only by its own close;
// end to end with the real play library.
#include "FakeVideoRender.h"
#include "TestPlaySdks.h"
#include "TestStreamEncoder.h"

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/util/CClock.h"
#include "engine/decode/CDecodeChannelManage.h"
#include "engine/decode/CDecodeSoftChannel.h"
#include "engine/render/CWndInfo.h"
#include "engine/render/NewPlayer.h"
#include "tests/support/TestWait.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Runs decode channels from a pool against scripted, fixture or real play libraries and checks the
// outcome where it lands: pictures in a window's ring or its renderer, notices in the hub's
// message queue, refusals in return values. A test creates the channels, opens a stream or file,
// adds windows and feeds data. Windows live as children of the NewPlayer singleton, so tests pump
// Qt events before they look windows up or count them. That singleton and the count of live keys
// outlast a single test, which is why teardown drops the pool, pumps events, releases the
// singleton and only then compares keys.
class DecodeChannelTest : public ::testing::Test {
protected:
    // The members are already built here, so the baseline includes keys that exist before the test
    // body, and the check in TearDown is a difference rather than a comparison with zero.
    void SetUp() override { m_baseKeys = RENDER_KEY::LiveCount(); }
    void TearDown() override
    {
        // The pool goes while the widgets, hub and library override still exist. Counting before
        // the events have run or before the singleton is released could report keys that were
        // merely waiting to be freed.
        m_pool.reset();
        QCoreApplication::processEvents();
        NewPlayer::Release();
        EXPECT_EQ(RENDER_KEY::LiveCount(), m_baseKeys) << "a key leaked";
    }

    // Matches on the widget in the key among NewPlayer's children. The channel takes no part, so a
    // widget shown by two channels would give whichever child comes first. The result is null when
    // no such window exists.
    CWndInfo* WindowOf(CDecodeChannel* channel, QWidget* w)
    {
        (void)channel;
        // The window's key is the only one of this widget in the tests below.
        for (QObject* child : NewPlayer::Instance()->children()) {
            auto* info = qobject_cast<CWndInfo*>(child);
            if (info != nullptr && info->Key()->window == w)
                return info;
        }
        return nullptr;
    }

    FakeRendererScope m_fake;
    TestPlaySdks m_sdks;
    // Refers to m_sdks, so it must be declared after it: members are destroyed in reverse order,
    // and the override then ends before the libraries it points to.
    CPlaySdksOverride m_override{m_sdks};
    CRuntimeState m_hub;
    // Takes the hub's address, so the hub is declared first. The widgets come later and would be
    // destroyed before the pool, which is why TearDown resets it by hand.
    std::unique_ptr<CDecodeChannelManage> m_pool = std::make_unique<CDecodeChannelManage>(&m_hub);
    QWidget m_main;
    QWidget m_second;
    size_t m_baseKeys = 0;
};

TEST_F(DecodeChannelTest, PoolCreatesEightyChannelsOnceAndHandsOutLivePorts)
{
    // A request above 80 is refused as a whole rather than cut down to 80, so even channel 0 is
    // missing afterwards.
    EXPECT_FALSE(m_pool->CreateChannels(81));
    EXPECT_EQ(m_pool->GetChannel(0), nullptr);
    ASSERT_TRUE(m_pool->CreateChannels(80));
    CDecodeChannel* first = m_pool->GetChannel(79);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Port(), 79);
    // Repeating the call succeeds and must not replace channels, since callers may hold pointers
    // from the first call.
    ASSERT_TRUE(m_pool->CreateChannels(80));
    EXPECT_EQ(m_pool->GetChannel(79), first) << "an existing channel is kept";
    EXPECT_EQ(m_pool->GetChannel(80), nullptr);
    EXPECT_EQ(m_pool->GetChannel(-1), nullptr);

    int port = -1;
    EXPECT_EQ(m_pool->GetFreePort(&port), 0);
    EXPECT_EQ(port, 0);
    // A second argument of 0 marks a port as taken. With 0 and 1 taken, the lowest one left is 2.
    m_pool->SetPortFree(0, 0);
    m_pool->SetPortFree(1, 0);
    EXPECT_EQ(m_pool->GetFreePort(&port), 0);
    EXPECT_EQ(port, 2);
    for (int p = 0; p < 64; ++p)
        m_pool->SetPortFree(p, 0);
    // A value no port can have: finding it again after the failed call shows that the output is
    // written only on success.
    port = -7;
    EXPECT_EQ(m_pool->GetFreePort(&port), -1) << "ports 64-79 are not live ports";
    EXPECT_EQ(port, -7);
    m_pool->SetPortFree(40, 1);
    EXPECT_EQ(m_pool->GetFreePort(&port), 0);
    EXPECT_EQ(port, 40);
}

TEST_F(DecodeChannelTest, WindowsKeepOneKeyEachAndLeaveNothingBehind)
{
    m_pool->CreateChannels(80);
    CDecodeChannel* channel = m_pool->GetChannel(5);
    channel->AddWindow(&m_main, &m_second);
    // Neither a repeated widget nor a null one makes a key, so three calls leave two keys: one for
    // m_main and one for m_second.
    channel->AddWindow(&m_main);
    channel->AddWindow(nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(RENDER_KEY::LiveCount(), m_baseKeys + 2);
    EXPECT_EQ(NewPlayer::Instance()->WindowCount(), 2);
    EXPECT_TRUE(channel->HasWindow(&m_main));
    EXPECT_FALSE(channel->HasWindow(&m_second)) << "secondary windows are not main windows";
    ASSERT_NE(WindowOf(channel, &m_main), nullptr);
    EXPECT_EQ(WindowOf(channel, &m_main)->State(), CWndInfo::Playing);

    QWidget stranger;
    // An unknown widget gives 1 and changes nothing, while a successful removal gives 0.
    EXPECT_EQ(channel->RemoveWindow(&stranger), 1);
    EXPECT_EQ(channel->RemoveWindow(&m_main, &m_second), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(NewPlayer::Instance()->WindowCount(), 0);
    EXPECT_EQ(RENDER_KEY::LiveCount(), m_baseKeys);

    // No events run between the add and the clear, so this round also covers windows that are
    // withdrawn before the event loop has had a turn.
    channel->AddWindow(&m_main, &m_second);
    channel->ClearWindows();
    QCoreApplication::processEvents();
    EXPECT_EQ(channel->MainWindowCount() + channel->SecondaryWindowCount(), 0);
    EXPECT_EQ(RENDER_KEY::LiveCount(), m_baseKeys);
}

TEST_F(DecodeChannelTest, FanOutFeedsSecondaryWindowsOnlyWithAWholeSecondaryPicture)
{
    m_pool->CreateChannels(80);
    auto* channel = static_cast<CDecodeSoftChannel*>(m_pool->GetChannel(3));
    channel->AddWindow(&m_main, &m_second);
    QCoreApplication::processEvents();
    CWndInfo* main = WindowOf(channel, &m_main);
    CWndInfo* second = WindowOf(channel, &m_second);
    ASSERT_TRUE(main && second);

    const int w = 352, h = 288;
    // A 4:2:0 picture takes one and a half bytes per pixel: 352 x 288 x 3 / 2 = 152064. The
    // secondary picture has half the width and height, 176 x 144, hence a quarter of that, 38016,
    // and it follows the main one in the same buffer.
    const int mainBytes = w * h * 3 / 2;
    const int secondBytes = w * h * 3 / 8;
    std::vector<char> buffer(static_cast<size_t>(mainBytes + secondBytes), 1);
    struct Case {
        const char* name;
        int size;
        int mainQueued;
        int secondQueued;
    };
    // The boundaries in bytes: 152064 feeds the main window alone, 190080 feeds both, 190079 is
    // one short of the secondary picture, and 152063 is one short of the main picture and feeds
    // neither.
    const Case cases[] = {
        {"exactly the main picture", mainBytes, 1, 0},
        {"main and a whole secondary picture", mainBytes + secondBytes, 1, 1},
        {"a cut secondary picture is not used", mainBytes + secondBytes - 1, 1, 0},
        {"a buffer shorter than its picture is dropped", mainBytes - 1, 0, 0},
    };
    for (const Case& c : cases) {
        // Setting the depth also empties the ring, so each case counts from zero. Without it, the
        // picture queued by one case would still be there in the next.
        main->SetRingDepth(3);
        second->SetRingDepth(3);
        channel->OnDecodedFrame(buffer.data(), c.size, w, h);
        EXPECT_EQ(main->Queued(), c.mainQueued) << c.name;
        EXPECT_EQ(second->Queued(), c.secondQueued) << c.name;
    }
    EXPECT_EQ(second->Width(), w / 2);
    // The last case left the main ring empty and this size is enough for a main picture, so a
    // count of 0 shows that the frame was not delivered by port number alone.
    CDecodeSoftChannel::FrameCallback(3, buffer.data(), mainBytes, w, h, 0, 1, nullptr);  // no user: nothing
    EXPECT_EQ(main->Queued(), 0);
    channel->ClearWindows();
}

TEST_F(DecodeChannelTest, OpenFileChoosesThePlayLibraryByTheFactoryAtTheHeadOfTheName)
{
    // Maps factory 3 to library 6, so the first case can tell the factory number from the library
    // index. Factory 7 has no mapping and keeps its own number.
    m_sdks.Name(3, 6);
    m_pool->CreateChannels(80);
    CDecodeChannel* channel = m_pool->GetChannel(64);
    struct Case {
        QString path;
        int factory;
        int index;
    };
    // The factory is the number before the first underscore, and only when the file name itself
    // starts with it: "03_" gives 3. A number later in the name, one without an underscore, or one
    // in a directory name gives 0.
    const Case cases[] = {
        {"/rec/03_dev_1_20240101.dat", 3, 6},
        {"/rec/7_x.dat", 7, 7},
        {"/rec/cam_7.dat", 0, 0},
        {"/rec/07.dat", 0, 0},
        {"/a_9/b.dat", 0, 0},
    };
    for (const Case& c : cases) {
        m_sdks.asked.clear();
        EXPECT_FALSE(channel->OpenFile(0, c.path)) << "no library is loaded";
        ASSERT_EQ(m_sdks.asked.size(), 1U);
        EXPECT_EQ(m_sdks.asked[0], c.factory) << c.path.toStdString();
        // On an idle channel the index follows the chosen factory even though the open failed.
        EXPECT_EQ(channel->PlaySdkIndex(), c.index) << c.path.toStdString();
    }
    // Without a library every operation fails without a call.
    EXPECT_FALSE(channel->OpenStream(1, 1));
    EXPECT_EQ(channel->PlaySdkIndex(), 1);
    EXPECT_FALSE(channel->Play());
    EXPECT_FALSE(channel->InputData("abc", 3));
    EXPECT_EQ(channel->GetVolume(), 0);
    EXPECT_FLOAT_EQ(channel->GetPlayPos(), 0.0F);
    // Closing an idle channel counts as success, so an owner may close without checking first.
    EXPECT_TRUE(channel->CloseStream()) << "nothing open";
    EXPECT_FALSE(StopAllPlaySound());
}

TEST_F(DecodeChannelTest, PasswordErrorsAreDebouncedPerPortAndCode)
{
    CManualClock clock(INT64_C(1700000000000));
    CClockOverride useClock(clock);
    // Drains the hub's queue and returns how many notices it held, so each check counts only what
    // came since the previous one.
    auto notices = [&] {
        int n = 0;
        PROCESS_MSG m{};
        while (m_hub.TakeFirstMessage(&m) == 0) {
            EXPECT_EQ(m.type, NOTICE_DECODE_PASSWORD);
            EXPECT_EQ(m.kind, MSG_KIND_NOTICE);
            EXPECT_EQ(m.Get(MsgDecodePassword::Port), 3);
            ++n;
        }
        return n;
    };
    // The steps are relative, in seconds. Only the call at 0 s gives a notice; the repeats at 5 s
    // and at exactly 10 s are swallowed.
    for (int t : {0, 5, 5}) {  // at 0, 5 and 10 s
        clock.Advance(t * 1000);
        CDecodeChannelManage::DecodePasswordCallback(3, 5, m_pool.get());
    }
    EXPECT_EQ(notices(), 1);
    // At 11 s the same code is reported again. The time is measured from the last notice given: if
    // swallowed calls restarted it, this one would come just 1 s after the call at 10 s and be
    // lost.
    clock.Advance(1000);  // 11 s
    CDecodeChannelManage::DecodePasswordCallback(3, 5, m_pool.get());
    EXPECT_EQ(notices(), 1);
    // No time passes here. Code 6 differs from the remembered 5, and 5 then differs from the
    // remembered 6, so both are reported.
    for (int code : {6, 5})
        CDecodeChannelManage::DecodePasswordCallback(3, code, m_pool.get());
    EXPECT_EQ(notices(), 2) << "only the last code of a port is remembered";
    // Ports outside 0 to 79 and a callback without a pool as its user pointer must be ignored
    // without touching memory or the queue.
    m_pool->OnDecodeError(80, 1);
    m_pool->OnDecodeError(-1, 1);
    CDecodeChannelManage::DecodePasswordCallback(3, 9, nullptr);
    EXPECT_EQ(notices(), 0);
}

// Each kind of open is closed only by its own close, by the channel itself: a library that would
// close anything (not ours) is never asked to close a port as what it does not hold, and what is
// open stays open for its owner.
TEST_F(DecodeChannelTest, AStreamAndAFileAreEachClosedOnlyByTheirOwnClose)
{
    if (!m_sdks.LoadFixture(2, "lenient"))
        GTEST_SKIP() << "fixture library not built (run through ctest)";
    using Closes = int32_t (*)(const char*);
    // The fixture library counts the closes it is asked for, by kind. This shows whether a refusal
    // came from the channel or was passed on to the library.
    const auto closes = m_sdks.Get(2)->Resolve<Closes>("FixturePlay_Closes");
    ASSERT_NE(closes, nullptr);
    m_pool->CreateChannels(80);
    CDecodeChannel* channel = m_pool->GetChannel(65);  // playback window 1
    // The later checks compare with these starting values, so closes counted earlier in the
    // process do no harm.
    const int32_t streamCloses = closes("stream");
    const int32_t fileCloses = closes("file");

    // A local recording plays in the window; the device playback that had the port closes late.
    ASSERT_TRUE(channel->OpenFile(0, QStringLiteral("/rec/2_clip.dav")));
    EXPECT_FALSE(channel->CloseStream()) << "a stream's close ended the file";
    EXPECT_TRUE(channel->IsOpen());
    // An unchanged count means the channel refused by itself, because it knows what kind of open
    // it holds.
    EXPECT_EQ(closes("stream"), streamCloses) << "the library was asked to close the file as a stream";
    EXPECT_TRUE(channel->CloseFile());
    EXPECT_FALSE(channel->IsOpen());
    EXPECT_EQ(closes("file"), fileCloses + 1);

    // The other way round: a device playback streams; a local recording's close comes late.
    ASSERT_TRUE(channel->OpenStream(2, 0));
    EXPECT_FALSE(channel->CloseFile()) << "a file's close ended the stream";
    EXPECT_TRUE(channel->IsOpen());
    EXPECT_EQ(closes("file"), fileCloses + 1) << "the library was asked to close the stream as a file";
    EXPECT_TRUE(channel->CloseStream());
    EXPECT_FALSE(channel->IsOpen());
    EXPECT_EQ(closes("stream"), streamCloses + 1);
}

// The same fixture with the real library loaded as number 2. Tests here therefore use factory 2 or
// a file name starting with "2_", and other numbers stand for an absent library.
class RealPlayLibraryTest : public DecodeChannelTest {
protected:
    void SetUp() override
    {
        // Must come before the possible skip: TearDown runs for a skipped test too and compares
        // with the baseline taken here.
        DecodeChannelTest::SetUp();
        if (!m_sdks.LoadReal(2))
            GTEST_SKIP() << "play library not built (run through ctest)";
    }
};

TEST_F(RealPlayLibraryTest, PasswordCallbackFollowsThePortToItsOwnLibrary)
{
    // Library 0 does not exist, so the pool's installation at creation reaches nothing; the
    // stream of factory 2 decodes on library 2, which must still report the missing password.
    m_pool->CreateChannels(80);
    CDecodeChannel* channel = m_pool->GetChannel(9);
    ASSERT_TRUE(channel->OpenStream(2, 1));
    EXPECT_EQ(channel->PlaySdkIndex(), 2);
    // Repeating the open of a stream succeeds, unlike opening a file over it, which is refused.
    EXPECT_TRUE(channel->OpenStream(2, 1)) << "already open";
    ASSERT_TRUE(channel->Play());
    testing_playapi::StreamSpec spec;
    // The flag marks the pictures as protected, and no password has been given to the channel, so
    // decoding has to end in the error awaited below.
    spec.headerCodec = framing::kVideoCodecH264 | framing::kVideoCodecProtectedFlag;
    const auto bytes = testing_playapi::FrameStream(spec, testing_playapi::EncodePictures(spec, 5));
    ASSERT_TRUE(channel->InputData(reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size())));
    PROCESS_MSG m{};
    // The notice may come after InputData has returned, so the test waits instead of reading the
    // queue once.
    EXPECT_TRUE(testwait::SpinUntil([&] { return m_hub.TakeFirstMessage(&m) == 0; }));
    EXPECT_EQ(m.type, NOTICE_DECODE_PASSWORD);
    EXPECT_EQ(m.Get(MsgDecodePassword::Port), 9);
    EXPECT_EQ(m.Get(MsgDecodePassword::ErrorCode), PLAYAPI_ERROR_NEED_PASSWORD);
    EXPECT_TRUE(channel->Stop());
    EXPECT_TRUE(channel->CloseStream());
    EXPECT_FALSE(channel->IsOpen());
}

TEST_F(RealPlayLibraryTest, DecodedPicturesReachTheWindowsRendererAndStopRemovesThem)
{
    m_pool->CreateChannels(80);
    CDecodeChannel* channel = m_pool->GetChannel(0);
    ASSERT_TRUE(channel->OpenStream(2, 1));
    channel->AddWindow(&m_main);
    ASSERT_TRUE(channel->Play());
    QCoreApplication::processEvents();
    CWndInfo* window = WindowOf(channel, &m_main);
    ASSERT_NE(window, nullptr);

    testing_playapi::StreamSpec spec;
    const auto bytes = testing_playapi::FrameStream(spec, testing_playapi::EncodePictures(spec, 10));
    ASSERT_TRUE(channel->InputData(reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size())));
    // The cast holds because the fixture's FakeRendererScope is active when the window makes its
    // renderer.
    auto* renderer = static_cast<FakeVideoRender*>(window->Renderer());
    ASSERT_NE(renderer, nullptr);
    // The window's own 40 ms timer draws them.
    ASSERT_TRUE(testwait::SpinUntil([&] { return !renderer->calls.empty(); }));
    EXPECT_EQ(renderer->calls[0].width, spec.width);
    EXPECT_EQ(renderer->calls[0].height, spec.height);

    EXPECT_TRUE(channel->Pause(1));
    EXPECT_TRUE(static_cast<CDecodeSoftChannel*>(channel)->IsPaused());
    // Stop does more than halt playing: it clears the pause, so a later Play does not begin
    // paused, and takes the windows off the channel. The stream stays open until CloseStream.
    EXPECT_TRUE(channel->Stop());
    EXPECT_FALSE(static_cast<CDecodeSoftChannel*>(channel)->IsPaused());
    EXPECT_FALSE(channel->HasWindow(&m_main));
    QCoreApplication::processEvents();
    EXPECT_EQ(NewPlayer::Instance()->WindowCount(), 0);
    EXPECT_TRUE(channel->CloseStream());
}

TEST_F(RealPlayLibraryTest, AnOpenRefusedOnABusyPortLeavesWhatIsOpenToItsOwnerToClose)
{
    // A local recording of the adapter of library 2, and one of an adapter without a library.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testing_playapi::StreamSpec spec;
    const auto bytes = testing_playapi::FrameStream(spec, testing_playapi::EncodePictures(spec, 10));
    // Writes the same stream under different names, so only the leading number differs. The QFile
    // closes on leaving the lambda, which flushes the data before a channel opens the path.
    auto write = [&](const char* name) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    };
    const QString clip = write("2_clip.dav");
    const QString foreign = write("5_clip.dav");
    m_pool->CreateChannels(80);
    CDecodeChannel* channel = m_pool->GetChannel(65);  // playback window 1

    // A device playback streams on the port; a file played into the window meanwhile is refused
    // (by the channel or the library) and leaves the stream as it was.
    ASSERT_TRUE(channel->OpenStream(2, 0));
    channel->AddWindow(&m_main);
    ASSERT_TRUE(channel->Play());
    // The clip belongs to the stream's own library, the other file to library 5, which is not
    // loaded. The index must stay 2 in both cases: a refused open that switched it would send the
    // stream's later close to the wrong library.
    for (const QString& path : {clip, foreign}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(channel->OpenFile(0, path));
        EXPECT_TRUE(channel->IsOpen());
        EXPECT_EQ(channel->PlaySdkIndex(), 2);
    }
    EXPECT_FALSE(channel->CloseFile()) << "a file's close ended the stream";
    EXPECT_TRUE(channel->IsOpen());

    // The playback's own stop really closes it: the port takes the file, then a stream again.
    EXPECT_TRUE(channel->Stop());
    EXPECT_TRUE(channel->CloseStream());
    EXPECT_FALSE(channel->IsOpen());
    // Opening again is the real proof of the close: IsOpen shows only the channel's view, while
    // this fails if the library still holds the port.
    ASSERT_TRUE(channel->OpenFile(0, clip)) << "the port is still held";
    EXPECT_FALSE(channel->OpenStream(2, 0)) << "a stream over the file";
    EXPECT_FALSE(channel->CloseStream());
    EXPECT_TRUE(channel->IsOpen());
    EXPECT_TRUE(channel->CloseFile());
    EXPECT_FALSE(channel->IsOpen());
    EXPECT_TRUE(channel->OpenStream(2, 0)) << "the port is still held";
    EXPECT_TRUE(channel->CloseStream());
}

// The second argument picks the library directly. Port 120 lies beyond the 80 channels, and
// CreateChannels is not even called, so sound ports depend on no channel.
TEST_F(RealPlayLibraryTest, SoundPortsOpenAndCloseWithoutAChannel)
{
    EXPECT_FALSE(m_pool->OpenAudioPort(120, 0)) << "no library 0";
    EXPECT_TRUE(m_pool->OpenAudioPort(120, 2));
    EXPECT_TRUE(m_pool->CloseAudioPort(120, 2));
    EXPECT_FALSE(m_pool->CloseAudioPort(120, 2)) << "already closed";
    EXPECT_FALSE(m_pool->InputAudio(120, 2, "abc", 3));
    // True once a library is loaded, even with no sound port open; without a library the same call
    // gives false.
    EXPECT_TRUE(StopAllPlaySound());
}

}  // namespace
