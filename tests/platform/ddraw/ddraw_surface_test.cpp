// Display surfaces: the states a renderer relies on (locks, device contexts, lost surfaces and
// restoring them, clippers) and the blits' results.
#include "platform/ddraw/CDirectDraw.h"
#include "platform/ddraw/CDirectDrawClipper.h"
#include "platform/ddraw/CDirectDrawSurface.h"
#include "platform/ddraw/CPrimaryPresenter.h"

#include <QImage>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace ddraw;

class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CDirectDraw::SetDriverProfile({});
        ASSERT_EQ(CDirectDraw::Create(nullptr, &m_dd), DD_OK);
    }
    std::unique_ptr<CDirectDrawSurface> Make(uint32_t fourCC, int w, int h)
    {
        DDSURFACEDESC d;
        d.width = w;
        d.height = h;
        d.fourCC = fourCC;
        std::unique_ptr<CDirectDrawSurface> s;
        EXPECT_EQ(m_dd->CreateSurface(d, &s), DD_OK);
        return s;
    }
    std::unique_ptr<CDirectDraw> m_dd;
};

TEST_F(SurfaceTest, CreationChecksSizesAndTheFormatsTheDriverOffers)
{
    std::unique_ptr<CDirectDrawSurface> s;
    DDSURFACEDESC d;
    d.width = 16;
    d.height = 16;
    d.fourCC = kFourCCUYVY;
    EXPECT_EQ(m_dd->CreateSurface(d, &s), DDERR_INVALIDPIXELFORMAT) << "the default driver offers YV12 only";
    d.fourCC = kFourCCYV12;
    EXPECT_EQ(m_dd->CreateSurface(d, &s), DD_OK);
    EXPECT_GE(s->Pitch(), 16);
    for (auto [w, h] : {std::pair{0, 4}, std::pair{4, -1}, std::pair{20000, 4}}) {
        d.width = w;
        d.height = h;
        EXPECT_EQ(m_dd->CreateSurface(d, &s), DDERR_INVALIDPARAMS) << w << "x" << h;
    }
    DDSURFACEDESC primary;
    primary.primary = true;
    ASSERT_EQ(m_dd->CreateSurface(primary, &s), DD_OK);
    EXPECT_TRUE(s->IsPrimary());
    EXPECT_GT(s->Width(), 0);
    EXPECT_NE(s->Presenter(), nullptr);
    EXPECT_FALSE(CDirectDraw::EnumerateMonitors().empty());
    DeviceGuid unknown{};
    unknown[0] = 0x5A;
    std::unique_ptr<CDirectDraw> other;
    EXPECT_EQ(CDirectDraw::Create(&unknown, &other), DDERR_INVALIDPARAMS);
    EXPECT_EQ(CDirectDraw::Create(&CDirectDraw::EnumerateMonitors().front().guid, &other), DD_OK);
}

