// The busy picture and the picture number burnt into it: what the live benchmark and the latency
// probe rely on (a number that reads back after lossy coding, a picture that is the same for the
// same frame and really changes from frame to frame).
#include "VideoDecodeHelper.h"

#include "media/CBusyPattern.h"
#include "media/CFrameCode.h"
#include "media/CTestPattern.h"
#include "media/CVideoEncoder.h"
#include "media/CVideoLoopCache.h"
#include "media/YuvPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

using namespace devsim;

namespace {

// A picture whose rows are longer than its width, with the padding filled with a marker, so a
// writer that ignores the stride or runs past a row shows up.
struct PaddedPicture {
    static constexpr int kPad = 24;
    static constexpr uint8_t kMarker = 0xA5;
    PaddedPicture(int width, int height)
        : y(static_cast<size_t>(width + kPad) * height, kMarker)
        , u(static_cast<size_t>(width / 2 + kPad) * (height / 2), kMarker)
        , v(static_cast<size_t>(width / 2 + kPad) * (height / 2), kMarker)
    {
        planes = {y.data(), u.data(), v.data(), width + kPad, width / 2 + kPad, width / 2 + kPad, width, height};
    }
    bool PaddingUntouched() const
    {
        auto check = [](const std::vector<uint8_t>& plane, int stride, int rowBytes) {
            for (size_t row = 0; row * stride < plane.size(); ++row)
                for (int x = rowBytes; x < stride; ++x)
                    if (plane[row * stride + x] != kMarker)
                        return false;
            return true;
        };
        return check(y, planes.strideY, planes.width) && check(u, planes.strideU, planes.width / 2) &&
               check(v, planes.strideV, planes.width / 2);
    }
    std::vector<uint8_t> y, u, v;
    YuvPlanes planes;
};

// Luma rows of a padded picture without their padding.
std::vector<uint8_t> Luma(const PaddedPicture& p)
{
    std::vector<uint8_t> out;
    for (int row = 0; row < p.planes.height; ++row)
        out.insert(out.end(), p.y.begin() + static_cast<ptrdiff_t>(row) * p.planes.strideY,
                   p.y.begin() + static_cast<ptrdiff_t>(row) * p.planes.strideY + p.planes.width);
    return out;
}

} // namespace

TEST(FrameCodeTest, ReadsBackEveryNumberAtAnySizeAndStrideAndNothingElse)
{
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{160, 48}, Size{352, 288}, Size{704, 576}, Size{1920, 1080}}) {
        for (const int number : {0, 1, 2, 85, 127, 128, 170, 254, 255}) {
            PaddedPicture picture(size.width, size.height);
            // A mid-grey scene around the code: the reader must not take grey for a bit.
            for (int row = 0; row < size.height; ++row)
                std::memset(picture.y.data() + static_cast<ptrdiff_t>(row) * picture.planes.strideY, 128,
                            static_cast<size_t>(size.width));
            CFrameCode::Draw(picture.planes, number);
            EXPECT_EQ(CFrameCode::Read(picture.y.data(), picture.planes.strideY, size.width, size.height), number)
                << size.width << "x" << size.height << " number " << number;
            EXPECT_TRUE(picture.PaddingUntouched()) << size.width << "x" << size.height;
        }
    }
    // Numbers wrap at the code's range: picture 256 of a long loop reads as 0.
    PaddedPicture wrapped(352, 288);
    CFrameCode::Draw(wrapped.planes, 256 + 77);
    EXPECT_EQ(CFrameCode::Read(wrapped.y.data(), wrapped.planes.strideY, 352, 288), 77);

    // No code: a grey picture (neither black nor white), a black one (no white guard block).
    for (const uint8_t level : {uint8_t{128}, uint8_t{16}}) {
        std::vector<uint8_t> plain(352 * 288, level);
        EXPECT_EQ(CFrameCode::Read(plain.data(), 352, 352, 288), -1) << int{level};
    }
    // Too small to carry a code: neither drawn nor read, and nothing written.
    EXPECT_FALSE(CFrameCode::Fits(CFrameCode::kBlock * (CFrameCode::kBits + 2) - 2, 288));
    EXPECT_FALSE(CFrameCode::Fits(352, 3 * CFrameCode::kBlock - 2));
    EXPECT_TRUE(CFrameCode::Fits(CFrameCode::kBlock * (CFrameCode::kBits + 2), 3 * CFrameCode::kBlock));
    PaddedPicture tiny(144, 46);
    const std::vector<uint8_t> before = tiny.y;
    CFrameCode::Draw(tiny.planes, 255);
    EXPECT_EQ(tiny.y, before);
    EXPECT_EQ(CFrameCode::Read(tiny.y.data(), tiny.planes.strideY, 144, 46), -1);
    EXPECT_EQ(CFrameCode::Read(nullptr, 352, 352, 288), -1);
}

