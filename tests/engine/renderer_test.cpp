// The renderer: packers on any width, the surface format the driver offers, pictures reaching a
// plain widget (grabbed offscreen) with the 2-pixel border, the green rectangle, zoom,
// display-mode recovery and hidden windows; end to end from a devsim picture through the play
// library, a decode channel and the frame delivery.
#include "TestPlaySdks.h"
#include "TestStreamEncoder.h"

#include "engine/decode/CDecodeChannelManage.h"
#include "engine/render/CMonitorManager.h"
#include "engine/render/CWndInfo.h"
#include "engine/render/DDrawRander.h"
#include "engine/render/NewPlayer.h"
#include "engine/render/PixelPackers.h"
#include "engine/render/QImageRender.h"
#include "engine/render/Yuv420ToRgb24.h"
#include "media/CTestPattern.h"
#include "media/CVideoEncoder.h"
#include "platform/ddraw/CPrimaryPresenter.h"
#include "tests/support/TestWait.h"

#include <QCoreApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

struct Yuv {
    uint8_t y, u, v;
};
constexpr Yuv kRed{81, 90, 240};
constexpr Yuv kBlue{41, 240, 110};

// The reference conversion for the colour checks: BT.601 with luma from 16 to 235. It is written
// out here so that expected colours do not come from the converters under test.
QRgb ToRgb(int y, int u, int v)
{
    const double c = 1.164 * (y - 16);
    auto clamp = [](double x) { return std::clamp(static_cast<int>(std::lround(x)), 0, 255); };
    return qRgb(clamp(c + 1.596 * (v - 128)), clamp(c - 0.813 * (v - 128) - 0.391 * (u - 128)),
                clamp(c + 2.018 * (u - 128)));
}

// Compares channel by channel, since scaling and different conversion arithmetic may shift a
// colour a little without the picture being wrong.
bool Near(QRgb a, QRgb b, int tolerance = 24)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// A picture whose left half is red and right half blue, laid out as the frame delivery keeps it.
std::vector<uint8_t> SplitFrame(int width, int height)
{
    // The planes follow each other as Y, U, V without padding. For 352 x 288 that is 101376 bytes
    // of luma and 25344 for each chroma plane. Both sizes must be even, or the chroma offsets no
    // longer fit.
    std::vector<uint8_t> f(static_cast<size_t>(width * height * 3 / 2));
    uint8_t* y = f.data();
    uint8_t* u = y + width * height;
    uint8_t* v = u + width * height / 4;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            y[r * width + c] = c < width / 2 ? kRed.y : kBlue.y;
    for (int r = 0; r < height / 2; ++r)
        for (int c = 0; c < width / 2; ++c) {
            // One chroma sample covers two columns, so the colour changes at width / 4 here where
            // the luma changes at width / 2.
            u[r * width / 2 + c] = c < width / 4 ? kRed.u : kBlue.u;
            v[r * width / 2 + c] = c < width / 4 ? kRed.v : kBlue.v;
        }
    return f;
}

// ---- Packers ---------------------------------------------------------------------------------

