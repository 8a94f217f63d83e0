// NewPlayer and CWndInfo: the ring of three frames, the timer's draws, pause and stop, frame
// sizes, draw and zoom rectangles, and the keys' reference counts. Ticks are delivered by hand
// (a timer event with the window's own timer id), so nothing here depends on real time.
#include "FakeVideoRender.h"

#include "engine/decode/RenderKey.h"
#include "engine/render/CWndInfo.h"
#include "engine/render/NewPlayer.h"

#include <QCoreApplication>
#include <QTimerEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

std::vector<char> Frame(int width, int height, uint8_t y)
{
    std::vector<char> f(static_cast<size_t>(width * height * 3 / 2), 0);
    std::fill(f.begin(), f.begin() + width * height, static_cast<char>(y));
    return f;
}

class NewPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { m_baseKeys = RENDER_KEY::LiveCount(); }

    void TearDown() override
    {
        for (RENDER_KEY* key : m_keys) {
            m_player->StopWindow(key);
            m_player->RemoveWindow(key);
            RenderKeyRelease(key);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(m_player->WindowCount(), 0);
        EXPECT_EQ(RENDER_KEY::LiveCount(), m_baseKeys) << "a key leaked";
        NewPlayer::Release();
    }

    // A registered, playing window, as a decode channel makes one.
    // Runs the slots queued to the GUI thread, and nothing else: the windows' real timers keep
    // running, and a tick of theirs delivered here would draw a frame the test did not ask for.
    static void DeliverQueued() { QCoreApplication::sendPostedEvents(); }

    RENDER_KEY* OpenWindow()
    {
        RENDER_KEY* key = RENDER_KEY::Create(&m_widget);
        RenderKeyAddRef(key);
        m_keys.push_back(key);
        m_player->AddWindow(key);
        m_player->PlayWindow(key);
        DeliverQueued();
        return key;
    }

    CWndInfo* Window(RENDER_KEY* key) { return m_player->FindWindow(key); }
    FakeVideoRender* Renderer(RENDER_KEY* key) { return static_cast<FakeVideoRender*>(Window(key)->Renderer()); }

    void Tick(RENDER_KEY* key)
    {
        CWndInfo* window = Window(key);
        QTimerEvent event(window->TimerId());
        QCoreApplication::sendEvent(window, &event);
    }

    int Push(RENDER_KEY* key, uint8_t y, int width = 352, int height = 288)
    {
        const auto f = Frame(width, height, y);
        return m_player->InputFrame(key, f.data(), static_cast<int>(f.size()));
    }

    FakeRendererScope m_fake;
    QWidget m_widget;
    NewPlayer* m_player = NewPlayer::Instance();
    std::vector<RENDER_KEY*> m_keys;
    size_t m_baseKeys = 0;
};

TEST_F(NewPlayerTest, RemovalOnTheGuiThreadDoesNotOvertakeAnAddQueuedByAModuleThread)
{
    RENDER_KEY* key = RENDER_KEY::Create(&m_widget);
    RenderKeyAddRef(key);
    std::thread module([&] {
        m_player->AddWindow(key);
        m_player->PlayWindow(key);
    });
    module.join();  // both are queued to the GUI thread, neither has run
    m_player->StopWindow(key);
    m_player->RemoveWindow(key);
    RenderKeyRelease(key);
    DeliverQueued();
    EXPECT_EQ(m_player->WindowCount(), 0) << "the late add left a window behind";
}

TEST_F(NewPlayerTest, AFrameBeforeTheWindowIsRegisteredIsDropped)
{
    RENDER_KEY* key = RENDER_KEY::Create(&m_widget);
    RenderKeyAddRef(key);
    // Queued from a module thread: nothing is registered until the GUI thread runs the slot.
    std::thread([&] { m_player->AddWindow(key); }).join();
    EXPECT_EQ(Push(key, 1), 1);
    EXPECT_EQ(m_player->StopWindow(key), -1);
    DeliverQueued();
    ASSERT_NE(Window(key), nullptr);
    EXPECT_EQ(Window(key)->State(), CWndInfo::Stopped);
    m_keys.push_back(key);
}

