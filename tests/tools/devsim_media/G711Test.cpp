/*
 * Checks the G.711 codec against fixed codes, by round trips and by error bounds, then the tone
 * generator that makes PCM and the frame source that packs coded audio into timed frames. The
 * generator and the frame source carry state from one Next call to the next: the tone's position
 * in one, the sequence number and time stamp in the other. Their tests therefore build fresh
 * objects and depend on the order of calls.
 */
#include "media/CG711FrameSource.h"
#include "media/CToneGenerator.h"
#include "media/G711.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

using namespace devsim;

TEST(G711Test, EncodesReferencePoints)
{
    struct Case {
        int16_t sample;
        uint8_t alaw;
        uint8_t ulaw;
    };
    const Case cases[] = {
        {0, 0xD5, 0xFF},
        {-1, 0x55, 0x7F},  // the smallest negative value is the negative zero step
        {8, 0xD5, 0xFE},   // A-law's first step is 16 wide, mu-law's 8
        {-8, 0x55, 0x7E},
        {16, 0xD4, 0xFD},
        {1000, 0xFA, 0xCE},
        {-1000, 0x7A, 0x4E},
        {32767, 0xAA, 0x80},
        {-32768, 0x2A, 0x00},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(g711::LinearToAlaw(c.sample), c.alaw) << c.sample;
        EXPECT_EQ(g711::LinearToUlaw(c.sample), c.ulaw) << c.sample;
        EXPECT_EQ(g711::Encode(G711Law::ALaw, c.sample), c.alaw) << c.sample;
        EXPECT_EQ(g711::Encode(G711Law::MuLaw, c.sample), c.ulaw) << c.sample;
    }
}

TEST(G711Test, DecodesReferencePoints)
{
    struct Case {
        G711Law law;
        uint8_t code;
        int16_t sample;
    };
    // A-law has no code for zero: its first step, 0 to 15, decodes to the midpoint 8. Decoding
    // does not bring 1000 back exactly either: its codes 0xFA and 0xCE give 1008 in A-law and 988
    // in mu-law.
    const Case cases[] = {
        {G711Law::ALaw, 0xD5, 8},      {G711Law::ALaw, 0x55, -8},
        {G711Law::ALaw, 0xAA, 32256},  {G711Law::ALaw, 0x2A, -32256},
        {G711Law::ALaw, 0xFA, 1008},   {G711Law::MuLaw, 0xFF, 0},
        {G711Law::MuLaw, 0x7F, 0},     {G711Law::MuLaw, 0x80, 32124},
        {G711Law::MuLaw, 0x00, -32124}, {G711Law::MuLaw, 0xCE, 988},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g711::Decode(c.law, c.code), c.sample) << int(c.law) << " code " << int(c.code);
}

TEST(G711Test, EveryCodeSurvivesDecodeAndEncode)
{
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<uint8_t>(code);
        EXPECT_EQ(g711::LinearToAlaw(g711::AlawToLinear(c)), c) << code;
        // mu-law has two zeros; negative zero comes back as positive zero.
        const uint8_t expectedUlaw = c == 0x7F ? 0xFF : c;
        EXPECT_EQ(g711::LinearToUlaw(g711::UlawToLinear(c)), expectedUlaw) << code;
    }
}

TEST(G711Test, DecodedValuesAreMonotonicAndCloseToTheInput)
{
    int previousA = std::numeric_limits<int>::min();
    int previousU = std::numeric_limits<int>::min();
    // The first sample shows the margins: -32768 becomes -32256 in A-law and -32124 in mu-law,
    // errors of 512 and 644 against bounds of 2064 and 2196. Neighbouring samples can share a
    // code, so rising input may repeat an output and the order checks accept equal values.
    for (int s = -32768; s <= 32767; s += 7) {
        const auto sample = static_cast<int16_t>(s);
        const int a = g711::AlawToLinear(g711::LinearToAlaw(sample));
        const int u = g711::UlawToLinear(g711::LinearToUlaw(sample));
        EXPECT_GE(a, previousA) << s;
        EXPECT_GE(u, previousU) << s;
        previousA = a;
        previousU = u;
        // Quantisation error stays within half the largest step plus rounding (1/32 of the
        // value above the linear segments).
        const int bound = std::max(16, std::abs(s) / 16 + 16);
        EXPECT_LE(std::abs(a - s), bound) << s;
        EXPECT_LE(std::abs(u - s), bound + 132) << s;
    }
}