TEST(PixelPackers, EveryWidthIsPackedExactlyAndNothingOutsideTheRowsIsWritten)
{
    // One pixel, odd widths and the neighbours of 16 are included because packers that work in
    // blocks tend to go wrong in the leftover columns.
    for (int width : {1, 2, 3, 7, 15, 16, 17, 33, 703}) {
        for (int height : {1, 2, 3, 6}) {
            // Chroma is rounded up, so the last odd column or row still has its own sample: width
            // 3 has two chroma columns.
            const int cw = (width + 1) / 2;
            const int ch = (height + 1) / 2;
            std::vector<uint8_t> y(static_cast<size_t>(width * height)), u(static_cast<size_t>(cw * ch)),
                v(static_cast<size_t>(cw * ch));
            // Running values with a different step and start for each plane make a swapped plane
            // or a shifted column visible.
            for (size_t i = 0; i < y.size(); ++i)
                y[i] = static_cast<uint8_t>(i * 7 + 1);
            for (size_t i = 0; i < u.size(); ++i) {
                u[i] = static_cast<uint8_t>(i * 3 + 100);
                v[i] = static_cast<uint8_t>(i * 5 + 200);
            }
            const int rowBytes = cw * 4;
            // For width 3 a row takes 8 bytes and the pitch is 21, so the 13 bytes between rows
            // can show a write that went too far.
            const int pitch = rowBytes + 13;  // an odd pitch wider than the row
            struct Layout {
                const char* name;
                PixelPacker pack;
                // Byte positions within a group of four, which holds two pixels sharing one U and
                // one V. UYVY stores U, Y0, V, Y1 and YUY2 stores Y0, U, Y1, V.
                int y0, u, y1, v;
            };
            for (const Layout& l : {Layout{"UYVY", &PackUYVY, 1, 0, 3, 2}, Layout{"YUY2", &PackYUY2, 0, 1, 2, 3}}) {
                std::vector<uint8_t> out(static_cast<size_t>(pitch * height), 0xEE);
                l.pack(y.data(), u.data(), v.data(), out.data(), pitch, width, height);
                for (int r = 0; r < height; ++r) {
                    for (int x = 0; x < cw; ++x) {
                        const uint8_t* g = &out[static_cast<size_t>(r * pitch + x * 4)];
                        // With an odd width the last group has no second pixel, so the last luma
                        // value is expected twice. For width 3, group 1 would need column 3 and
                        // takes column 2 instead.
                        const int x1 = std::min(2 * x + 1, width - 1);
                        ASSERT_EQ(g[l.y0], y[static_cast<size_t>(r * width + 2 * x)]) << l.name << " w" << width << " r" << r;
                        ASSERT_EQ(g[l.y1], y[static_cast<size_t>(r * width + x1)]) << l.name << " w" << width;
                        // Two picture rows share one chroma row, hence r / 2.
                        ASSERT_EQ(g[l.u], u[static_cast<size_t>((r / 2) * cw + x)]) << l.name << " w" << width;
                        ASSERT_EQ(g[l.v], v[static_cast<size_t>((r / 2) * cw + x)]) << l.name << " w" << width;
                    }
                    for (int b = rowBytes; b < pitch; ++b)
                        ASSERT_EQ(out[static_cast<size_t>(r * pitch + b)], 0xEE) << l.name << " wrote past the row";
                }
            }

            // The luma pitch is kept even because the chroma rows use half of it: width 3 gives 14
            // for luma and 7 for chroma.
            const int yPitch = (width + 1) / 2 * 2 + 10;
            std::vector<uint8_t> planar(static_cast<size_t>(yPitch * height * 3 / 2 + yPitch * 2), 0xEE);
            CopyPlanesYV12(y.data(), u.data(), v.data(), planar.data(), yPitch, width, height);
            for (int r = 0; r < height; ++r) {
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(planar[static_cast<size_t>(r * yPitch + x)], y[static_cast<size_t>(r * width + x)]);
                ASSERT_EQ(planar[static_cast<size_t>(r * yPitch + width)], 0xEE) << "YV12 wrote past the row";
            }
            // In YV12 the V plane comes directly after the luma and U follows it, a quarter of the
            // luma size further on. That is the reverse of the order in which the planes are
            // passed in.
            const size_t planeY = static_cast<size_t>(yPitch * height);
            for (int r = 0; r < height / 2; ++r)
                for (int x = 0; x < cw; ++x) {
                    ASSERT_EQ(planar[planeY + static_cast<size_t>(r * (yPitch / 2) + x)], v[static_cast<size_t>(r * cw + x)]);
                    ASSERT_EQ(planar[planeY * 5 / 4 + static_cast<size_t>(r * (yPitch / 2) + x)], u[static_cast<size_t>(r * cw + x)]);
                }
        }
    }
    // Null planes or sizes write nothing.
    uint8_t guard = 0xEE;
    // One call has null planes with a real size, the other real planes with width 0. All pointers
    // that are given lead to the same guard byte, so any write would change it.
    PackUYVY(nullptr, nullptr, nullptr, &guard, 4, 2, 2);
    CopyPlanesYV12(&guard, &guard, &guard, &guard, 4, 0, 2);
    EXPECT_EQ(guard, 0xEE);
}