TEST_F(NewPlayerTest, RingKeepsThreeFramesAndDrawsTheOldestAtEachTick)
{
    RENDER_KEY* key = OpenWindow();
    CWndInfo* window = Window(key);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->State(), CWndInfo::Playing);
    EXPECT_NE(window->TimerId(), 0);
    EXPECT_EQ(Renderer(key)->opens, 1);
    EXPECT_EQ(Renderer(key)->m_window, &m_widget);

    EXPECT_EQ(Push(key, 1), 0);
    EXPECT_EQ(Push(key, 2), 0);
    EXPECT_EQ(Push(key, 3), 0);
    EXPECT_EQ(Push(key, 4), 1) << "a full ring drops the newest frame";
    EXPECT_EQ(window->Queued(), 3);
    std::vector<char> shortFrame(100);
    EXPECT_EQ(m_player->InputFrame(key, shortFrame.data(), 100), 1);
    EXPECT_EQ(m_player->InputFrame(key, nullptr, 152064), 1);

    for (int i = 0; i < 4; ++i)
        Tick(key);
    const auto& calls = Renderer(key)->calls;
    ASSERT_EQ(calls.size(), 3U) << "an empty ring draws nothing";
    EXPECT_EQ(calls[0].firstY, 1);
    EXPECT_EQ(calls[1].firstY, 2);
    EXPECT_EQ(calls[2].firstY, 3);
    EXPECT_EQ(calls[0].width, 352);
    EXPECT_FALSE(calls[0].source.has_value());

    // After the ring ran empty the next frame is drawn at the next tick.
    EXPECT_EQ(Push(key, 9), 0);
    Tick(key);
    ASSERT_EQ(calls.size(), 4U);
    EXPECT_EQ(calls[3].firstY, 9);
}

TEST_F(NewPlayerTest, FramesTwiceAsFastAsTheTimerLoseAboutEverySecondOne)
{
    RENDER_KEY* key = OpenWindow();
    int accepted = 0;
    const int arrivals = 100;  // every 20 ms against a 40 ms tick
    for (int i = 0; i < arrivals; ++i) {
        accepted += Push(key, static_cast<uint8_t>(i)) == 0 ? 1 : 0;
        if (i % 2 == 1)
            Tick(key);
    }
    EXPECT_GE(accepted, arrivals / 2);
    EXPECT_LE(accepted, arrivals / 2 + 3);
    EXPECT_EQ(Window(key)->FramesDropped(), arrivals - accepted);
}