TEST(BusyPatternTest, IsAPureFunctionOfTheFrameThatRepeatsWithTheLoopAndKeepsToItsRows)
{
    constexpr int kWidth = 352, kHeight = 288, kLoop = 50;
    const CBusyPattern pattern(kWidth, kHeight, kLoop);
    const CBusyPattern twin(kWidth, kHeight, kLoop);
    PaddedPicture a(kWidth, kHeight), b(kWidth, kHeight), c(kWidth, kHeight);
    pattern.Render(7, a.planes);
    twin.Render(7 + kLoop, b.planes);   // another object, the same picture one loop later
    pattern.Render(7 - kLoop, c.planes);  // and one loop earlier
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.u, b.u);
    EXPECT_EQ(a.v, b.v);
    EXPECT_EQ(a.y, c.y);
    EXPECT_TRUE(a.PaddingUntouched());

    // Limited-range video: nothing the encoder would clip.
    for (uint8_t value : Luma(a)) {
        ASSERT_GE(value, 16);
        ASSERT_LE(value, 235);
    }

    // The last picture of the loop leads into the first as any two neighbours do; no picture
    // repeats its neighbour, and most pixels change (noise and panning, not just the shapes).
    auto changed = [&](int f, int g) {
        PaddedPicture p(kWidth, kHeight), q(kWidth, kHeight);
        pattern.Render(f, p.planes);
        pattern.Render(g, q.planes);
        const std::vector<uint8_t> lp = Luma(p), lq = Luma(q);
        size_t differ = 0;
        for (size_t i = 0; i < lp.size(); ++i)
            differ += lp[i] != lq[i];
        return static_cast<double>(differ) / static_cast<double>(lp.size());
    };
    EXPECT_GT(changed(0, 1), 0.5);
    EXPECT_GT(changed(kLoop - 1, 0), 0.5);
    EXPECT_GT(changed(24, 25), 0.5);

    // A picture of another size is refused rather than written out of bounds.
    PaddedPicture other(kWidth, kHeight - 2);
    EXPECT_THROW(pattern.Render(0, other.planes), std::invalid_argument);
    EXPECT_THROW(CBusyPattern(15, 288, 10), std::invalid_argument);
    EXPECT_THROW(CBusyPattern(352, 287, 10), std::invalid_argument);
    EXPECT_THROW(CBusyPattern(352, 288, 0), std::invalid_argument);
}

TEST(BusyPatternTest, HasFarMoreDetailThanTheBarsAndItsNumbersSurviveCodingAtCameraRates)
{
    // Fine detail is what makes a picture costly to decode: its luma changes from pixel to pixel
    // many times more than the bars' do.
    auto detail = [](const std::vector<uint8_t>& luma, int width) {
        double sum = 0;
        for (size_t i = 0; i + 1 < luma.size(); ++i)
            if ((i + 1) % static_cast<size_t>(width) != 0)
                sum += std::abs(int{luma[i + 1]} - int{luma[i]});
        return sum / static_cast<double>(luma.size());
    };
    const CBusyPattern busy(704, 576, 50);
    const CTestPattern bars(704, 576, 25, 50, 0);
    PaddedPicture busyPicture(704, 576);
    busy.Render(10, busyPicture.planes);
    const YuvPicture barsPicture = bars.Render(10);
    EXPECT_GT(detail(Luma(busyPicture), 704), 8 * detail(barsPicture.Y(), 704));

    if (!CVideoEncoder::IsAvailable(VideoCodec::H264))
        GTEST_SKIP() << "H.264 encoder not present";
    VideoLoopParams params;
    params.width = 704;
    params.height = 576;
    params.gopLength = 25;
    params.loopSeconds = 2;
    params.bitrateKbps = 2048;
    params.frameCode = true;
    params.picture = VideoPicture::Busy;
    const CVideoLoopCache::Result loop = CVideoLoopCache::Shared().Get(params);
    ASSERT_TRUE(loop.loop) << loop.error;
    // It spends something near the bit rate asked for.
    EXPECT_GT(loop.loop->TotalBytes() * 8.0 / 1000.0 / params.loopSeconds, params.bitrateKbps * 0.5);

    // Every decoded picture carries its own number in the loop, in order.
    VideoDecodeHelper decoder(VideoCodec::H264);
    int read = 0;
    for (int i = 0; i < loop.loop->FrameCount(); ++i) {
        ASSERT_TRUE(decoder.Feed(*loop.loop->Frame(i).data)) << "picture " << i;
        if (decoder.Pictures() == read)
            continue;
        read = decoder.Pictures();
        EXPECT_EQ(CFrameCode::Read(decoder.LastLuma().data(), decoder.Width(), decoder.Width(), decoder.Height()),
                  (read - 1) % 256)
            << "decoded picture " << read - 1;
    }
    EXPECT_GT(read, loop.loop->FrameCount() - 3) << "the decoder held pictures back";
}