// ---- The renderer on a widget ----------------------------------------------------------------

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ddraw::CDirectDraw::SetDriverProfile({});
        // The widget fills itself with a near-white that the test pictures do not contain, so an
        // untouched border can be told from drawn video.
        m_widget.setAutoFillBackground(true);
        QPalette pal = m_widget.palette();
        pal.setColor(QPalette::Window, QColor(250, 250, 250));
        m_widget.setPalette(pal);
        m_widget.resize(204, 154);  // a drawing area of 200 x 150
        // The widget has to be visible, because the renderer does not paint for a hidden window.
        m_widget.show();
    }
    void TearDown() override { ddraw::CDirectDraw::SetDriverProfile({}); }

    // Splits a frame laid out by SplitFrame into its planes: U starts after w * h bytes and V
    // after w * h * 5 / 4. Without a source rectangle the whole picture is shown.
    int Draw(DDrawRander& r, const std::vector<uint8_t>& frame, int w, int h, const VIDEO_RECT* source = nullptr)
    {
        const uint8_t* y = frame.data();
        return r.Render(y, y + w * h, y + w * h * 5 / 4, w, h, source);
    }
    QImage Grab() { return m_widget.grab().toImage(); }

    QWidget m_widget;
};

TEST_F(RendererTest, PictureFillsTheWidgetInsideATwoPixelBorderThroughThePlanarSurface)
{
    DDrawRander renderer;
    ASSERT_EQ(renderer.Open(0, &m_widget, 352, 288, true), 0);
    EXPECT_EQ(renderer.VideoFourCC(), ddraw::kFourCCYV12) << "the planar format is the one the driver offers";
    int w = 0, h = 0;
    // The size reported is that of the drawing area, 204 - 4 by 154 - 4, not that of the video.
    renderer.GetSize(&w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 150);
    const auto frame = SplitFrame(352, 288);
    EXPECT_EQ(Draw(renderer, frame, 352, 288), 0);
    const QImage shot = Grab();
    // Widget column 40 is column 38 of the 200 wide drawing area, well inside the red half; 160
    // lies as clearly in the blue one. Staying away from the middle avoids columns where scaling
    // may blend the two.
    EXPECT_TRUE(Near(shot.pixel(40, 75), ToRgb(kRed.y, kRed.u, kRed.v))) << std::hex << shot.pixel(40, 75);
    EXPECT_TRUE(Near(shot.pixel(160, 75), ToRgb(kBlue.y, kBlue.u, kBlue.v))) << std::hex << shot.pixel(160, 75);
    // The first pixel inside the border already belongs to the picture.
    EXPECT_TRUE(Near(shot.pixel(2, 2), ToRgb(kRed.y, kRed.u, kRed.v)));
    EXPECT_EQ(shot.pixel(1, 1), qRgb(250, 250, 250)) << "the border shows the background";
    EXPECT_EQ(shot.pixel(202, 152), qRgb(250, 250, 250));

    // A resized window gets an RGB surface of its new size.
    m_widget.resize(104, 54);
    // There is no second Open; the renderer notices the new widget size while drawing this frame.
    EXPECT_EQ(Draw(renderer, frame, 352, 288), 0);
    renderer.GetSize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    const QImage small = Grab();
    // Column 80 is now in the right half of a 100 wide picture, so it is blue only if the picture
    // was scaled to the new size.
    EXPECT_TRUE(Near(small.pixel(80, 25), ToRgb(kBlue.y, kBlue.u, kBlue.v)));
}

TEST_F(RendererTest, SurfaceFormatsAreTriedInOrderAndEachShowsTheSamePicture)
{
    struct Case {
        std::vector<uint32_t> offered;
        uint32_t chosen;
    };
    // The drivers list their formats in the opposite order to the expected choice, which shows
    // that the renderer's own preference decides: UYVY, then YUY2, then YV12.
    const Case cases[] = {
        {{ddraw::kFourCCYV12, ddraw::kFourCCYUY2, ddraw::kFourCCUYVY}, ddraw::kFourCCUYVY},
        {{ddraw::kFourCCYV12, ddraw::kFourCCYUY2}, ddraw::kFourCCYUY2},
        {{ddraw::kFourCCYV12}, ddraw::kFourCCYV12},
    };
    const auto frame = SplitFrame(352, 288);
    for (const Case& c : cases) {
        ddraw::CDirectDraw::DriverProfile profile;
        profile.fourCCs = c.offered;
        // The profile has to be in place before Open, where the surface format is chosen, and each
        // case starts with a new renderer.
        ddraw::CDirectDraw::SetDriverProfile(profile);
        DDrawRander renderer;
        ASSERT_EQ(renderer.Open(0, &m_widget, 352, 288, true), 0);
        EXPECT_EQ(renderer.VideoFourCC(), c.chosen);
        ASSERT_EQ(Draw(renderer, frame, 352, 288), 0);
        const QImage shot = Grab();
        EXPECT_TRUE(Near(shot.pixel(40, 75), ToRgb(kRed.y, kRed.u, kRed.v))) << c.chosen;
        EXPECT_TRUE(Near(shot.pixel(160, 75), ToRgb(kBlue.y, kBlue.u, kBlue.v))) << c.chosen;
    }
}