TEST(G711Test, BlocksEncodeAndDecodeSampleBySample)
{
    const std::vector<int16_t> samples{0, 100, -100, 32767, -32768, 1234};
    for (G711Law law : {G711Law::ALaw, G711Law::MuLaw}) {
        const std::vector<uint8_t> codes = g711::Encode(law, samples);
        ASSERT_EQ(codes.size(), samples.size());
        const std::vector<int16_t> back = g711::Decode(law, codes);
        ASSERT_EQ(back.size(), samples.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_EQ(codes[i], g711::Encode(law, samples[i]));
            EXPECT_EQ(back[i], g711::Decode(law, codes[i]));
        }
    }
}

TEST(ToneGeneratorTest, SteadyToneReachesItsAmplitudeAndJoinsAcrossCalls)
{
    CToneGenerator one({8000, 1000, 10000, 0, 0});
    CToneGenerator split({8000, 1000, 10000, 0, 0});
    const std::vector<int16_t> whole = one.Next(160);
    // 50 is six whole cycles of 8 samples plus 2, so the second call starts on a crest; a
    // generator that restarted its phase would return 0 there.
    std::vector<int16_t> parts = split.Next(50);
    const std::vector<int16_t> rest = split.Next(110);
    parts.insert(parts.end(), rest.begin(), rest.end());
    EXPECT_EQ(whole, parts);
    // At 8 samples a cycle, samples 2 and 6 fall exactly on the crest and the trough, so the peaks
    // can be compared for equality.
    EXPECT_EQ(*std::max_element(whole.begin(), whole.end()), 10000);
    EXPECT_EQ(*std::min_element(whole.begin(), whole.end()), -10000);
    EXPECT_EQ(whole[0], 0);
    EXPECT_EQ(whole[8], 0) << "1 kHz at 8 kHz repeats every 8 samples";
}

TEST(ToneGeneratorTest, CadenceAlternatesToneAndSilence)
{
    CToneGenerator tone({8000, 500, 8000, 10, 10});  // 80 samples on, 80 off
    const std::vector<int16_t> s = tone.Next(320);
    // One nonzero sample is enough to count as loud, since a 500 Hz tone crosses zero every 8
    // samples even while it is on.
    const auto loud = [&](size_t from) {
        return std::any_of(s.begin() + static_cast<ptrdiff_t>(from),
                           s.begin() + static_cast<ptrdiff_t>(from + 80), [](int16_t v) { return v != 0; });
    };
    EXPECT_TRUE(loud(0));
    EXPECT_FALSE(loud(80));
    EXPECT_TRUE(loud(160));
    EXPECT_FALSE(loud(240));
}

TEST(G711FrameSourceTest, FramesHaveTheRightSizeAndRisingTimeStamps)
{
    struct Case {
        G711Law law;
        int frameMs;
        size_t bytes;
    };
    const Case cases[] = {
        {G711Law::ALaw, 20, 160},
        {G711Law::MuLaw, 40, 320},
        {G711Law::ALaw, 60, 480},
        {G711Law::ALaw, 1, 80},  // clamped to 10 ms
    };
    for (const Case& c : cases) {
        CG711FrameSource source(c.law, c.frameMs, {}, 5000);
        for (int i = 0; i < 5; ++i) {
            const G711Frame f = source.Next();
            ASSERT_TRUE(f.data);
            EXPECT_EQ(f.data->size(), c.bytes) << c.frameMs << " ms";
            EXPECT_EQ(f.sequence, i);
            // Time is derived from the byte count, not from frameMs, so that it holds for the
            // clamped case too: 80 bytes at 8 per millisecond are 10 ms, giving 5000, 5010, 5020
            // and so on.
            EXPECT_EQ(f.ptsMs, 5000 + i * static_cast<int64_t>(c.bytes) / 8) << c.frameMs << " ms";
            EXPECT_EQ(f.law, c.law);
            EXPECT_EQ(f.sampleRate, 8000);
        }
    }
}

TEST(G711FrameSourceTest, SilenceEncodesAsTheZeroCode)
{
    // The third value, the amplitude, is 0, so the 1000 Hz tone yields only zero samples. Neither
    // law codes those as a zero byte.
    CG711FrameSource alaw(G711Law::ALaw, 20, {8000, 1000, 0, 0, 0});
    CG711FrameSource ulaw(G711Law::MuLaw, 20, {8000, 1000, 0, 0, 0});
    const G711Frame a = alaw.Next();
    const G711Frame u = ulaw.Next();
    EXPECT_TRUE(std::all_of(a.data->begin(), a.data->end(), [](uint8_t b) { return b == 0xD5; }));
    EXPECT_TRUE(std::all_of(u.data->begin(), u.data->end(), [](uint8_t b) { return b == 0xFF; }));
}
