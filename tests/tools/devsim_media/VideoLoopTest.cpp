/*
 * Encodes short loops of the test pattern, decodes them with a real decoder and checks that they
 * can be replayed past their end. The path runs from VideoLoopParams through CVideoLoopCache,
 * which encodes a loop or hands out an existing one, to CVideoLoop, whose Frame maps a rising
 * sequence number onto the stored pictures, and to CVideoLoopPlayer, which keeps the position. The
 * parameterised tests and the player test share one process-wide cache; the cache tests build
 * their own so that Size starts at zero. The last tests drive CVideoEncoder directly.
 */
#include "VideoDecodeHelper.h"

#include "media/AnnexB.h"
#include "media/CTestPattern.h"
#include "media/CVideoEncoder.h"
#include "media/CVideoLoop.h"
#include "media/CVideoLoopCache.h"
#include "media/CVideoLoopPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using namespace devsim;

namespace {

struct LoopCase {
    const char* name;
    VideoLoopParams params;
};

VideoLoopParams Params(VideoCodec codec, int width, int height, int fps, int gop, int seconds, int channel)
{
    VideoLoopParams p;
    p.codec = codec;
    p.width = width;
    p.height = height;
    p.fps = fps;
    p.gopLength = gop;
    p.loopSeconds = seconds;
    p.channel = channel;
    p.bitrateKbps = 512;
    return p;
}

// A loop holds whole GOPs, so its length is rounded up: 25 pictures with a GOP of 10 become 30,
// and 30 pictures with a GOP of 16 become 32. VideoLoopPlayerTest picks its case by index, so the
// second entry must stay in place.
const LoopCase kLoopCases[] = {
    {"H264_D1_25fps", Params(VideoCodec::H264, 704, 576, 25, 25, 2, 0)},
    {"H264_CIF_gop10", Params(VideoCodec::H264, 352, 288, 25, 10, 1, 3)},
    {"H264_odd_gop_rounds_up", Params(VideoCodec::H264, 176, 144, 30, 16, 1, -1)},
    {"H265_CIF", Params(VideoCodec::H265, 352, 288, 25, 25, 1, 1)},
};

class VideoLoopTest : public ::testing::TestWithParam<LoopCase> {
protected:
    // Returns null in two cases: the codec has no encoder here, or the cache gave no loop, and
    // then a test failure is already recorded. Going through the shared cache lets the tests of
    // one process reuse an encoded loop.
    std::shared_ptr<const CVideoLoop> LoopOrSkip()
    {
        const VideoLoopParams& p = GetParam().params;
        if (!CVideoEncoder::IsAvailable(p.codec))
            return nullptr;
        const CVideoLoopCache::Result r = CVideoLoopCache::Shared().Get(p);
        EXPECT_TRUE(r.loop) << r.error;
        return r.loop;
    }
};

// A macro, since the skip or return must leave the test body itself, which a helper function
// cannot do. It asks for availability again to tell a missing encoder, which skips, from a failed
// encode, which only returns.
#define LOOP_OR_SKIP(loop)                                                                    \
    const auto loop = LoopOrSkip();                                                           \
    if (!loop) {                                                                              \
        if (!CVideoEncoder::IsAvailable(GetParam().params.codec))                             \
            GTEST_SKIP() << VideoCodecName(GetParam().params.codec) << " encoder not present"; \
        return;                                                                               \
    }

} // namespace

TEST_P(VideoLoopTest, DecodesToExactlyTheLoopsPicturesAtItsSize)
{
    LOOP_OR_SKIP(loop);
    const VideoLoopParams& p = GetParam().params;
    ASSERT_EQ(loop->FrameCount(), p.LoopFrames());
    EXPECT_EQ(loop->FrameCount() % p.gopLength, 0);

    VideoDecodeHelper decoder(p.codec);
    for (int i = 0; i < loop->FrameCount(); ++i)
        ASSERT_TRUE(decoder.Feed(*loop->Frame(i).data)) << "picture " << i;
    // The decoder may hold pictures back, so the count is complete only after Flush.
    ASSERT_TRUE(decoder.Flush());
    EXPECT_EQ(decoder.Pictures(), loop->FrameCount());
    EXPECT_EQ(decoder.Width(), p.width);
    EXPECT_EQ(decoder.Height(), p.height);
    EXPECT_FALSE(decoder.SizeChanged());
}