TEST_F(RendererTest, OpenFailuresAreReportedAndRetriedAtTheNextFrame)
{
    ddraw::CDirectDraw::DriverProfile profile;
    // The only format offered is one the renderer does not take, so there is no surface it could
    // create.
    profile.fourCCs = {ddraw::kFourCCYVU9};
    ddraw::CDirectDraw::SetDriverProfile(profile);
    DDrawRander renderer;
    EXPECT_EQ(renderer.Open(0, &m_widget, 352, 288, true), DDrawRander::kNoSurfaces);
    const auto frame = SplitFrame(352, 288);
    // Drawing tries to make the surfaces again, but the driver has not changed, so it fails as
    // well.
    EXPECT_EQ(Draw(renderer, frame, 352, 288), -1);

    profile.fourCCs = {ddraw::kFourCCYV12};
    // The format is acceptable now, but the driver can no longer shrink vertically, which Open
    // reports with a code of its own.
    profile.caps.fxCaps &= ~ddraw::DDFXCAPS_BLTSHRINKY;
    ddraw::CDirectDraw::SetDriverProfile(profile);
    EXPECT_EQ(renderer.Open(0, &m_widget, 352, 288, true), DDrawRander::kNoBlitCaps);

    // With the full driver back, the next frame is enough for the same renderer to recover; no new
    // Open is needed.
    ddraw::CDirectDraw::SetDriverProfile({});
    EXPECT_EQ(Draw(renderer, frame, 352, 288), 0) << "the missing surfaces are made at the next frame";
    EXPECT_TRUE(Near(Grab().pixel(40, 75), ToRgb(kRed.y, kRed.u, kRed.v)));
}

TEST_F(RendererTest, GreenRectangleAndZoomAreDrawnOverThePicture)
{
    DDrawRander renderer;
    ASSERT_EQ(renderer.Open(0, &m_widget, 352, 288, true), 0);
    const auto frame = SplitFrame(352, 288);
    renderer.SetDrawRect(true, 20, 30, 120, 100);
    ASSERT_EQ(Draw(renderer, frame, 352, 288), 0);
    QImage shot = Grab();
    // Drawing-area coordinates are the widget's less the 2-pixel border.
    for (const QPoint p : {QPoint(22, 60), QPoint(122, 60), QPoint(70, 32), QPoint(70, 102)})
        EXPECT_EQ(shot.pixel(p), qRgb(0, 255, 0)) << p.x() << "," << p.y();
    // Only the outline is drawn. The wide tolerance of 60 makes sure the inside is not even close
    // to green.
    EXPECT_FALSE(Near(shot.pixel(70, 60), qRgb(0, 255, 0), 60)) << "inside stays the picture";

    // Switched off before the next frame, so the last check can show that the left edge at column
    // 22 is gone.
    renderer.SetDrawRect(false, 0, 0, 0, 0);
    // The left 88 of 352 columns are all red. Column 180 would be blue in the full picture and
    // turns red only when this part is stretched over the whole window.
    const VIDEO_RECT leftQuarter{0, 0, 88, 288};
    ASSERT_EQ(Draw(renderer, frame, 352, 288, &leftQuarter), 0);
    shot = Grab();
    EXPECT_TRUE(Near(shot.pixel(180, 75), ToRgb(kRed.y, kRed.u, kRed.v))) << "the zoomed part fills the window";
    EXPECT_NE(shot.pixel(22, 60), qRgb(0, 255, 0));
}

