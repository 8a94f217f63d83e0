/*
 * Draws a synthetic moving picture, encodes it with libx264 or libx265 and wraps the payloads in
 * frame headers, so tests need no stored streams. EncodePictures yields bare payloads. FrameStream
 * puts headers on them for the code under test, while ReferenceDecode takes the same payloads
 * without headers and gives the pictures to compare with. Settings are chosen so that packet i
 * holds picture i and key frames fall on multiples of the group length.
 */
#include "TestStreamEncoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace testing_playapi {

namespace {

// The top bit of the codec byte is masked off first, so a byte with that flag set picks the same
// codec. Whatever is not H.265 counts as H.264.
AVCodecID IdOf(uint8_t codec)
{
    return (codec & 0x7F) == framing::kVideoCodecH265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
}

void DrawPicture(AVFrame* frame, int index)
{
    // A diagonal gradient that moves by three pixels a picture, with a moving bright block.
    for (int y = 0; y < frame->height; ++y) {
        for (int x = 0; x < frame->width; ++x) {
            // The cast keeps the low eight bits, so the gradient wraps: x 159, y 119 and index 29
            // add up to 365, stored as 109.
            frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(x + y + index * 3);
        }
    }
    for (int y = 0; y < frame->height / 2; ++y) {
        for (int x = 0; x < frame->width / 2; ++x) {
            frame->data[1][y * frame->linesize[1] + x] = static_cast<uint8_t>(128 + y + index);
            frame->data[2][y * frame->linesize[2] + x] = static_cast<uint8_t>(64 + x + index * 2);
        }
    }
    // The block moves four pixels a picture and starts over before leaving the right edge: at
    // width 160 the divisor is 144, so picture 35 has it at 140 and picture 36 at 0. The lower
    // bound of 1 prevents a division by zero at width 16.
    const int bx = (index * 4) % std::max(1, frame->width - 16);
    for (int y = 8; y < 24 && y < frame->height; ++y) {
        for (int x = bx; x < bx + 16; ++x) {
            frame->data[0][y * frame->linesize[0] + x] = 235;
        }
    }
}

void Collect(AVCodecContext* ctx, AVPacket* pkt, std::vector<EncodedPicture>& out)
{
    // Reads until the encoder reports that it needs input or has ended. The payload is copied
    // before the unref, which gives up the packet's buffer so that the packet can be reused.
    while (avcodec_receive_packet(ctx, pkt) == 0) {
        EncodedPicture picture;
        picture.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        picture.payload.assign(pkt->data, pkt->data + pkt->size);
        out.push_back(std::move(picture));
        av_packet_unref(pkt);
    }
}

}  // namespace