TEST_P(VideoLoopTest, KeyFramesFallEveryGopAndStartWithTheirParameterSets)
{
    LOOP_OR_SKIP(loop);
    const VideoLoopParams& p = GetParam().params;
    for (int i = 0; i < loop->FrameCount(); ++i) {
        const EncodedVideoFrame f = loop->Frame(i);
        EXPECT_EQ(f.key, i % p.gopLength == 0) << "picture " << i;
        const std::vector<NalUnit> units = SplitAnnexB(p.codec, *f.data);
        ASSERT_FALSE(units.empty()) << "picture " << i;
        ASSERT_GE(f.data->size(), 4u);
        EXPECT_TRUE((*f.data)[0] == 0 && (*f.data)[1] == 0
                    && ((*f.data)[2] == 1 || ((*f.data)[2] == 0 && (*f.data)[3] == 1)))
            << "picture " << i << " does not begin with a start code";
        if (!f.key)
            continue;
        std::vector<int> leading;
        for (const NalUnit& u : units)
            leading.push_back(u.type);
        // The IDR is searched for rather than expected third, because other units such as SEI may
        // stand between it and the parameter sets.
        if (p.codec == VideoCodec::H264) {
            ASSERT_GE(leading.size(), 3u);
            EXPECT_EQ(leading[0], nal::kH264Sps) << "key picture " << i;
            EXPECT_EQ(leading[1], nal::kH264Pps) << "key picture " << i;
            EXPECT_NE(std::find(leading.begin(), leading.end(), nal::kH264Idr), leading.end());
        } else {
            ASSERT_GE(leading.size(), 4u);
            EXPECT_EQ(leading[0], nal::kH265Vps) << "key picture " << i;
            EXPECT_EQ(leading[1], nal::kH265Sps) << "key picture " << i;
            EXPECT_EQ(leading[2], nal::kH265Pps) << "key picture " << i;
        }
    }
}

TEST_P(VideoLoopTest, EveryKeyFrameStartsADecoderOnItsOwnAcrossTheWrap)
{
    LOOP_OR_SKIP(loop);
    const VideoLoopParams& p = GetParam().params;
    const int n = loop->FrameCount();
    // A client that joins at the last key frame of the loop and runs on through the wrap.
    const int64_t join = n - p.gopLength;
    ASSERT_TRUE(loop->Frame(join).key);
    VideoDecodeHelper decoder(p.codec);
    // With 30 pictures and a GOP of 10, join is 20 and end is 60: pictures 20 to 29, then sequence
    // 30, which is picture 0 again, and on to 59. This decoder has not seen the start of the loop,
    // so it succeeds only if the key picture at join brings its own parameter sets and needs no
    // earlier picture.
    const int64_t end = join + n + p.gopLength;
    for (int64_t s = join; s < end; ++s)
        ASSERT_TRUE(decoder.Feed(*loop->Frame(s).data)) << "sequence " << s;
    ASSERT_TRUE(decoder.Flush());
    EXPECT_EQ(decoder.Pictures(), end - join);
}

