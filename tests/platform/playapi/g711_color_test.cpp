/*
 * Checks the G.711 expansion against fixed values and the picture adjustment against small flat
 * pictures. Block decoding is compared with the single-code functions, which the table test
 * anchors. In the adjustment tests 64 is the neutral setting and a chroma sample of 128 means no
 * colour.
 */
#include "platform/playapi/ColorAdjust.h"
#include "platform/playapi/G711.h"

#include <gtest/gtest.h>

namespace {

TEST(G711, KnownCodesExpandToTheStandardValues)
{
    struct Case {
        uint8_t code;
        int16_t alaw;
        int16_t mulaw;
    };
    // The codes come in pairs that differ only in the top bit, the sign: 0xD5 gives 8 and 0x55
    // gives -8 in A-law. In mu-law 0xFF and 0x7F both give 0.
    const Case cases[] = {
        {0xD5, 8, 716},       {0x55, -8, -716},     {0xFF, 848, 0},      {0x7F, -848, 0},
        {0x80, 5504, 32124},  {0x00, -5504, -32124}, {0xAA, 32256, 5372}, {0x2A, -32256, -5372},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(playapi::AlawToLinear(c.code), c.alaw) << "A-law " << int(c.code);
        EXPECT_EQ(playapi::MulawToLinear(c.code), c.mulaw) << "mu-law " << int(c.code);
    }
}

TEST(G711, BlockDecodeMatchesSingleCodes)
{
    uint8_t in[256];
    // All 256 codes are covered, so the block version may use a table or another method but cannot
    // differ for any input.
    for (int i = 0; i < 256; ++i) {
        in[i] = static_cast<uint8_t>(i);
    }
    int16_t a[256];
    int16_t u[256];
    playapi::DecodeAlaw(in, 256, a);
    playapi::DecodeMulaw(in, 256, u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(a[i], playapi::AlawToLinear(in[i]));
        EXPECT_EQ(u[i], playapi::MulawToLinear(in[i]));
    }
}

// Width and height are set before the buffer is sized, as the plane sizes depend on them. The
// planes are flat, so the tests can judge a plane by its first sample.
playapi::Picture Grey(int w, int h, uint8_t y, uint8_t u, uint8_t v)
{
    playapi::Picture p;
    p.width = w;
    p.height = h;
    p.data.assign(p.Size(), 0);
    std::fill(p.Y(), p.Y() + p.LumaSize(), y);
    std::fill(p.U(), p.U() + p.ChromaSize(), u);
    std::fill(p.V(), p.V() + p.ChromaSize(), v);
    return p;
}

TEST(ColorAdjust, NeutralValuesLeaveThePictureAlone)
{
    playapi::ColorAdjust adjust;
    EXPECT_TRUE(adjust.IsNeutral());
    playapi::Picture p = Grey(4, 4, 100, 90, 170);
    const auto before = p.data;
    adjust.Apply(p);
    EXPECT_EQ(p.data, before);
}

TEST(ColorAdjust, EachValueMovesThePictureItsWay)
{
    struct Case {
        int b, c, s, h;
        bool lumaUp, lumaDown, chromaFlat;
    };
    const Case cases[] = {
        {100, 64, 64, 64, true, false, false},   // brighter
        {20, 64, 64, 64, false, true, false},    // darker
        {64, 64, 0, 64, false, false, true},     // no colour
    };
    for (const Case& c : cases) {
        playapi::ColorAdjust adjust;
        ASSERT_TRUE(adjust.Set(c.b, c.c, c.s, c.h));
        playapi::Picture p = Grey(4, 4, 100, 90, 170);
        adjust.Apply(p);
        if (c.lumaUp) {
            EXPECT_GT(p.Y()[0], 100);
        }
        if (c.lumaDown) {
            EXPECT_LT(p.Y()[0], 100);
        }
        if (c.chromaFlat) {
            EXPECT_EQ(p.U()[0], 128);
            EXPECT_EQ(p.V()[0], 128);
        }
    }
}

TEST(ColorAdjust, HueTurnsChromaWithoutChangingLuma)
{
    playapi::ColorAdjust adjust;
    // Half a turn negates the chroma offsets from 128: 90 is 38 below and becomes 166, 170 is 42
    // above and becomes 86. The tolerance of 1 allows for rounding.
    ASSERT_TRUE(adjust.Set(64, 64, 64, 128));  // half a turn
    playapi::Picture p = Grey(4, 4, 100, 90, 170);
    adjust.Apply(p);
    EXPECT_EQ(p.Y()[0], 100);
    EXPECT_NEAR(p.U()[0], 128 + 38, 1);
    EXPECT_NEAR(p.V()[0], 128 - 42, 1);
}

TEST(ColorAdjust, OutOfRangeIsRefusedAndChangesNothing)
{
    playapi::ColorAdjust adjust;
    ASSERT_TRUE(adjust.Set(10, 20, 30, 40));
    // The earlier values must survive whole. Four different numbers were set so that a partly
    // applied refusal or swapped outputs would show.
    EXPECT_FALSE(adjust.Set(129, 64, 64, 64));
    EXPECT_FALSE(adjust.Set(64, -1, 64, 64));
    int b = 0, c = 0, s = 0, h = 0;
    adjust.Get(b, c, s, h);
    EXPECT_EQ(b, 10);
    EXPECT_EQ(c, 20);
    EXPECT_EQ(s, 30);
    EXPECT_EQ(h, 40);
}

}  // namespace
