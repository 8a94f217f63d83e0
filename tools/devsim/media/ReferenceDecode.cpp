/*
 * Measures the CPU time libavcodec, and optionally swscale, needs per picture. Each window gets a
 * decoder and, for conversion, buffers and scaling contexts of its own; every picture is fed to
 * all decoders in turn before the next one follows. The thread's CPU clock is read before and
 * after these passes, and the difference is divided by the number of pictures that came out of all
 * decoders together.
 */
#include "ReferenceDecode.h"

#include <algorithm>
#include <cstring>
#include <ctime>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace devsim {

namespace {

double ThreadCpuSeconds()
{
    // This clock counts only the calling thread, so time spent waiting or in other threads does
    // not show up.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Conversion state of one window. The contexts stay null until its first decoded picture, and
// sws_freeContext accepts null, so the clean-up needs no check.
struct Converter {
    SwsContext* scaler = nullptr;
    SwsContext* converter = nullptr;
    std::vector<uint8_t> mid;
    std::vector<uint8_t> rgb;
};

} // namespace

double PlainDecodeSecondsPerPicture(const std::vector<std::vector<uint8_t>>& pictures, VideoCodec codec, int windows,
                                    int convertWidth, int convertHeight)
{
    if (pictures.empty() || windows <= 0)
        return 0.0;
    const bool convert = convertWidth > 0 && convertHeight > 0;
    // An odd width is converted one column wider (swscale's odd-width RGB output is plain C).
    const int w = (convertWidth + 1) & ~1;
    const int h = convertHeight;
    // Rows are padded to a multiple of 64 bytes: a width of 704 keeps a luma pitch of 704, while
    // its 352 chroma columns get a pitch of 384.
    const int ypitch = (w + 63) / 64 * 64;
    const int cpitch = ((w + 1) / 2 + 63) / 64 * 64;
    // Without a conversion the height may be negative; clamping it keeps the cast to size_t from
    // producing a huge number.
    const size_t ybytes = static_cast<size_t>(ypitch) * static_cast<size_t>(std::max(h, 0));
    const size_t cbytes = static_cast<size_t>(cpitch) * static_cast<size_t>((std::max(h, 0) + 1) / 2);
    std::vector<Converter> converters(static_cast<size_t>(windows));
    if (convert) {
        for (Converter& c : converters) {
            // One block holds the luma plane, then the two chroma planes, with 512 bytes to spare
            // behind them.
            c.mid.assign(ybytes + 2 * cbytes + 512, 0);
            c.rgb.assign(static_cast<size_t>(w) * 4 * static_cast<size_t>(h) + 512, 0);
        }
    }
    const AVCodec* decoder = avcodec_find_decoder(codec == VideoCodec::H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    if (decoder == nullptr)
        return 0.0;
    std::vector<AVCodecContext*> contexts;
    for (int i = 0; i < windows; ++i) {
        AVCodecContext* ctx = avcodec_alloc_context3(decoder);
        // A single thread makes the decoder work inside the calling thread, the only one whose CPU
        // time is measured.
        ctx->thread_count = 1;
        ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
        avcodec_open2(ctx, decoder, nullptr);
        contexts.push_back(ctx);
    }
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // The added 1 makes up for the integer division: 4 windows and 50 pictures give 2000 / 200 + 1
    // = 11 passes, which is 2200 pictures sent.
    const int loops = std::max(1, 2000 / (windows * static_cast<int>(pictures.size())) + 1);
    int64_t decoded = 0;
    // Read after the decoders are opened, so their set-up is left out; the scaling contexts are
    // made inside the measured part, once per window.
    const double cpu0 = ThreadCpuSeconds();
    for (int l = 0; l < loops; ++l) {
        for (const auto& payload : pictures) {
            for (size_t k = 0; k < contexts.size(); ++k) {
                AVCodecContext* ctx = contexts[k];
                // av_new_packet also allocates the zeroed padding that libavcodec may read beyond
                // the payload, which the source vector does not have.
                av_new_packet(packet, static_cast<int>(payload.size()));
                std::memcpy(packet->data, payload.data(), payload.size());
                avcodec_send_packet(ctx, packet);
                av_packet_unref(packet);
                // A packet can yield no picture or several, so the decoder is emptied each time
                // and only pictures that really came out are counted.
                while (avcodec_receive_frame(ctx, frame) == 0) {
                    ++decoded;
                    if (convert) {
                        Converter& c = converters[k];
                        const auto format = static_cast<AVPixelFormat>(frame->format);
                        // Made once: the stream's size never changes (sws_getCachedContext would
                        // rebuild the converter for every odd-width picture).
                        if (c.scaler == nullptr)
                            c.scaler = sws_getContext(frame->width, frame->height, format, w, h, AV_PIX_FMT_YUV420P,
                                                      SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
                        if (c.converter == nullptr)
                            c.converter = sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGRA,
                                                         SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
                        uint8_t* mid[4] = {c.mid.data(), c.mid.data() + ybytes, c.mid.data() + ybytes + cbytes,
                                           nullptr};
                        const int midStride[4] = {ypitch, cpitch, cpitch, 0};
                        uint8_t* rgb[4] = {c.rgb.data(), nullptr, nullptr, nullptr};
                        const int rgbStride[4] = {w * 4, 0, 0, 0};
                        // The first pass changes the size within YUV, the second changes only the
                        // pixel format at equal size.
                        sws_scale(c.scaler, frame->data, frame->linesize, 0, frame->height, mid, midStride);
                        sws_scale(c.converter, mid, midStride, 0, h, rgb, rgbStride);
                    }
                    av_frame_unref(frame);
                }
            }
        }
    }
    const double cpu = ThreadCpuSeconds() - cpu0;
    for (Converter& c : converters) {
        sws_freeContext(c.scaler);
        sws_freeContext(c.converter);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    for (AVCodecContext*& ctx : contexts)
        avcodec_free_context(&ctx);
    return decoded > 0 ? cpu / static_cast<double>(decoded) : 0.0;
}

} // namespace devsim
