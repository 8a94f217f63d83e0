/*
 * Feeds compressed packets to libavcodec and hands the decoded pictures to a sink as 4:2:0 planes
 * of even width and height. Decode fails until Open has succeeded. Decode and Drain send input,
 * then Receive empties the decoder and lends, converts or discards each frame. These steps share
 * m_frame and m_picture, so a sink must not call back into the same decoder.
 */
#include "platform/playapi/VideoDecoder.h"

#include "platform/framing/frame_header.h"
#include "platform/playapi/LibraryLog.h"

#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace playapi {

namespace {

// The protected flag is masked off first, so a protected stream maps to the same decoder as a
// plain one.
AVCodecID CodecIdOf(uint8_t codec)
{
    switch (codec & ~framing::kVideoCodecProtectedFlag) {
    case framing::kVideoCodecH264:
        return AV_CODEC_ID_H264;
    case framing::kVideoCodecH265:
        return AV_CODEC_ID_HEVC;
    default:
        return AV_CODEC_ID_NONE;
    }
}

void CopyPlane(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int width, int rows)
{
    // A single memcpy works only when neither side pads its rows. A 1918-wide plane with a source
    // stride of 1920 is copied row by row.
    if (srcStride == dstStride && srcStride == width) {
        std::memcpy(dst, src, static_cast<size_t>(width) * static_cast<size_t>(rows));
        return;
    }
    for (int y = 0; y < rows; ++y) {
        std::memcpy(dst + static_cast<ptrdiff_t>(y) * dstStride,
                    src + static_cast<ptrdiff_t>(y) * srcStride, static_cast<size_t>(width));
    }
}

}  // namespace

VideoDecoder::VideoDecoder() : m_frame(av_frame_alloc())
{
    // A damaged frame makes libavcodec complain; that belongs in the log, not on the console.
    TakeOverCodecLog();
}

VideoDecoder::~VideoDecoder()
{
    Close();
    av_frame_free(&m_frame);
}

bool VideoDecoder::Supports(uint8_t codec)
{
    const AVCodecID id = CodecIdOf(codec);
    return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr;
}

bool VideoDecoder::Open(uint8_t codec)
{
    const AVCodecID id = CodecIdOf(codec);
    if (m_context != nullptr && m_context->codec_id == id) {
        // The byte can differ in its protected flag alone, so it is stored even though the decoder
        // is kept.
        m_codec = codec;
        return true;
    }
    Close();
    const AVCodec* decoder = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
    if (decoder == nullptr || m_frame == nullptr) {
        return false;
    }
    m_context = avcodec_alloc_context3(decoder);
    if (m_context == nullptr) {
        return false;
    }
    m_context->thread_count = 1;
    m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(m_context, decoder, nullptr) < 0) {
        avcodec_free_context(&m_context);
        return false;
    }
    m_codec = codec;
    return true;
}

void VideoDecoder::Close()
{
    // Both free calls accept null, so this also works on a decoder that never opened.
    // avcodec_free_context nulls its pointer itself; sws_freeContext does not.
    avcodec_free_context(&m_context);
    sws_freeContext(m_sws);
    m_sws = nullptr;
    m_codec = 0;
}

bool VideoDecoder::Decode(const AVPacket* packet, bool deliver, const PictureSink& sink)
{
    if (m_context == nullptr || packet == nullptr) {
        return false;
    }
    int rc = avcodec_send_packet(m_context, packet);
    if (rc == AVERROR(EAGAIN)) {
        // The decoder wants its output taken first; take it and send again.
        if (!Receive(deliver, sink)) {
            return false;
        }
        rc = avcodec_send_packet(m_context, packet);
    }
    if (rc < 0) {
        return false;
    }
    return Receive(deliver, sink);
}

void VideoDecoder::Drain(const PictureSink& sink)
{
    if (m_context == nullptr) {
        return;
    }
    // A null packet puts libavcodec into draining mode, where it accepts no more packets until the
    // flush below.
    if (avcodec_send_packet(m_context, nullptr) >= 0) {
        Receive(true, sink);
    }
    avcodec_flush_buffers(m_context);
}

void VideoDecoder::Flush()
{
    if (m_context != nullptr) {
        avcodec_flush_buffers(m_context);
    }
}

bool VideoDecoder::Receive(bool deliver, const PictureSink& sink)
{
    for (;;) {
        const int rc = avcodec_receive_frame(m_context, m_frame);
        // Neither code is an error: EAGAIN means more input is needed, AVERROR_EOF that draining
        // is complete.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return true;
        }
        if (rc < 0) {
            return false;
        }
        const auto format = static_cast<AVPixelFormat>(m_frame->format);
        // A picture one pixel wide or high is not lent, because 1 & ~1 is 0; it goes to Convert,
        // which rejects it.
        const bool lend = deliver && m_lend && (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) &&
                          (m_frame->width & ~1) > 0 && (m_frame->height & ~1) > 0;
        m_picture.lent = nullptr;
        if (lend) {
            m_picture.width = m_frame->width & ~1;
            m_picture.height = m_frame->height & ~1;
            m_picture.lent = m_frame;
        }
        const bool ok = !deliver || lend || Convert(m_frame);
        if (ok && deliver) {
            sink(m_picture);
        }
        // Cleared before the unref releases the planes, so m_picture does not keep a frame whose
        // data is gone.
        m_picture.lent = nullptr;
        av_frame_unref(m_frame);
        if (!ok) {
            return false;
        }
    }
}

// Rows are copied without their padding and odd edges are cut: 1921x1081 becomes 1920x1080, with
// 2073600 bytes of Y and 518400 each of U and V.
void VideoDecoder::Pack(const AVFrame* frame, Picture& out)
{
    const int width = frame->width & ~1;
    const int height = frame->height & ~1;
    out.width = width;
    out.height = height;
    out.data.resize(out.Size());
    CopyPlane(out.Y(), width, frame->data[0], frame->linesize[0], width, height);
    CopyPlane(out.U(), width / 2, frame->data[1], frame->linesize[1], width / 2, height / 2);
    CopyPlane(out.V(), width / 2, frame->data[2], frame->linesize[2], width / 2, height / 2);
}

bool VideoDecoder::Convert(const AVFrame* frame)
{
    // The callback's layout has no room for odd sizes: the last odd row/column is left out.
    const int width = frame->width & ~1;
    const int height = frame->height & ~1;
    if (width <= 0 || height <= 0) {
        return false;
    }
    m_picture.width = width;
    m_picture.height = height;
    m_picture.data.resize(m_picture.Size());
    // Taken after the resize, which may move the storage.
    uint8_t* dst[4] = {m_picture.Y(), m_picture.U(), m_picture.V(), nullptr};
    int dstStride[4] = {width, width / 2, width / 2, 0};

    const auto format = static_cast<AVPixelFormat>(frame->format);
    if (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) {
        Pack(frame, m_picture);
        return true;
    }
    // 4:2:2, 4:4:4 or deeper samples (H.265 main 10): one swscale pass into our layout.
    m_sws = sws_getCachedContext(m_sws, frame->width, frame->height, format, width, height,
                                 AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // The cached context is reused while sizes and format stay the same; otherwise swscale frees
    // it and makes a new one, so a null result leaks nothing.
    if (m_sws == nullptr) {
        return false;
    }
    return sws_scale(m_sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride) > 0;
}

}  // namespace playapi