TEST_F(RendererTest, LostSurfacesAreRestoredAndHiddenWindowsKeepTheirSurfaces)
{
    DDrawRander renderer;
    ASSERT_EQ(renderer.Open(0, &m_widget, 352, 288, true), 0);
    const auto frame = SplitFrame(352, 288);
    ASSERT_EQ(Draw(renderer, frame, 352, 288), 0);
    // Kept to show below that recovery goes on with the same display object.
    ddraw::CDirectDraw* display = renderer.DirectDraw();
    display->LoseSurfaces();
    // The frame that finds the surfaces lost only restores them and still returns 0. It takes one
    // more frame to get the picture back, which is why Draw is called twice before the pixel is
    // checked.
    EXPECT_EQ(Draw(renderer, frame, 352, 288), 0) << "restored, nothing drawn";
    EXPECT_EQ(renderer.DirectDraw(), display) << "a lost surface needs no new display object";
    EXPECT_EQ(Draw(renderer, frame, 352, 288), 0);
    EXPECT_TRUE(Near(Grab().pixel(160, 75), ToRgb(kBlue.y, kBlue.u, kBlue.v)));

    m_widget.hide();
    // Read after hiding, so a paint caused by the hiding itself does not count. The frame drawn
    // next must leave the number unchanged.
    const int64_t paints = renderer.PrimarySurface()->Presenter()->Paints();
    EXPECT_EQ(Draw(renderer, frame, 352, 288), 0);
    EXPECT_NE(renderer.PrimarySurface(), nullptr) << "surfaces stay while the window is hidden";
    EXPECT_EQ(renderer.PrimarySurface()->Presenter()->Paints(), paints);
}

TEST_F(RendererTest, FrameDeliveryDrawsThroughTheRendererOnTheWindowsOwnTimer)
{
    NewPlayer* player = NewPlayer::Instance();
    RENDER_KEY* key = RENDER_KEY::Create(&m_widget);
    // The reference taken here is given back by RenderKeyRelease at the end, after the window has
    // been removed from the player.
    RenderKeyAddRef(key);
    player->AddWindow(key);
    player->PlayWindow(key);
    // Lets queued events run before the window is looked up.
    QCoreApplication::processEvents();
    CWndInfo* window = player->FindWindow(key);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(dynamic_cast<DDrawRander*>(window->Renderer()), nullptr) << "every window uses the DirectDraw renderer";
    const auto frame = SplitFrame(352, 288);
    // InputFrame gets only a pointer and a byte count, so the picture's width and height have to
    // be known beforehand.
    player->SetFrameSize(key, 352, 288);
    ASSERT_EQ(player->InputFrame(key, reinterpret_cast<const char*>(frame.data()), static_cast<int>(frame.size())), 0);
    // InputFrame only hands the frame over; drawing happens later on the window's timer, so the
    // test keeps waiting until the count rises.
    ASSERT_TRUE(testwait::SpinUntil([&] { return window->FramesDrawn() > 0; }));
    EXPECT_TRUE(Near(Grab().pixel(40, 75), ToRgb(kRed.y, kRed.u, kRed.v)));

    // The zoom rectangle is given in window coordinates of the drawing area.
    player->SetZoomRect(key, 100, 0, 200, 150, true);
    // The rectangle is converted from the 200 x 150 drawing area to the 352 x 288 picture: 100 *
    // 352 / 200 = 176 for the left edge, and the far corner (200, 150) becomes (352, 288).
    EXPECT_EQ(window->ZoomRect(), (std::array<int, 4>{176, 0, 352, 288}));
    // Playing stops before the window is removed, and pending events run before the count is read.
    // The player itself is released last.
    player->StopWindow(key);
    player->RemoveWindow(key);
    RenderKeyRelease(key);
    QCoreApplication::processEvents();
    EXPECT_EQ(player->WindowCount(), 0);
    NewPlayer::Release();
}

// ---- End to end from a devsim picture ------------------------------------------------------

