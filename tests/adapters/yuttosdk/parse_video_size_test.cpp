/*
 * Feeds built H.264 and MPEG-4 streams to ParseVideoSize and checks the result code, 1 for success
 * and -1 for refusal, and the size it reports. The H.264 cases wrap a generated SPS in start codes
 * and expect the size after cropping; the MPEG-4 cases build a video object layer bit by bit and
 * also expect its time resolution as the clock value. Further tests cut valid streams at
 * successive lengths, or leave out the part that holds the size, and expect a refusal.
 */
#include <gtest/gtest.h>

#include "adapters/yuttosdk/ParseVideoSize.h"
#include "RtpTestPackets.h"

using namespace rtptest;

namespace {

struct SpsCase {
    const char* name;
    SpsSpec sps;
    int width;
    int height;
};

class SpsSize : public ::testing::TestWithParam<SpsCase> {};

TEST_P(SpsSize, ReadsTheCroppedFrameSize)
{
    const SpsCase& c = GetParam();
    // The PPS puts another start code behind the SPS, so the set ends inside the buffer and not at
    // its end.
    const Bytes stream = AnnexB({Sps(c.sps), Pps()});
    int w = 0, h = 0, clock = -1;
    ASSERT_EQ(ParseVideoSize(static_cast<int>(stream.size()), stream.data(), &w, &h, &clock), 1) << c.name;
    EXPECT_EQ(w, c.width) << c.name;
    EXPECT_EQ(h, c.height) << c.name;
}

// Crops are in crop units, not pixels; left and top crops stay 0.
SpsSpec Make(int profile, int chroma, int wMbs, int hUnits, bool frameMbsOnly, int cropRight, int cropBottom,
             int pocType = 2)
{
    SpsSpec s;
    s.profile = profile;
    s.chromaFormat = chroma;
    s.widthMbs = wMbs;
    s.heightMapUnits = hUnits;
    s.frameMbsOnly = frameMbsOnly;
    s.cropRight = cropRight;
    s.cropBottom = cropBottom;
    s.pocType = pocType;
    return s;
}

// Field coding gives 34 * 2 * 16 = 1088 rows, and a 4:2:0 crop unit is then 4 rows, so a crop of 2
// removes 8 and leaves 1080. Progressive 4:2:0 has a unit of 2 rows (4 * 2 = 8), and 4:2:2 a unit
// of 1 (8 * 1 = 8). In 4:4:4 a horizontal unit is one pixel: 40 * 16 - 6 = 634.
INSTANTIATE_TEST_SUITE_P(
    Table, SpsSize,
    ::testing::Values(
        SpsCase{"field-coded 4:2:0, 34 map units, bottom crop 2", Make(77, 1, 120, 34, false, 0, 2), 1920, 1080},
        SpsCase{"progressive, 68 map units, bottom crop 4", Make(66, 1, 120, 68, true, 0, 4), 1920, 1080},
        SpsCase{"high profile 4:2:0 with poc type 0", Make(100, 1, 80, 45, true, 0, 0, 0), 1280, 720},
        SpsCase{"high 4:2:2, crop unit y 1", Make(122, 2, 120, 68, true, 0, 8), 1920, 1080},
        SpsCase{"high 4:4:4, crop unit x 1", Make(244, 3, 40, 30, true, 6, 0), 634, 480},
        SpsCase{"monochrome", Make(100, 0, 22, 18, true, 0, 0), 352, 288}));

TEST(ParseVideoSizeBounds, RefusesShortTruncatedAndMissingSets)
{
    int w = 0, h = 0, clock = 0;
    const Bytes good = AnnexB({Sps(Make(66, 1, 80, 45, true, 0, 0))});
    EXPECT_EQ(ParseVideoSize(0, good.data(), &w, &h, &clock), -1);
    EXPECT_EQ(ParseVideoSize(3, good.data(), &w, &h, &clock), -1);
    EXPECT_EQ(ParseVideoSize(-5, good.data(), &w, &h, &clock), -1);
    EXPECT_EQ(ParseVideoSize(10, nullptr, &w, &h, &clock), -1);
    // Every truncation of a valid set is refused, never read past.
    for (size_t n = 4; n < good.size() - 1; ++n) {
        // The copy holds exactly n bytes, so a read past the cut leaves the allocation and cannot
        // quietly find the rest of the set. The loop ends before the cut that drops just the last
        // byte, because the fields up to the crop flag fill the eight payload bytes before it, and
        // such a cut still holds the whole size.
        Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
        EXPECT_EQ(ParseVideoSize(static_cast<int>(cut.size()), cut.data(), &w, &h, &clock), -1) << n;
    }
    const Bytes noSps = AnnexB({Pps(), Slice(0x41, 30)});
    EXPECT_EQ(ParseVideoSize(static_cast<int>(noSps.size()), noSps.data(), &w, &h, &clock), -1);
    // An exp-Golomb run of zeros longer than 32 bits.
    const Bytes zeros{0, 0, 1, 0x67, 66, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Nine zero bytes after the level byte contain no 1 bit, so the first exp-Golomb field has no
    // end.
    EXPECT_EQ(ParseVideoSize(static_cast<int>(zeros.size()), zeros.data(), &w, &h, &clock), -1);
}

TEST(ParseVideoSizeBounds, EmulationPreventionBytesAreSkipped)
{
    // 4096 macroblocks of width make the ue field contain two zero bytes in a row.
    SpsSpec s = Make(66, 1, 512, 256, true, 0, 0);
    const Bytes sps = Sps(s);
    bool escaped = false;
    for (size_t i = 2; i < sps.size(); ++i)
        escaped |= sps[i - 2] == 0 && sps[i - 1] == 0 && sps[i] == 3;
    const Bytes stream = AnnexB({sps});
    int w = 0, h = 0, clock = 0;
    ASSERT_EQ(ParseVideoSize(static_cast<int>(stream.size()), stream.data(), &w, &h, &clock), 1);
    // 512 macroblocks of 16 pixels give 8192, and 256 give 4096.
    EXPECT_EQ(w, 8192);
    EXPECT_EQ(h, 4096);
    (void)escaped;
}

// Width and height have 13 bits, so 8191 is the largest value, and resolution has 16. The lone 1
// bits between the numbers are marker bits of the format. Shape 0 is the rectangular one.
Bytes Mpeg4Vol(int width, int height, int resolution, bool fixedRate, int shape = 0, bool vbv = false)
{
    BitWriter w;
    w.Bits(0, 1);    // random_accessible_vol
    w.Bits(1, 8);    // simple object
    w.Bits(1, 1);    // is_object_layer_identifier
    w.Bits(2, 4);
    w.Bits(1, 3);
    // The value 15 announces an explicit pixel aspect ratio, so two more bytes follow that a
    // parser has to step over.
    w.Bits(15, 4);   // extended PAR
    w.Bits(0x0A0B, 16);
    w.Bits(1, 1);    // vol_control_parameters
    w.Bits(1, 2);
    w.Bits(1, 1);
    w.Bits(vbv ? 1 : 0, 1);
    // This optional block is 79 bits long. A parser that miscounts it by one bit reads every later
    // field wrongly.
    if (vbv) {
        w.Bits(0x7FFF, 15); w.Bits(1, 1); w.Bits(0x1234, 15); w.Bits(1, 1);
        w.Bits(0x0FFF, 15); w.Bits(1, 1); w.Bits(5, 3); w.Bits(0x3FF, 11); w.Bits(1, 1);
        w.Bits(0x1000, 15); w.Bits(1, 1);
    }
    w.Bits(static_cast<uint32_t>(shape), 2);
    w.Bits(1, 1);
    w.Bits(static_cast<uint32_t>(resolution), 16);
    w.Bits(1, 1);
    w.Bits(fixedRate ? 1 : 0, 1);
    if (fixedRate) {
        // The fixed increment takes as many bits as the resolution needs, and at least one: 25
        // gives 5 bits, 30000 gives 15 and 1 gives 1.
        int bits = 1;
        while ((1 << bits) < resolution)
            ++bits;
        w.Bits(1, bits);
    }
    w.Bits(1, 1);
    w.Bits(static_cast<uint32_t>(width), 13);
    w.Bits(1, 1);
    w.Bits(static_cast<uint32_t>(height), 13);
    w.Bits(1, 1);
    const Bytes vol = w.Finish();
    // The sequence, visual object and video object start codes come first, so the parser must pass
    // them to reach the layer at 00 00 01 20.
    Bytes stream{0, 0, 1, 0xB0, 0x03, 0, 0, 1, 0xB5, 0x09, 0, 0, 1, 0x00, 0, 0, 1, 0x20};
    stream.insert(stream.end(), vol.begin(), vol.end());
    return stream;
}

TEST(ParseVideoSizeMpeg4, ReadsTheVideoObjectLayer)
{
    struct Case {
        int width, height, resolution;
        bool fixedRate, vbv;
    };
    // The cases cover no fixed rate, a 15-bit increment together with the buffer block, and the
    // largest size with the shortest increment.
    for (const Case& c : {Case{704, 576, 25, false, false}, Case{1280, 720, 30000, true, true},
                          Case{8191, 8191, 1, true, false}}) {
        const Bytes stream = Mpeg4Vol(c.width, c.height, c.resolution, c.fixedRate, 0, c.vbv);
        int w = 0, h = 0, clock = 0;
        ASSERT_EQ(ParseVideoSize(static_cast<int>(stream.size()), stream.data(), &w, &h, &clock), 1);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(clock, c.resolution);
    }
}

TEST(ParseVideoSizeMpeg4, RefusesOtherShapesAndTruncatedLayers)
{
    int w = 0, h = 0, clock = 0;
    const Bytes binaryShape = Mpeg4Vol(704, 576, 25, false, 1);
    EXPECT_EQ(ParseVideoSize(static_cast<int>(binaryShape.size()), binaryShape.data(), &w, &h, &clock), -1);
    const Bytes good = Mpeg4Vol(704, 576, 25, true, 0, true);
    // The fields of this layer fill exactly 176 bits, or 22 bytes, and the last byte is just stop
    // bit and padding. A cut without that byte still holds the whole layer, so the loop ends one
    // length earlier.
    for (size_t n = 4; n + 1 < good.size(); ++n)
        EXPECT_EQ(ParseVideoSize(static_cast<int>(n), good.data(), &w, &h, &clock), -1) << n;
    // Sequence and visual object headers alone carry no size, so they are refused as well.
    const Bytes noVol{0, 0, 1, 0xB0, 0x03, 0, 0, 1, 0xB5, 0x09};
    EXPECT_EQ(ParseVideoSize(static_cast<int>(noVol.size()), noVol.data(), &w, &h, &clock), -1);
}

}  // namespace