TEST_P(VideoLoopTest, TimeStampsKeepRisingAcrossTheWrapAndBytesAreShared)
{
    LOOP_OR_SKIP(loop);
    const VideoLoopParams& p = GetParam().params;
    const int64_t base = 1'700'000'000'000;
    CVideoLoopPlayer player(loop, base);
    EncodedVideoFrame previous = player.Next();
    EXPECT_EQ(previous.ptsMs, base);
    EXPECT_EQ(previous.pts90k, 0);
    EXPECT_TRUE(previous.key);
    const int n = loop->FrameCount();
    // Sequences 1 to 3n cross the wrap three times, at n, 2n and 3n.
    for (int i = 1; i < 3 * n + 1; ++i) {
        const EncodedVideoFrame f = player.Next();
        EXPECT_EQ(f.sequence, previous.sequence + 1);
        EXPECT_GT(f.ptsMs, previous.ptsMs) << "sequence " << f.sequence;
        EXPECT_GT(f.pts90k, previous.pts90k) << "sequence " << f.sequence;
        EXPECT_EQ(f.width, p.width);
        EXPECT_EQ(f.height, p.height);
        EXPECT_EQ(f.fps, p.fps);
        EXPECT_EQ(f.codec, p.codec);
        previous = f;
    }
    // No drift: three whole loops later the clock has moved exactly three loop lengths.
    const EncodedVideoFrame later = loop->Frame(3 * n, base);
    // Multiplying before dividing keeps the time exact: 96 pictures at 30 fps are 3200 ms, whereas
    // 96 steps of a truncated 33 ms would give 3168.
    EXPECT_EQ(later.ptsMs - base, int64_t{3} * n * 1000 / p.fps);
    EXPECT_EQ(later.pts90k, int64_t{3} * n * 90000 / p.fps);
    EXPECT_EQ(later.data.get(), loop->Frame(0).data.get()) << "replay must not copy the bytes";
}

// Googletest allows only letters, digits and underscores in these names and needs them unique, so
// the names in kLoopCases must follow that.
INSTANTIATE_TEST_SUITE_P(Loops, VideoLoopTest, ::testing::ValuesIn(kLoopCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VideoLoopPlayerTest, ResumesOnTheNextKeyFrameAfterAStall)
{
    const auto r = CVideoLoopCache::Shared().Get(kLoopCases[1].params);  // gop 10, 30 pictures
    ASSERT_TRUE(r.loop) << r.error;
    CVideoLoopPlayer player(r.loop);
    for (int i = 0; i < 3; ++i)
        player.Next();
    // Sequence 3 is next at this point, and the first key picture at or after 14 is 20.
    player.ResumeAt(14);
    EXPECT_EQ(player.NextSequence(), 20);
    const EncodedVideoFrame f = player.Next();
    EXPECT_TRUE(f.key);
    EXPECT_EQ(f.ptsMs, 20 * 1000 / 25);
    player.ResumeAt(5);  // never goes back
    EXPECT_EQ(player.NextSequence(), 21);
    // With 30 pictures this asks for 61; the next key picture is 70, ten pictures into the third
    // pass.
    player.ResumeAt(r.loop->FrameCount() * 2 + 1);  // across the wrap
    EXPECT_EQ(player.NextSequence(), r.loop->FrameCount() * 2 + 10);
}

TEST(VideoLoopCacheTest, EqualRequestsShareOneEncodeEvenWhenTheyArriveTogether)
{
    CVideoLoopCache cache;
    VideoLoopParams p = Params(VideoCodec::H264, 176, 144, 25, 25, 1, 5);
    std::vector<std::shared_ptr<const CVideoLoop>> got(8);
    {
        // jthread joins in its destructor, so the inner scope ends only when the threads are done
        // and got can be read. Each thread writes its own element of a vector sized beforehand, so
        // the writes need no lock.
        std::vector<std::jthread> threads;
        for (size_t i = 0; i < got.size(); ++i)
            threads.emplace_back([&, i] { got[i] = cache.Get(p).loop; });
    }
    ASSERT_TRUE(got[0]);
    for (const auto& loop : got)
        EXPECT_EQ(loop.get(), got[0].get());
    EXPECT_EQ(cache.Size(), 1u);

    VideoLoopParams other = p;
    // The channel is drawn into the pictures, so it has to be part of what makes two requests
    // equal.
    other.channel = 6;
    const auto second = cache.Get(other).loop;
    ASSERT_TRUE(second);
    EXPECT_NE(second.get(), got[0].get()) << "each channel has its own label";
    EXPECT_NE(*second->Frame(0).data, *got[0]->Frame(0).data);
    EXPECT_EQ(cache.Size(), 2u);
}

TEST(VideoLoopCacheTest, PrepareEncodesEveryListedLoopOnce)
{
    CVideoLoopCache cache;
    std::vector<VideoLoopParams> list;
    for (int ch = 0; ch < 4; ++ch)
        list.push_back(Params(VideoCodec::H264, 176, 144, 25, 25, 1, ch));
    // The repeated first entry makes five requests for four loops.
    list.push_back(list.front());
    cache.Prepare(list, 3);
    EXPECT_EQ(cache.Size(), 4u);
    const auto loop = cache.Get(list[2]).loop;
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->Params().channel, 2);
}