TEST(RendererEndToEnd, DevsimPictureDecodedByThePlayLibraryReachesAPlainWidget)
{
    TestPlaySdks sdks;
    // Without the real play library there is nothing to decode with, so the test is skipped rather
    // than failed.
    if (!sdks.LoadReal(0))
        GTEST_SKIP() << "play library not built (run through ctest)";
    // In force until the test ends, so the channels below decode with the libraries loaded here.
    CPlaySdksOverride useSdks(sdks);
    ddraw::CDirectDraw::SetDriverProfile({});

    // One key frame of the simulator's test picture.
    const int width = 352, height = 288;
    const devsim::CTestPattern pattern(width, height, 25, 250, 0);
    devsim::YuvPicture picture = pattern.Render(0);
    devsim::VideoEncoderSettings settings;
    settings.width = width;
    settings.height = height;
    // Plenty for a single small picture, which keeps coding losses low enough for the colour
    // comparison at the end.
    settings.bitrateKbps = 4000;
    std::string error;
    auto encoder = devsim::CVideoEncoder::Open(settings, &error);
    if (!encoder)
        GTEST_SKIP() << "no H.264 encoder: " << error;
    std::vector<devsim::EncodedPicture> encoded;
    ASSERT_TRUE(encoder->Encode(picture.Planes(), encoded, &error)) << error;
    // An encoder may hold pictures back, so the only one is certain to be there after the flush.
    ASSERT_TRUE(encoder->Flush(encoded, &error)) << error;
    ASSERT_FALSE(encoded.empty());
    testing_playapi::StreamSpec spec;
    spec.width = width;
    spec.height = height;
    testing_playapi::EncodedPicture key;
    // The first picture of a stream can be decoded without any earlier one, so it is marked as the
    // key frame.
    key.key = true;
    key.payload = encoded[0].bytes;
    const auto bytes = testing_playapi::FramePicture(spec, key);

    QWidget widget;
    widget.resize(width + 4, height + 4);  // 1:1, so colours can be compared pixel by pixel
    widget.show();
    CDecodeChannelManage pool;
    ASSERT_TRUE(pool.CreateChannels(80));
    CDecodeChannel* channel = pool.GetChannel(0);
    ASSERT_TRUE(channel->OpenStream(0, 1));
    // The window is attached before Play, so it is there when the first picture arrives.
    channel->AddWindow(&widget);
    ASSERT_TRUE(channel->Play());
    QCoreApplication::processEvents();
    // The channel made the window's key itself, so the test gets it from the player's child object
    // and then looks the window up in the usual way.
    CWndInfo* window = NewPlayer::Instance()->FindWindow(NewPlayer::Instance()->findChild<CWndInfo*>()->Key());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(channel->InputData(reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size())));
    ASSERT_TRUE(testwait::SpinUntil([&] { return window->FramesDrawn() > 0; }));

    const QImage shot = widget.grab().toImage();
    int matching = 0, total = 0;
    // Samples the middle of each 16 x 16 block: 22 columns by 18 rows, 396 points. Block centres
    // lie away from the edges where coding errors tend to gather.
    for (int y = 8; y < height; y += 16) {
        for (int x = 8; x < width; x += 16) {
            const int cx = x / 2, cy = y / 2;
            const QRgb expected = ToRgb(picture.Y()[static_cast<size_t>(y * width + x)],
                                        picture.U()[static_cast<size_t>(cy * width / 2 + cx)],
                                        picture.V()[static_cast<size_t>(cy * width / 2 + cx)]);
            // The picture starts 2 pixels in from the widget's corner. The tolerance is wider than
            // usual because the colours have been through lossy coding.
            matching += Near(shot.pixel(x + 2, y + 2), expected, 40) ? 1 : 0;
            ++total;
        }
    }
    // At least 90 percent must match, written as a product to stay in whole numbers. Of 396
    // points, 357 are enough, so a few samples on sharp pattern edges may differ.
    EXPECT_GE(matching * 100, total * 90) << matching << " of " << total << " sample points show the pattern's colours";
    // Taken down in the opposite order of the setup: playing, then the stream, then the player
    // once the queued events have run.
    EXPECT_TRUE(channel->Stop());
    EXPECT_TRUE(channel->CloseStream());
    QCoreApplication::processEvents();
    NewPlayer::Release();
}

}  // namespace