TEST_F(NewPlayerTest, PauseRedrawsTheLastFrameStopDrawsNothingAndPausingTwicePlaysAgain)
{
    RENDER_KEY* key = OpenWindow();
    Push(key, 7);
    Tick(key);
    m_player->PauseWindow(key);
    DeliverQueued();
    EXPECT_EQ(Window(key)->State(), CWndInfo::Paused);
    Push(key, 8);
    Tick(key);
    Tick(key);
    const auto& calls = Renderer(key)->calls;
    ASSERT_EQ(calls.size(), 3U);
    EXPECT_EQ(calls[1].firstY, 7) << "a paused window keeps its picture";
    EXPECT_EQ(calls[2].firstY, 7);
    // Pictures still coming after the pause fill the ring up to the paused picture, not over it.
    for (uint8_t n = 10; n < 40; ++n)
        Push(key, n);
    Tick(key);
    ASSERT_EQ(calls.size(), 4U);
    EXPECT_EQ(calls[3].firstY, 7) << "the paused picture was written over";

    m_player->PauseWindow(key);
    DeliverQueued();
    EXPECT_EQ(Window(key)->State(), CWndInfo::Playing);
    Tick(key);
    ASSERT_EQ(calls.size(), 5U);
    EXPECT_EQ(calls[4].firstY, 8);

    EXPECT_EQ(m_player->StopWindow(key), 0);
    DeliverQueued();
    EXPECT_EQ(Window(key)->State(), CWndInfo::Stopped);
    EXPECT_EQ(Window(key)->TimerId(), 0);
    Push(key, 9);
    QTimerEvent event(0);
    QCoreApplication::sendEvent(Window(key), &event);
    EXPECT_EQ(calls.size(), 5U);
    // Rectangles on a stopped window do nothing.
    m_player->SetDrawRect(key, 1, 2, 30, 40);
    EXPECT_FALSE(Renderer(key)->DrawRectEnabled());
    m_player->SetZoomRect(key, 0, 0, 200, 150, true);
    EXPECT_EQ(Window(key)->ZoomRect(), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST_F(NewPlayerTest, PicturesQueuedBeforeThePauseNeverReplaceThePausedPicture)
{
    RENDER_KEY* key = OpenWindow();
    Push(key, 7);
    Tick(key);
    // A full ring before the pause: its third picture takes the slot of the one on screen.
    for (uint8_t n = 8; n <= 10; ++n)
        Push(key, n);
    m_player->PauseWindow(key);
    DeliverQueued();
    Tick(key);
    Tick(key);
    const auto& calls = Renderer(key)->calls;
    for (const auto& call : calls)
        EXPECT_EQ(call.firstY, 7) << "the paused window showed a picture it had not drawn yet";
    // Played again, it goes on with the queued pictures in their order.
    m_player->PauseWindow(key);
    DeliverQueued();
    Tick(key);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().firstY, 8);
}

TEST_F(NewPlayerTest, FrameSizeFollowsTheStreamOnlyWhilePlaying)
{
    RENDER_KEY* key = OpenWindow();
    m_player->SetFrameSize(key, 704, 576);
    EXPECT_EQ(Window(key)->Width(), 704);
    EXPECT_EQ(Push(key, 5, 704, 576), 0);
    EXPECT_EQ(Push(key, 5), 1) << "old size refused";

    m_player->PauseWindow(key);
    DeliverQueued();
    m_player->SetFrameSize(key, 352, 288);
    EXPECT_EQ(Window(key)->Width(), 704) << "a paused window keeps its size";
    EXPECT_EQ(Push(key, 6), 1);

    m_player->PauseWindow(key);
    DeliverQueued();
    m_player->SetFrameSize(key, 352, 288);
    EXPECT_EQ(Window(key)->Queued(), 0) << "a new size empties the ring";
    EXPECT_EQ(Push(key, 6), 0);
}

TEST_F(NewPlayerTest, DrawRectangleSwitchesOffWhenEmpty)
{
    RENDER_KEY* key = OpenWindow();
    m_player->SetDrawRect(key, 10, 20, 110, 220);
    EXPECT_TRUE(Renderer(key)->DrawRectEnabled());
    EXPECT_EQ(Renderer(key)->DrawRect().right, 110);
    m_player->SetDrawRect(key, 10, 10, 10, 10);
    EXPECT_FALSE(Renderer(key)->DrawRectEnabled());
}

TEST_F(NewPlayerTest, ZoomRectangleIsScaledToThePictureAndClamped)
{
    FakeVideoRender::areaWidth = 400;
    FakeVideoRender::areaHeight = 300;
    RENDER_KEY* key = OpenWindow();  // 352 x 288 picture
    struct Case {
        const char* name;
        std::array<int, 4> window;
        std::array<int, 4> expected;
    };
    const std::array<int, 4> none{0, 0, 0, 0};
    const Case cases[] = {
        {"half of the window", {0, 0, 200, 150}, {0, 0, 176, 144}},
        {"inner part", {100, 75, 300, 225}, {88, 72, 264, 216}},
        {"beyond the window is clamped", {200, 150, 800, 600}, {176, 144, 352, 288}},
        {"negative left is clamped", {-50, -20, 200, 150}, {0, 0, 176, 144}},
    };
    for (const Case& c : cases) {
        m_player->SetZoomRect(key, c.window[0], c.window[1], c.window[2], c.window[3], true);
        EXPECT_EQ(Window(key)->ZoomRect(), c.expected) << c.name;
        m_player->SetZoomRect(key, 0, 0, 0, 0, false);
        EXPECT_EQ(Window(key)->ZoomRect(), none) << c.name;
    }
    // Refused: the previous zoom stays.
    m_player->SetZoomRect(key, 0, 0, 200, 150, true);
    const Case refused[] = {
        {"negative right edge becomes 0", {10, 10, -5, 150}, {}},
        {"inverted", {300, 200, 100, 100}, {}},
        {"empty", {100, 100, 100, 200}, {}},
    };
    for (const Case& c : refused) {
        m_player->SetZoomRect(key, c.window[0], c.window[1], c.window[2], c.window[3], true);
        EXPECT_EQ(Window(key)->ZoomRect(), (std::array<int, 4>{0, 0, 176, 144})) << c.name;
    }
    Push(key, 3);
    Tick(key);
    ASSERT_EQ(Renderer(key)->calls.size(), 1U);
    ASSERT_TRUE(Renderer(key)->calls[0].source.has_value());
    EXPECT_EQ(Renderer(key)->calls[0].source->right, 176);
}

TEST_F(NewPlayerTest, BacklogIsWorkedOffAtTwiceTheRateWithoutDroppingAPicture)
{
    RENDER_KEY* key = OpenWindow();
    EXPECT_EQ(Window(key)->TickInterval(), 40);
    // A burst leaves three pictures queued: every one is drawn, in order, at half the interval.
    ASSERT_EQ(Push(key, 1), 0);
    ASSERT_EQ(Push(key, 2), 0);
    ASSERT_EQ(Push(key, 3), 0);
    Tick(key);
    EXPECT_EQ(Window(key)->TickInterval(), 20) << "two pictures still wait";
    Tick(key);
    EXPECT_EQ(Window(key)->TickInterval(), 20) << "one still waits";
    ASSERT_EQ(Push(key, 4), 0);
    Tick(key);
    EXPECT_EQ(Window(key)->TickInterval(), 20);
    Tick(key);
    EXPECT_EQ(Window(key)->TickInterval(), 40) << "caught up: back to the frame rate";
    const auto& calls = Renderer(key)->calls;
    ASSERT_EQ(calls.size(), 4U);
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(static_cast<size_t>(calls[i].firstY), i + 1);
    EXPECT_EQ(Window(key)->FramesDropped(), 0);
    // In step with the stream, one picture per tick, the interval stays.
    for (uint8_t y = 5; y < 9; ++y) {
        ASSERT_EQ(Push(key, y), 0);
        Tick(key);
        EXPECT_EQ(Window(key)->TickInterval(), 40);
    }
    // A new frame rate starts at its own interval.
    ASSERT_TRUE(Window(key)->FrameRateUp());
    Tick(key);
    EXPECT_EQ(Window(key)->TickInterval(), 1000 / 50);
}

TEST_F(NewPlayerTest, RingKeepsPicturesScaledToTheDrawingAreaUnlessZoomedOrLarger)
{
    struct Restore {
        ~Restore()
        {
            FakeVideoRender::wantsScaled = false;
            FakeVideoRender::areaWidth = 400;
            FakeVideoRender::areaHeight = 300;
            CWndInfo::SetPictureTagger(nullptr);
        }
    } restore;
    FakeVideoRender::wantsScaled = true;
    FakeVideoRender::areaWidth = 175;  // odd, as a cell of a 36-window grid may be
    FakeVideoRender::areaHeight = 143;
    // The tagger sees the full picture before it is scaled, and its number travels with it.
    CWndInfo::SetPictureTagger([](const uint8_t* y, int, int, int) { return static_cast<int>(y[0]); });
    RENDER_KEY* key = OpenWindow();
    m_player->SetFrameSize(key, 704, 576);
    // Dark left half, bright right half, grey chroma; lent with padded rows.
    constexpr int kStride = 768;
    std::vector<uint8_t> y(static_cast<size_t>(kStride) * 576, 0), c(static_cast<size_t>(kStride / 2) * 288, 128);
    for (int row = 0; row < 576; ++row)
        for (int x = 0; x < 704; ++x)
            y[static_cast<size_t>(row) * kStride + x] = x < 352 ? 40 : 200;
    auto lend = [&](int width = 704, int height = 576) {
        return m_player->InputPlanes(key, y.data(), c.data(), c.data(), kStride, kStride / 2, width, height);
    };
    ASSERT_EQ(lend(), 0);
    Tick(key);
    ASSERT_EQ(Renderer(key)->calls.size(), 1U);
    FakeRenderCall call = Renderer(key)->calls.back();
    EXPECT_EQ(call.width, 176) << "even sizes, one spare column";
    EXPECT_EQ(call.height, 144);
    ASSERT_TRUE(call.source.has_value()) << "the spare column and row are cut off";
    EXPECT_EQ(call.source->right, 175);
    EXPECT_EQ(call.source->bottom, 143);
    EXPECT_NEAR(call.firstY, 40, 2);
    EXPECT_NEAR(call.lastY, 200, 2);
    EXPECT_EQ(call.tag, 40);
    EXPECT_EQ(Window(key)->FramesScaled(), 1);

    // A packed frame takes the same road.
    std::vector<char> packed(static_cast<size_t>(704 * 576 * 3 / 2), static_cast<char>(128));
    std::fill(packed.begin(), packed.begin() + 704 * 576, static_cast<char>(90));
    ASSERT_EQ(m_player->InputFrame(key, packed.data(), static_cast<int>(packed.size())), 0);
    Tick(key);
    EXPECT_EQ(Renderer(key)->calls.back().width, 176);
    EXPECT_EQ(Renderer(key)->calls.back().firstY, 90);
    EXPECT_EQ(Renderer(key)->calls.back().tag, 90);
    EXPECT_EQ(Window(key)->FramesScaled(), 2);

    // Zoomed: the whole picture, cut when drawn.
    m_player->SetZoomRect(key, 0, 0, 87, 71, true);
    ASSERT_EQ(lend(), 0);
    Tick(key);
    call = Renderer(key)->calls.back();
    EXPECT_EQ(call.width, 704);
    EXPECT_EQ(call.height, 576);
    ASSERT_TRUE(call.source.has_value());
    EXPECT_EQ(call.source->right, 87 * 704 / 175);
    EXPECT_EQ(call.firstY, 40);
    EXPECT_EQ(call.lastY, 200);
    EXPECT_EQ(Window(key)->FramesScaled(), 2);
    m_player->SetZoomRect(key, 0, 0, 0, 0, false);

    // An area as large as the picture or larger: the whole picture, scaled up by the renderer.
    FakeVideoRender::areaWidth = 800;
    FakeVideoRender::areaHeight = 600;
    ASSERT_EQ(lend(), 0);
    Tick(key);
    call = Renderer(key)->calls.back();
    EXPECT_EQ(call.width, 704);
    EXPECT_FALSE(call.source.has_value());
    EXPECT_EQ(Window(key)->FramesScaled(), 2);

    // A lent picture of another size or with rows shorter than the picture is refused.
    const int64_t dropped = Window(key)->FramesDropped();
    EXPECT_EQ(lend(352, 288), 1);
    EXPECT_EQ(m_player->InputPlanes(key, y.data(), c.data(), c.data(), 700, 350, 704, 576), 1);
    EXPECT_EQ(m_player->InputPlanes(key, nullptr, c.data(), c.data(), kStride, kStride / 2, 704, 576), 1);
    EXPECT_EQ(Window(key)->FramesDropped(), dropped + 3);
}

TEST_F(NewPlayerTest, RingDepthAndFrameRateSteps)
{
    RENDER_KEY* key = OpenWindow();
    EXPECT_EQ(m_player->SetRingDepth(key, -1), -1);
    EXPECT_EQ(m_player->SetRingDepth(key, 1), 0);
    EXPECT_EQ(Window(key)->Depth(), 2);
    EXPECT_EQ(m_player->SetRingDepth(key, 5), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Push(key, 1), 0);
    EXPECT_EQ(Push(key, 1), 1);

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(m_player->StepFrameRateUp(key));
    EXPECT_FALSE(m_player->StepFrameRateUp(key));
    EXPECT_EQ(Window(key)->RequestedFrameRate(), 200);
    EXPECT_EQ(Window(key)->CurrentFrameRate(), 25) << "takes effect at the next tick";
    Tick(key);
    EXPECT_EQ(Window(key)->CurrentFrameRate(), 200);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(m_player->StepFrameRateDown(key));
    EXPECT_FALSE(m_player->StepFrameRateDown(key));
    EXPECT_EQ(Window(key)->RequestedFrameRate(), 1);
    // Playing again resets the rate to 25.
    m_player->PlayWindow(key);
    DeliverQueued();
    EXPECT_EQ(Window(key)->RequestedFrameRate(), 25);

    RENDER_KEY* stranger = RENDER_KEY::Create(&m_widget);
    RenderKeyAddRef(stranger);
    EXPECT_FALSE(m_player->StepFrameRateUp(stranger));
    EXPECT_EQ(m_player->SetRingDepth(stranger, 3), -1);
    RenderKeyRelease(stranger);
}

TEST_F(NewPlayerTest, KeysAreFreedOnceEveryHolderLetGoAcrossThreads)
{
    // Module threads add, play, pause and remove while the GUI thread runs the slots; at the end
    // every key is gone (the fixture checks the live count).
    std::vector<RENDER_KEY*> keys;
    for (int i = 0; i < 8; ++i) {
        RENDER_KEY* key = RENDER_KEY::Create(&m_widget);
        RenderKeyAddRef(key);
        keys.push_back(key);
    }
    std::thread module([&] {
        for (RENDER_KEY* key : keys) {
            m_player->AddWindow(key);
            m_player->PlayWindow(key);
            m_player->PauseWindow(key);
        }
    });
    module.join();
    DeliverQueued();
    EXPECT_EQ(m_player->WindowCount(), 8);
    std::thread remover([&] {
        for (RENDER_KEY* key : keys) {
            m_player->StopWindow(key);
            m_player->RemoveWindow(key);
            RenderKeyRelease(key);
        }
    });
    remover.join();
    EXPECT_GT(RENDER_KEY::LiveCount(), m_baseKeys) << "queued removals still hold their keys";
    DeliverQueued();
    EXPECT_EQ(m_player->WindowCount(), 0);
}

}  // namespace
