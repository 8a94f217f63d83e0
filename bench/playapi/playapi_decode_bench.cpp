// 1280x720 25 fps H.264: the play library's decode path against plain libavcodec on the same
// packets. Both report process CPU time per iteration (the library decodes on its own thread);
// items are pictures, so "per item" is CPU per picture.
#include "TestStreamEncoder.h"

#include "platform/loader/CDynamicLibrary.h"
#include "platform/playapi/playapi.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// Decodes one set of encoded pictures in two ways so that their costs can be compared. Pictures
// encodes the set once, on first use, and both benchmarks call it before their timed loops, so
// encoding is not measured. PlainLibavcodec sends ready-made packets to a decoder and drains it in
// the same thread. PlayLibrary loads the library at run time, feeds it framed pictures, and waits
// on a Counter that the library's callback advances.
constexpr int kPictures = 100;

const testing_playapi::StreamSpec& Spec()
{
    static const testing_playapi::StreamSpec spec{1280, 720, 25, 25, framing::kVideoCodecH264};
    return spec;
}

const std::vector<testing_playapi::EncodedPicture>& Pictures()
{
    static const auto pictures = testing_playapi::EncodePictures(Spec(), kPictures);
    return pictures;
}

void PlainLibavcodec(benchmark::State& state)
{
    const auto& pictures = Pictures();
    std::vector<AVPacket*> packets;
    for (const auto& p : pictures) {
        AVPacket* packet = av_packet_alloc();
        // Allocates through libavcodec because its decoders need padding after the data, which the
        // payload vector does not promise.
        av_new_packet(packet, static_cast<int>(p.payload.size()));
        std::memcpy(packet->data, p.payload.data(), p.payload.size());
        packets.push_back(packet);
    }
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // One thread and low delay keep the decoder from holding pictures back for frame threading or
    // reordering.
    ctx->thread_count = 1;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    avcodec_open2(ctx, codec, nullptr);
    AVFrame* frame = av_frame_alloc();
    int64_t decoded = 0;
    for (auto _ : state) {
        for (AVPacket* packet : packets) {
            // Sending does not take the packet over, so the same packets serve each iteration and
            // are freed only at the end.
            avcodec_send_packet(ctx, packet);
            // One packet need not yield exactly one picture, so the decoder is drained until it
            // has none ready.
            while (avcodec_receive_frame(ctx, frame) == 0) {
                ++decoded;
                av_frame_unref(frame);
            }
        }
    }
    state.SetItemsProcessed(decoded);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    for (AVPacket* packet : packets) {
        av_packet_free(&packet);
    }
}

// Shared by the library's callback and the benchmark thread; the mutex guards both numbers. It is
// handed over as the user pointer, so it must outlive the open stream.
struct Counter {
    std::mutex mutex;
    std::condition_variable cv;
    int64_t pictures = 0;
    uint64_t checksum = 0;

    static void OnPicture(int32_t, const char* buffer, int32_t size, int32_t, int32_t, int32_t, int32_t, void* user)
    {
        auto* self = static_cast<Counter*>(user);
        std::lock_guard lock(self->mutex);
        self->checksum += static_cast<uint8_t>(buffer[size / 2]);  // touch the picture like a consumer
        ++self->pictures;
        self->cv.notify_all();
    }
};

void PlayLibrary(benchmark::State& state)
{
    CDynamicLibrary library;
    if (!library.Open(PLAYAPI_LIBRARY_PATH)) {
        state.SkipWithError("play library not found");
        return;
    }
    // The types come from the header's declarations and the addresses from the loaded library, so
    // nothing is linked against it.
    auto open = library.Resolve<decltype(&PlayApi_OpenStreamEx)>("PlayApi_OpenStreamEx");
    auto start = library.Resolve<decltype(&PlayApi_StartPlay)>("PlayApi_StartPlay");
    auto input = library.Resolve<decltype(&PlayApi_InputData)>("PlayApi_InputData");
    auto stop = library.Resolve<decltype(&PlayApi_StopPlay)>("PlayApi_StopPlay");
    auto close = library.Resolve<decltype(&PlayApi_CloseStream)>("PlayApi_CloseStream");
    // Frames as an adapter hands them over: header and payload in separate calls.
    std::vector<std::vector<uint8_t>> frames;
    for (const auto& p : Pictures()) {
        frames.push_back(testing_playapi::FramePicture(Spec(), p));
    }
    Counter counter;
    const int port = 1;
    open(port, 7680000, PLAYAPI_STREAM_REALTIME, &Counter::OnPicture, PLAYAPI_PICTURE_YUV420, &counter);
    start(port, 0);
    // Runs on across iterations, as the counter is never reset: with 100 frames, the third
    // iteration waits for 300 pictures.
    int64_t expected = 0;
    for (auto _ : state) {
        for (const auto& frame : frames) {
            // The fourth byte tells a key frame from the others, and the two have headers of
            // different length; a wrong split would misplace the payload's start.
            const size_t header = frame[3] == framing::kKeyFrame ? framing::kKeyHeaderSize : framing::kShortHeaderSize;
            // A refused piece is offered again until taken. Skipping it would break the stream and
            // leave the wait below short of pictures.
            while (!input(port, reinterpret_cast<const char*>(frame.data()), static_cast<int32_t>(header))) {
            }
            while (!input(port, reinterpret_cast<const char*>(frame.data() + header),
                          static_cast<int32_t>(frame.size() - header))) {
            }
        }
        expected += static_cast<int64_t>(frames.size());
        std::unique_lock lock(counter.mutex);
        // Waiting inside the timed loop makes the iteration cover the decoding, not just the
        // queueing. The condition is checked under the lock, so pictures delivered before the wait
        // are counted.
        counter.cv.wait(lock, [&] { return counter.pictures >= expected; });
    }
    state.SetItemsProcessed(counter.pictures);
    stop(port);
    close(port);
}

}  // namespace

// By default only the main thread's CPU time would count, which would miss the library's decoding
// thread.
BENCHMARK(PlainLibavcodec)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PlayLibrary)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