std::vector<EncodedPicture> EncodePictures(const StreamSpec& spec, int count)
{
    // This setting is global to libavutil, so it silences the decoders of the whole test process
    // too.
    av_log_set_level(AV_LOG_QUIET);
    std::vector<EncodedPicture> out;
    const AVCodecID id = IdOf(spec.codec);
    // Looked up by name because the private options set below belong to these two encoders;
    // another encoder of the same codec would not know them.
    const AVCodec* codec = avcodec_find_encoder_by_name(id == AV_CODEC_ID_HEVC ? "libx265" : "libx264");
    if (codec == nullptr) {
        return out;
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = spec.width;
    ctx->height = spec.height;
    ctx->time_base = AVRational{1, spec.fps};
    ctx->framerate = AVRational{spec.fps, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->gop_size = spec.gop;
    // An equal minimum and maximum distance, with scene cut detection off for x264, keeps key
    // frames on the grid that tests count on.
    ctx->keyint_min = spec.gop;
    // Without B-frames the coding order is the display order, which lets callers match payloads to
    // pictures by index.
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    ctx->bit_rate = static_cast<int64_t>(spec.width) * spec.height * 2;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    if (id == AV_CODEC_ID_HEVC) {
        av_opt_set(ctx->priv_data, "x265-params", "log-level=none:pools=none:frame-threads=1", 0);
    } else {
        av_opt_set(ctx->priv_data, "x264-params", "sliced-threads=0:scenecut=0", 0);
    }
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = spec.width;
        frame->height = spec.height;
        av_frame_get_buffer(frame, 0);
        for (int i = 0; i < count; ++i) {
            // The encoder may still hold a reference to the buffer of the previous picture;
            // drawing into it without this call could alter that picture.
            av_frame_make_writable(frame);
            DrawPicture(frame, i);
            frame->pts = i;
            frame->pict_type = i % spec.gop == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
            if (avcodec_send_frame(ctx, frame) < 0) {
                break;
            }
            Collect(ctx, pkt, out);
        }
        // A null frame starts the flush, and the second Collect picks up what the encoder still
        // held.
        avcodec_send_frame(ctx, nullptr);
        Collect(ctx, pkt, out);
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

std::vector<uint8_t> FramePicture(const StreamSpec& spec, const EncodedPicture& picture, uint32_t packedTime)
{
    // Starts at the largest header size, then shrinks to what was written, so the payload follows
    // the header directly.
    std::vector<uint8_t> out(framing::kMaxHeaderSize);
    const uint32_t length = static_cast<uint32_t>(picture.payload.size());
    const size_t header = picture.key
        ? framing::WriteKeyHeader(out.data(),
                                  spec.headerCodec >= 0 ? static_cast<uint8_t>(spec.headerCodec) : spec.codec, static_cast<uint8_t>(spec.fps),
                                  static_cast<uint32_t>(spec.width), static_cast<uint32_t>(spec.height),
                                  packedTime, length)
        : framing::WritePredictedHeader(out.data(), length);
    out.resize(header);
    out.insert(out.end(), picture.payload.begin(), picture.payload.end());
    return out;
}

std::vector<uint8_t> FrameStream(const StreamSpec& spec, const std::vector<EncodedPicture>& pictures)
{
    std::vector<uint8_t> out;
    for (const EncodedPicture& picture : pictures) {
        const std::vector<uint8_t> framed = FramePicture(spec, picture);
        out.insert(out.end(), framed.begin(), framed.end());
    }
    return out;
}

std::vector<uint8_t> FrameAudio(uint8_t codec, const std::vector<uint8_t>& samples)
{
    std::vector<uint8_t> out(framing::kShortHeaderSize);
    // The length field has 16 bits, so the samples must stay below 65536 bytes for the header to
    // match them.
    framing::WriteAudioHeader(out.data(), codec, 2, static_cast<uint16_t>(samples.size()));
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

std::vector<std::vector<uint8_t>> ReferenceDecode(const StreamSpec& spec,
                                                  const std::vector<EncodedPicture>& pictures)
{
    std::vector<std::vector<uint8_t>> out;
    const AVCodec* codec = avcodec_find_decoder(IdOf(spec.codec));
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    auto take = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            std::vector<uint8_t> yuv;
            // Sizes are rounded down to even, so each chroma plane is exactly half as wide and
            // high. Rows are copied one by one because a decoder's line size may exceed the width;
            // 160x120 gives 19200 + 2 * 4800 = 28800 bytes.
            const int w = frame->width & ~1;
            const int h = frame->height & ~1;
            for (int plane = 0; plane < 3; ++plane) {
                const int pw = plane == 0 ? w : w / 2;
                const int ph = plane == 0 ? h : h / 2;
                for (int y = 0; y < ph; ++y) {
                    const uint8_t* row = frame->data[plane] + y * frame->linesize[plane];
                    yuv.insert(yuv.end(), row, row + pw);
                }
            }
            out.push_back(std::move(yuv));
            av_frame_unref(frame);
        }
    };
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        for (const EncodedPicture& picture : pictures) {
            // Allocates the zeroed padding past the payload that libavcodec decoders may read,
            // which the payload vector does not have.
            av_new_packet(pkt, static_cast<int>(picture.payload.size()));
            std::memcpy(pkt->data, picture.payload.data(), picture.payload.size());
            avcodec_send_packet(ctx, pkt);
            av_packet_unref(pkt);
            take();
        }
        avcodec_send_packet(ctx, nullptr);
        take();
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

}  // namespace testing_playapi