TEST_F(SurfaceTest, LocksContextsAndLostSurfaces)
{
    auto rgb = Make(kFormatXRGB32, 8, 8);
    auto yuv = Make(kFourCCYV12, 8, 8);
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    ASSERT_EQ(rgb->Lock(&bits, &pitch), DD_OK);
    EXPECT_GE(pitch, 32);
    EXPECT_EQ(rgb->Lock(&bits, &pitch), DDERR_SURFACEBUSY);
    EXPECT_EQ(rgb->Blt(nullptr, yuv.get(), nullptr), DDERR_SURFACEBUSY);
    QImage* dc = nullptr;
    EXPECT_EQ(rgb->GetDC(&dc), DDERR_SURFACEBUSY);
    EXPECT_EQ(rgb->Unlock(), DD_OK);
    EXPECT_EQ(rgb->Unlock(), DDERR_NOTLOCKED);
    EXPECT_EQ(yuv->GetDC(&dc), DDERR_INVALIDPARAMS) << "only RGB surfaces have a device context";
    ASSERT_EQ(rgb->GetDC(&dc), DD_OK);
    EXPECT_EQ(dc->width(), 8);
    EXPECT_EQ(rgb->ReleaseDC(dc), DD_OK);

    m_dd->LoseSurfaces();
    EXPECT_EQ(rgb->Lock(&bits, &pitch), DDERR_SURFACELOST);
    EXPECT_EQ(rgb->Blt(nullptr, yuv.get(), nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(rgb->Restore(), DD_OK);
    EXPECT_EQ(yuv->Restore(), DD_OK);
    EXPECT_EQ(rgb->Blt(nullptr, yuv.get(), nullptr), DD_OK);
}

// swscale changes the flags of a context it makes for an odd RGB width, so a cache keyed on the
// context's own fields would build a new one for every picture.
TEST_F(SurfaceTest, BlitsKeepTheirScalersWhileSizesStay)
{
    auto yuv = Make(kFourCCYV12, 32, 32);
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    ASSERT_EQ(yuv->Lock(&bits, &pitch), DD_OK);
    std::memset(bits, 0, static_cast<size_t>(pitch) * 32 * 3 / 2 + static_cast<size_t>(pitch) * 2);
    std::memset(bits, 180, static_cast<size_t>(pitch) * 32);
    std::memset(bits + pitch * 32, 128, static_cast<size_t>(pitch) * 16);
    yuv->Unlock();
    struct Case {
        int width;
        int height;
        int64_t contexts;  // scaled: a YUV scaler and a converter; same size: one converter
    };
    for (const Case& c : {Case{17, 9, 2}, Case{18, 9, 2}, Case{21, 13, 2}, Case{32, 32, 1}}) {
        auto rgb = Make(kFormatXRGB32, c.width, c.height);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(rgb->Blt(nullptr, yuv.get(), nullptr), DD_OK);
        EXPECT_EQ(rgb->ScalerBuilds(), c.contexts) << c.width << "x" << c.height;
        QImage* dc = nullptr;
        ASSERT_EQ(rgb->GetDC(&dc), DD_OK);
        const QRgb last = dc->pixel(c.width - 1, c.height - 1);
        EXPECT_NEAR(qRed(last), 191, 6) << c.width << "x" << c.height << " the kept context still converts";
        EXPECT_EQ(qRed(last), qBlue(last));
        rgb->ReleaseDC(dc);
        // Another part of the picture is another scale: the contexts follow it.
        const DDRECT half{0, 0, 16, 16};
        ASSERT_EQ(rgb->Blt(nullptr, yuv.get(), &half), DD_OK);
        EXPECT_GT(rgb->ScalerBuilds(), c.contexts);
    }

    // An odd-width target short of the surface's right edge: the pixel next to it is the
    // surface's own, whatever the conversion does at odd widths.
    auto rgb = Make(kFormatXRGB32, 24, 9);
    const DDRECT left{0, 0, 17, 9};
    ASSERT_EQ(rgb->Blt(&left, yuv.get(), nullptr), DD_OK);
    QImage* dc = nullptr;
    ASSERT_EQ(rgb->GetDC(&dc), DD_OK);
    EXPECT_NEAR(qRed(dc->pixel(16, 4)), 191, 6);
    EXPECT_EQ(dc->pixel(17, 4), qRgb(0, 0, 0));
    rgb->ReleaseDC(dc);
}

TEST_F(SurfaceTest, BlitsConvertScaleAndCropIntoTheTargetRectangle)
{
    // A 16 x 16 YV12 picture, grey on the left half and white on the right.
    auto yuv = Make(kFourCCYV12, 16, 16);
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    ASSERT_EQ(yuv->Lock(&bits, &pitch), DD_OK);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            bits[r * pitch + c] = c < 8 ? 126 : 235;
    std::memset(bits + pitch * 16, 128, static_cast<size_t>(pitch * 8));
    yuv->Unlock();

    auto rgb = Make(kFormatXRGB32, 40, 20);
    const DDRECT right{20, 0, 40, 20};
    const DDRECT whitePart{8, 0, 16, 16};
    ASSERT_EQ(rgb->Blt(&right, yuv.get(), &whitePart), DD_OK);
    QImage* dc = nullptr;
    ASSERT_EQ(rgb->GetDC(&dc), DD_OK);
    EXPECT_EQ(dc->pixel(5, 10), qRgb(0, 0, 0)) << "outside the target rectangle nothing is written";
    EXPECT_GE(qRed(dc->pixel(30, 10)), 250) << "the white part fills the target";
    rgb->ReleaseDC(dc);

    // The primary shows blits only inside its clipper's window.
    DDSURFACEDESC pd;
    pd.primary = true;
    std::unique_ptr<CDirectDrawSurface> primary;
    ASSERT_EQ(m_dd->CreateSurface(pd, &primary), DD_OK);
    EXPECT_EQ(primary->Blt(nullptr, rgb.get(), nullptr), DDERR_NOCLIPPER);
    EXPECT_EQ(primary->Blt(nullptr, yuv.get(), nullptr), DDERR_INVALIDPIXELFORMAT);
    QWidget window;
    window.resize(60, 40);
    window.show();
    std::shared_ptr<CDirectDrawClipper> clipper;
    ASSERT_EQ(m_dd->CreateClipper(&clipper), DD_OK);
    clipper->SetHWnd(&window);
    primary->SetClipper(clipper);
    const QPoint at = window.mapToGlobal(QPoint(10, 10)) - m_dd->Origin();
    const DDRECT target{at.x(), at.y(), at.x() + 40, at.y() + 20};
    ASSERT_EQ(primary->Blt(&target, rgb.get(), nullptr), DD_OK);
    const QImage shot = window.grab().toImage();
    EXPECT_GE(qRed(shot.pixel(45, 20)), 250);
    EXPECT_EQ(primary->Presenter()->Paints(), 1);
}

// A widget that fills its own background has it filled by the presenter around the picture only
// (not under it), so every paint still shows background outside the picture; once the picture
// goes, Qt fills it again. A widget whose background is its parent's stays with Qt.
TEST(PresenterTest, TakesOverAnOpaqueBackgroundOnlyWhileAPictureIsShown)
{
    QWidget parent;
    QPalette parentPalette = parent.palette();
    parentPalette.setColor(QPalette::Window, QColor(0, 0, 200));
    parent.setPalette(parentPalette);
    parent.resize(100, 60);
    auto* filled = new QWidget(&parent);  // owned by the parent
    filled->setGeometry(0, 0, 50, 30);
    filled->setAutoFillBackground(true);
    QPalette pal = filled->palette();
    pal.setColor(QPalette::Window, QColor(240, 240, 240));
    filled->setPalette(pal);
    auto* plain = new QWidget(&parent);  // owned by the parent
    plain->setGeometry(50, 30, 50, 30);
    parent.show();

    auto red = std::make_shared<std::vector<uint8_t>>(20 * 10 * 4);
    for (size_t i = 0; i < red->size(); i += 4) {
        (*red)[i] = 0;
        (*red)[i + 1] = 0;
        (*red)[i + 2] = 255;
        (*red)[i + 3] = 255;
    }
    CPrimaryPresenter onFilled;
    onFilled.Show(filled, red, 20, 10, 80, QRect(0, 0, 20, 10), QRect(5, 5, 30, 15));
    EXPECT_TRUE(filled->testAttribute(Qt::WA_OpaquePaintEvent));
    QImage shot = filled->grab().toImage();
    EXPECT_EQ(shot.pixel(10, 10), qRgb(255, 0, 0)) << "the picture, stretched";
    for (QPoint p : {QPoint(0, 0), QPoint(4, 4), QPoint(35, 10), QPoint(20, 20), QPoint(49, 29)})
        EXPECT_EQ(shot.pixel(p), qRgb(240, 240, 240)) << p.x() << "," << p.y() << " is background";
    EXPECT_GE(onFilled.Paints(), 1);

    CPrimaryPresenter onPlain;
    onPlain.Show(plain, red, 20, 10, 80, QRect(0, 0, 20, 10), QRect(0, 0, 20, 10));
    EXPECT_FALSE(plain->testAttribute(Qt::WA_OpaquePaintEvent));

    onFilled.Clear();
    EXPECT_FALSE(filled->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(filled->grab().toImage().pixel(10, 10), qRgb(240, 240, 240)) << "no picture, background again";

    // A presenter that goes away gives the background back too.
    {
        CPrimaryPresenter again;
        again.Show(filled, red, 20, 10, 80, QRect(0, 0, 20, 10), QRect(5, 5, 30, 15));
        EXPECT_TRUE(filled->testAttribute(Qt::WA_OpaquePaintEvent));
    }
    EXPECT_FALSE(filled->testAttribute(Qt::WA_OpaquePaintEvent));
}

}  // namespace
