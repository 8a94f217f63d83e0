/*
 * Sends one access unit at a time to a libavcodec decoder and takes out whatever pictures are
 * ready before returning, so the decoder can accept the next unit. Each picture overwrites the
 * stored size and luma and raises the count. Flush comes last: it releases delayed pictures, and
 * the decoder refuses further data afterwards.
 */
#include "VideoDecodeHelper.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cstring>
#include <stdexcept>

// The free functions accept null members, so a constructor that throws halfway still releases what
// it had allocated.
struct VideoDecodeHelper::Impl {
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Impl()
    {
        avcodec_free_context(&context);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
};

VideoDecodeHelper::VideoDecodeHelper(devsim::VideoCodec codec) : m_impl(std::make_unique<Impl>())
{
    const AVCodec* decoder = avcodec_find_decoder(
        codec == devsim::VideoCodec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
    if (!decoder)
        throw std::runtime_error("no decoder");
    m_impl->context = avcodec_alloc_context3(decoder);
    m_impl->context->thread_count = 1;
    m_impl->frame = av_frame_alloc();
    m_impl->packet = av_packet_alloc();
    if (avcodec_open2(m_impl->context, decoder, nullptr) < 0)
        throw std::runtime_error("cannot open decoder");
}

VideoDecodeHelper::~VideoDecodeHelper() = default;

bool VideoDecodeHelper::Feed(const std::vector<uint8_t>& accessUnit)
{
    // The packet is a copy because libavcodec needs padding bytes after the data, which
    // av_new_packet adds and a plain vector lacks.
    if (av_new_packet(m_impl->packet, static_cast<int>(accessUnit.size())) < 0)
        return false;
    std::memcpy(m_impl->packet->data, accessUnit.data(), accessUnit.size());
    const int rc = avcodec_send_packet(m_impl->context, m_impl->packet);
    av_packet_unref(m_impl->packet);
    return rc >= 0 && Receive();
}

bool VideoDecodeHelper::Flush()
{
    if (avcodec_send_packet(m_impl->context, nullptr) < 0)
        return false;
    return Receive();
}

bool VideoDecodeHelper::Receive()
{
    for (;;) {
        const int rc = avcodec_receive_frame(m_impl->context, m_impl->frame);
        // EAGAIN asks for more input and EOF ends draining, so both count as success.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return false;
        const AVFrame* f = m_impl->frame;
        // The comparison must precede the update, and the first picture has nothing to differ
        // from.
        if (m_pictures > 0 && (f->width != m_width || f->height != m_height))
            m_sizeChanged = true;
        m_width = f->width;
        m_height = f->height;
        m_luma.resize(static_cast<size_t>(m_width) * static_cast<size_t>(m_height));
        // Rows are copied singly because linesize may exceed the width through padding.
        for (int row = 0; row < m_height; ++row)
            std::memcpy(m_luma.data() + static_cast<size_t>(row) * static_cast<size_t>(m_width),
                        f->data[0] + static_cast<ptrdiff_t>(row) * f->linesize[0],
                        static_cast<size_t>(m_width));
        ++m_pictures;
        av_frame_unref(m_impl->frame);
    }
}