TEST(VideoLoopCacheTest, RefusedParametersReportWhyAndAreNotKept)
{
    struct Refused {
        const char* what;
        VideoLoopParams params;
    };
    // Each case changes one field of a set that is otherwise accepted, so the refusal can be put
    // down to that field. Channel -1 is legal and means no label, hence -2 for the refused one.
    const auto with = [](auto change) {
        VideoLoopParams p = Params(VideoCodec::H264, 176, 144, 25, 25, 1, 0);
        change(p);
        return p;
    };
    const Refused cases[] = {
        {"odd width", with([](VideoLoopParams& p) { p.width = 175; })},
        {"tiny height", with([](VideoLoopParams& p) { p.height = 8; })},
        {"huge width", with([](VideoLoopParams& p) { p.width = 8192; })},
        {"zero fps", with([](VideoLoopParams& p) { p.fps = 0; })},
        {"zero gop", with([](VideoLoopParams& p) { p.gopLength = 0; })},
        {"zero loop", with([](VideoLoopParams& p) { p.loopSeconds = 0; })},
        {"negative channel", with([](VideoLoopParams& p) { p.channel = -2; })},
        {"tiny bitrate", with([](VideoLoopParams& p) { p.bitrateKbps = 1; })},
    };
    CVideoLoopCache cache;
    for (const Refused& c : cases) {
        const CVideoLoopCache::Result r = cache.Get(c.params);
        EXPECT_FALSE(r.loop) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
    }
    EXPECT_EQ(cache.Size(), 0u);
}

TEST(VideoEncoderTest, ReportsAMissingOrAvailableCodecWithoutThrowing)
{
    // H.264 must be present for this test to pass, while H.265 is optional: there Open has to
    // agree with IsAvailable and name the codec when it fails.
    EXPECT_TRUE(CVideoEncoder::IsAvailable(VideoCodec::H264));
    VideoEncoderSettings s;
    s.codec = VideoCodec::H265;
    s.width = 176;
    s.height = 144;
    std::string error;
    const auto encoder = CVideoEncoder::Open(s, &error);
    EXPECT_EQ(encoder != nullptr, CVideoEncoder::IsAvailable(VideoCodec::H265)) << error;
    if (!encoder) {
        EXPECT_NE(error.find("H.265"), std::string::npos) << error;
    }
}

TEST(VideoEncoderTest, EncodesPicturesOfItsOwnSizeOnlyAndKeysEveryGop)
{
    VideoEncoderSettings s;
    s.width = 176;
    s.height = 144;
    s.gopLength = 4;
    std::string error;
    const auto encoder = CVideoEncoder::Open(s, &error);
    ASSERT_TRUE(encoder) << error;
    EXPECT_EQ(encoder->EncoderName(), "libx264");

    // The refused picture must leave the encoder usable and out empty, since the ten good pictures
    // then go through the same objects.
    YuvPicture wrongSize(352, 288);
    std::vector<EncodedPicture> out;
    EXPECT_FALSE(encoder->Encode(wrongSize.Planes(), out, &error));
    EXPECT_NE(error.find("size"), std::string::npos) << error;
    EXPECT_TRUE(out.empty());

    const CTestPattern pattern(176, 144, 25, 10, 0);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(encoder->Encode(pattern.Render(i).Planes(), out, &error)) << error;
    // Encode may hold pictures back, so out is complete only after Flush. With a GOP of 4 the keys
    // among the ten pictures are 0, 4 and 8.
    ASSERT_TRUE(encoder->Flush(out, &error)) << error;
    ASSERT_EQ(out.size(), 10u);
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].pictureNumber, static_cast<int64_t>(i));
        EXPECT_EQ(out[i].key, i % 4 == 0) << i;
    }
}
