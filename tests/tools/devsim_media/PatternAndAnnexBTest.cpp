/*
 * Checks drawn pictures pixel by pixel and the splitting of Annex B streams on hand-made bytes.
 * CTestPattern renders a picture from a frame number, so pictures can be requested in any order
 * and compared plane by plane. CBitmapFont writes text into a picture's planes and supplies the
 * measurements that bound a label.
 */
#include "media/AnnexB.h"
#include "media/CBitmapFont.h"
#include "media/CTestPattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace devsim;

TEST(TestPatternTest, LoopIsSeamlessAndEveryPictureDiffers)
{
    const CTestPattern pattern(352, 288, 25, 50, 2);
    const YuvPicture first = pattern.Render(0);
    const YuvPicture wrapped = pattern.Render(50);
    EXPECT_EQ(first.Y(), wrapped.Y());
    EXPECT_EQ(first.U(), wrapped.U());
    EXPECT_EQ(first.V(), wrapped.V());
    const YuvPicture second = pattern.Render(1);
    EXPECT_NE(first.Y(), second.Y()) << "the picture must move";
    // C++ gives -1 for -1 % 50, so a negative frame needs more than a plain remainder to land on
    // picture 49.
    EXPECT_EQ(pattern.Render(-1).Y(), pattern.Render(49).Y());
}

TEST(TestPatternTest, LabelsShowChannelAndCounter)
{
    struct Case {
        int fps;
        int loopFrames;
        int frame;
        const char* counter;
    };
    // The last field counts frames, not hundredths: frame 37 at 25 fps is one second plus 12
    // frames. Frame 50 of a 50-frame loop starts again at zero.
    const Case cases[] = {
        {25, 50, 0, "00:00.00"},
        {25, 50, 37, "00:01.12"},
        {25, 50, 50, "00:00.00"},
        {30, 3600, 1830, "01:01.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTestPattern(176, 144, c.fps, c.loopFrames, 0).CounterText(c.frame), c.counter);
    EXPECT_EQ(CTestPattern(176, 144, 25, 25, 0).ChannelText(), "CH 01");
    EXPECT_EQ(CTestPattern(176, 144, 25, 25, 63).ChannelText(), "CH 64");
    EXPECT_EQ(CTestPattern(176, 144, 25, 25, -1).ChannelText(), "");

    // Different channels differ only inside the label.
    const YuvPicture a = CTestPattern(352, 288, 25, 25, 0).Render(3);
    const YuvPicture b = CTestPattern(352, 288, 25, 25, 1).Render(3);
    // At height 288 the scale is 3, so the label is taken to start 6 pixels from the top and left,
    // and its far edges come from the font's own measurements.
    const int scale = 288 / 96;
    const int labelBottom = 2 * scale + CBitmapFont::TextHeight(scale);
    const int labelRight = 2 * scale + CBitmapFont::TextWidth("CH 01", scale);
    // Without this flag two identical pictures would pass.
    bool differsInside = false;
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            const size_t i = static_cast<size_t>(y * a.Width() + x);
            if (a.Y()[i] == b.Y()[i])
                continue;
            ASSERT_TRUE(y < labelBottom && x < labelRight) << "stray difference at " << x << "," << y;
            differsInside = true;
        }
    }
    EXPECT_TRUE(differsInside);
}

TEST(BitmapFontTest, TextHangingOffAnyEdgeIsClipped)
{
    YuvPicture picture(32, 32);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{-40, -40}, {20, 20}, {-5, 10}, {31, 31}, {1000, 0}})
        CBitmapFont::DrawText(picture.Planes(), x, y, 3, "CH 88:88");
    CBitmapFont::DrawText(picture.Planes(), 0, 0, 1, "8");
    EXPECT_EQ(picture.Y()[1 * 32 + 2], 235) << "top bar of an 8";
    EXPECT_EQ(picture.Y()[0], 16) << "box margin";
}

TEST(AnnexBTest, SplitsOnThreeAndFourByteStartCodes)
{
    const std::vector<uint8_t> stream{
        0xAA,                                // junk before the first start code
        0, 0, 0, 1, 0x67, 1, 2,              // SPS, 4-byte start code
        0, 0, 1, 0x68, 3,                    // PPS, 3-byte start code
        0, 0, 0, 1, 0x65, 0, 0, 3, 1, 9,     // IDR with an emulation-prevention byte
        0, 0,                                // trailing zeros
    };
    // The first header follows one junk byte and four start-code bytes, hence offset 5. The extra
    // zero ahead of the IDR belongs to its start code, so the PPS keeps 2 bytes; the IDR's 6
    // include the emulation byte 3 but not the trailing zeros.
    const std::vector<NalUnit> units = SplitAnnexB(VideoCodec::H264, stream);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].type, nal::kH264Sps);
    EXPECT_EQ(units[0].offset, 5u);
    EXPECT_EQ(units[0].size, 3u);
    EXPECT_EQ(units[1].type, nal::kH264Pps);
    EXPECT_EQ(units[1].size, 2u);
    EXPECT_EQ(units[2].type, nal::kH264Idr);
    EXPECT_EQ(units[2].size, 6u);

    EXPECT_TRUE(SplitAnnexB(VideoCodec::H264, std::vector<uint8_t>{}).empty());
    EXPECT_TRUE(SplitAnnexB(VideoCodec::H264, std::vector<uint8_t>{0, 0, 1}).empty());
    // H.265 keeps the type in bits 1 to 6 of the first header byte: 0x42 shifted right by one is
    // 33.
    EXPECT_EQ(NalTypeOf(VideoCodec::H265, 0x40), nal::kH265Vps);
    EXPECT_EQ(NalTypeOf(VideoCodec::H265, 0x42), nal::kH265Sps);
    EXPECT_EQ(NalTypeOf(VideoCodec::H265, 0x44), nal::kH265Pps);
}
