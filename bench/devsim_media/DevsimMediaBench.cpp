// What a simulated stream costs: handing out a frame of an encoded loop against encoding a
// frame, plus the one-off cost of encoding a whole loop (what a channel costs at start).

#include "media/CG711FrameSource.h"
#include "media/CTestPattern.h"
#include "media/CVideoEncoder.h"
#include "media/CVideoLoop.h"
#include "media/CVideoLoopCache.h"
#include "media/CVideoLoopPlayer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace devsim;

namespace {

VideoLoopParams LoopParams(int width, int height)
{
    // Fields not set here, such as codec and bit rate, keep the defaults of VideoLoopParams.
    VideoLoopParams p;
    p.width = width;
    p.height = height;
    p.channel = 0;
    return p;
}

void BM_HandOutLoopFrame(benchmark::State& state)
{
    // The loop is fetched before the timed part, so a first-time encode in the shared cache is not
    // counted as handing out.
    const auto r = CVideoLoopCache::Shared().Get(
        LoopParams(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    if (!r.loop) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    CVideoLoopPlayer player(r.loop);
    size_t bytes = 0;
    for (auto _ : state) {
        EncodedVideoFrame f = player.Next();
        bytes += f.data->size();
        // Keeps the compiler from dropping a frame that nothing else uses.
        benchmark::DoNotOptimize(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_HandOutLoopFrame)->Args({704, 576})->Args({352, 288});

void BM_EncodeOneFrame(benchmark::State& state)
{
    VideoEncoderSettings s;
    s.width = static_cast<int>(state.range(0));
    s.height = static_cast<int>(state.range(1));
    std::string error;
    const auto encoder = CVideoEncoder::Open(s, &error);
    if (!encoder) {
        state.SkipWithError(error.c_str());
        return;
    }
    const CTestPattern pattern(s.width, s.height, s.fps, 50, 0);
    std::vector<YuvPicture> pictures;
    // All 50 pictures are rendered beforehand, so the timed part holds only the encoding. They
    // take several megabytes at 704x576.
    for (int i = 0; i < 50; ++i)
        pictures.push_back(pattern.Render(i));
    std::vector<EncodedPicture> out;
    size_t i = 0;
    for (auto _ : state) {
        out.clear();
        // The pictures are used in turn: after number 49 the index wraps to 0, so the encoder sees
        // moving content however many iterations run.
        if (!encoder->Encode(pictures[i++ % pictures.size()].Planes(), out, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_EncodeOneFrame)->Args({704, 576})->Args({352, 288})->Unit(benchmark::kMicrosecond);

void BM_RenderTestPicture(benchmark::State& state)
{
    const CTestPattern pattern(704, 576, 25, 50, 0);
    YuvPicture picture(704, 576);
    int i = 0;
    for (auto _ : state) {
        // Draws into the same picture each time, which keeps allocation out of the result.
        pattern.Render(i++, picture.Planes());
        // Makes the compiler treat the pixels as read, so the drawing cannot be optimised away.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RenderTestPicture)->Unit(benchmark::kMicrosecond);

// One channel's loop from nothing: what each (channel, size) costs when a stream first opens.
void BM_EncodeWholeLoop(benchmark::State& state)
{
    VideoLoopParams p = LoopParams(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // The third argument is the numeric value of the codec, so the argument lists below depend on
    // the order of VideoCodec.
    p.codec = static_cast<VideoCodec>(state.range(2));
    // A machine without this encoder skips the case before anything is timed.
    if (!CVideoEncoder::IsAvailable(p.codec)) {
        state.SkipWithError("encoder not present");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        std::string error;
        // Created directly rather than through the cache, so every iteration pays for the whole
        // encode.
        const auto loop = CVideoLoop::Create(p, &error);
        if (!loop) {
            state.SkipWithError(error.c_str());
            return;
        }
        // Assigned, not added up: the counter reports the size of one loop, whatever the number of
        // iterations.
        bytes = loop->TotalBytes();
    }
    state.counters["frames"] = p.LoopFrames();
    state.counters["loop_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeWholeLoop)
    ->Args({704, 576, 0})
    ->Args({352, 288, 0})
    ->Args({704, 576, 1})
    ->Unit(benchmark::kMillisecond);

// 64 channels of main (704x576) and sub (352x288) streams warmed on 4 threads.
void BM_Prepare64ChannelsMainAndSub(benchmark::State& state)
{
    // Holds 128 entries, each with a different channel and size, so none can be answered with
    // another's loop.
    std::vector<VideoLoopParams> list;
    for (int ch = 0; ch < 64; ++ch) {
        VideoLoopParams main = LoopParams(704, 576);
        main.channel = ch;
        VideoLoopParams sub = LoopParams(352, 288);
        sub.channel = ch;
        sub.bitrateKbps = 256;
        list.push_back(main);
        list.push_back(sub);
    }
    for (auto _ : state) {
        // A new cache for each iteration; the shared one could already hold loops from an earlier
        // benchmark.
        CVideoLoopCache cache;
        cache.Prepare(list, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(cache.Size());
    }
}
// Wall time is the figure that counts, because the encoding is spread over worker threads and the
// calling thread's CPU time would miss it.
BENCHMARK(BM_Prepare64ChannelsMainAndSub)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_G711Frame20ms(benchmark::State& state)
{
    // At G.711's 8000 samples a second and one byte per sample, 20 ms make 160 bytes.
    CG711FrameSource source(G711Law::ALaw, 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(source.Next());
}
BENCHMARK(BM_G711Frame20ms);

} // namespace

BENCHMARK_MAIN();