namespace {

// ---- The unselected picture renderer and its converter ---------------------------------------

TEST(Yuv420ToRgb24, StudioRangeColoursInBlueGreenRedOrderTopDownAndBottomUp)
{
    // Input is one colour in Y, U, V; the expected bytes stand in the order they have in memory,
    // blue first.
    struct Case {
        const char* name;
        uint8_t y, u, v;
        uint8_t b, g, r;
    };
    const Case cases[] = {
        {"black", 16, 128, 128, 0, 0, 0},
        {"white", 235, 128, 128, 255, 255, 255},
        {"below black clamps", 0, 128, 128, 0, 0, 0},
        {"above white clamps", 255, 128, 128, 255, 255, 255},
        {"red", 81, 90, 240, 0, 0, 254},
    };
    for (const Case& c : cases) {
        // The smallest picture with a full chroma sample, two pixels side by side sharing one U
        // and one V. It fills exactly six output bytes.
        const uint8_t y[2] = {c.y, c.y};
        const uint8_t u[1] = {c.u};
        const uint8_t v[1] = {c.v};
        uint8_t out[6] = {};
        Yuv420ToRgb24(y, u, v, out, 2, 1);
        EXPECT_NEAR(out[0], c.b, 1) << c.name;
        EXPECT_NEAR(out[1], c.g, 1) << c.name;
        EXPECT_NEAR(out[2], c.r, 1) << c.name;
    }
    // Three rows, odd width: the first picture row is black, the others white.
    const uint8_t y[9] = {16, 16, 16, 235, 235, 235, 235, 235, 235};
    // A 3 x 3 picture needs 2 x 2 chroma samples. Since 128 means no colour in both planes, one
    // array serves as U and V.
    const uint8_t uv[4] = {128, 128, 128, 128};
    // Three rows of 9 bytes; rows are not padded to a multiple of four.
    uint8_t down[27] = {};
    uint8_t up[27] = {};
    Yuv420ToRgb24(y, uv, uv, down, 3, 3);
    // A negative height asks for the rows in reverse order while the picture still has three rows.
    Yuv420ToRgb24(y, uv, uv, up, 3, -3);
    EXPECT_EQ(down[0], 0);
    EXPECT_GE(down[26], 254);
    // Byte 26 is the last byte of the last row written, which is the black first picture row here,
    // while byte 0 comes from a white one.
    EXPECT_EQ(up[26], 0) << "bottom-up: the first row is written last";
    EXPECT_GE(up[0], 254);
}

// Stands in for a window that shows the renderer's buffer itself. Q_OBJECT makes the slot callable
// by name through a plain QWidget pointer, so its name and argument types are part of the
// contract.
class BufferWindow : public QWidget {
    Q_OBJECT
public slots:
    void slot_BufferChange(ulong buffer, int width, int height)
    {
        this->buffer = buffer;
        this->width = width;
        this->height = height;
    }

public:
    // The last values announced. The two sizes hide QWidget's functions of the same names, so
    // window.width below is the announced width, not the widget's own.
    ulong buffer = 0;
    int width = 0;
    int height = 0;
};

TEST(QImageRenderTest, TellsTheWindowItsBufferAndFillsItWithEachFrame)
{
    BufferWindow window;
    QImageRender renderer;
    ASSERT_EQ(renderer.Open(0, &window, 4, 2, true), 0);
    // Open already announces the buffer, before any frame has arrived.
    EXPECT_EQ(window.width, 4);
    EXPECT_EQ(window.buffer, static_cast<ulong>(reinterpret_cast<quintptr>(renderer.Buffer().data())));
    const auto frame = SplitFrame(8, 4);
    // For 8 x 4 the luma takes 32 bytes and each chroma plane 8, so U starts at 32 and V at 40.
    ASSERT_EQ(renderer.Render(frame.data(), frame.data() + 32, frame.data() + 40, 8, 4, nullptr), 0);
    EXPECT_EQ(window.width, 8) << "a new size gives a new buffer";
    EXPECT_EQ(window.height, 4);
    const QRgb left = ToRgb(kRed.y, kRed.u, kRed.v);
    // Byte 2 is the red part of the first pixel because blue comes first. Each row starts with
    // red, so the check does not depend on the row order.
    EXPECT_NEAR(renderer.Buffer()[2], qRed(left), 2);
    int w = 0, h = 0;
    renderer.GetSize(&w, &h);
    EXPECT_EQ(w * h, 32);
}

TEST(MonitorManager, TheDefaultMonitorNeedsNoDeviceAndGivesItsOrigin)
{
    QWidget window;
    window.resize(50, 50);
    window.show();
    CMonitorManager* monitors = CMonitorManager::Instance();
    EXPECT_EQ(monitors->Enumerate(), 0);
    EXPECT_EQ(monitors->Enumerate(), 0) << "listed once";
    std::optional<ddraw::DeviceGuid> device;
    // Starting from -1 shows that the origin is really written, since the first monitor often lies
    // at (0, 0).
    int x = -1, y = -1;
    EXPECT_EQ(monitors->FindMonitor(&window, &device, &x, &y), 0);
    // An empty device id stands for the default display, so no particular device has to be opened
    // for it.
    EXPECT_FALSE(device.has_value()) << "the first monitor is the default display";
    EXPECT_EQ(QPoint(x, y), window.screen()->geometry().topLeft());
    EXPECT_EQ(monitors->MonitorOfWindow(&window), window.screen());
    CMonitorManager::Release();
}

}  // namespace

#include "renderer_test.moc"
