/*
 * Turns raw 4:2:0 pictures into Annex B access units through libavcodec. Open checks the settings,
 * configures and opens the codec context, then allocates the input picture's buffer, and returns
 * an object only when all of that worked. Encode copies the caller's picture into that one reused
 * frame, numbers it and sends it; Drain then collects the packets that are ready. Key pictures
 * pass through EnsureParameterSets on the way out. Flush ends the stream, so it belongs after the
 * last Encode.
 */
#include "CVideoEncoder.h"

#include "AnnexB.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>

namespace devsim {

namespace {

// The libav free functions take the address of a pointer and null it. Here that is the deleter's
// own parameter, which is enough because unique_ptr drops its copy itself.
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Callers may pass a null error pointer when they do not want the reason.
void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

// The x264/x265 wrappers say hello at info level for every encoder they open; with a hundred
// channels that buries anything useful. Only the default level is lowered, so a program that
// chose a level keeps it.
void QuietenEncoderBanners()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (av_log_get_level() == AV_LOG_INFO)
            av_log_set_level(AV_LOG_WARNING);
    });
}

// Prefers the x264 or x265 wrapper, whose private options Open knows how to set, and falls back to
// whatever encoder libavcodec registers for the codec. Null means there is neither.
const AVCodec* FindEncoder(VideoCodec codec)
{
    const char* preferred = codec == VideoCodec::H264 ? "libx264" : "libx265";
    if (const AVCodec* c = avcodec_find_encoder_by_name(preferred))
        return c;
    return avcodec_find_encoder(codec == VideoCodec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
}

} // namespace

// Holds the libav objects, so the header needs no FFmpeg includes. The unique_ptrs free them on
// each early return from Open as well as on destruction.
struct CVideoEncoder::Impl {
    VideoEncoderSettings settings;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> context;
    std::unique_ptr<AVFrame, FrameDeleter> frame;
    std::unique_ptr<AVPacket, PacketDeleter> packet;
    int64_t nextPts = 0;
    // Parameter sets seen on the first key frame, put back in front of any later key frame an
    // encoder sends without them (encoders that cannot repeat headers in-band).
    std::vector<uint8_t> parameterSets;

    bool Drain(std::vector<EncodedPicture>& out, std::string* error);
    void EnsureParameterSets(EncodedPicture& picture);
};

bool CVideoEncoder::IsAvailable(VideoCodec codec)
{
    return FindEncoder(codec) != nullptr;
}

std::unique_ptr<CVideoEncoder> CVideoEncoder::Open(const VideoEncoderSettings& s, std::string* error)
{
    // The even size is required by 4:2:0, where each chroma plane is half as wide and half as
    // high.
    if (s.width < 16 || s.height < 16 || s.width > 4096 || s.height > 4096 || s.width % 2 != 0
        || s.height % 2 != 0) {
        SetError(error, "picture size must be even and between 16 and 4096");
        return nullptr;
    }
    if (s.fps < 1 || s.fps > 120 || s.gopLength < 1 || s.bitrateKbps < 8 || s.threads < 0) {
        SetError(error, "frame rate, key-frame interval or bit rate out of range");
        return nullptr;
    }
    const AVCodec* codec = FindEncoder(s.codec);
    if (!codec) {
        SetError(error, std::string("no ") + std::string(VideoCodecName(s.codec))
                            + " encoder in this libavcodec");
        return nullptr;
    }
    QuietenEncoderBanners();

    auto impl = std::make_unique<Impl>();
    impl->settings = s;
    impl->context.reset(avcodec_alloc_context3(codec));
    impl->frame.reset(av_frame_alloc());
    impl->packet.reset(av_packet_alloc());
    if (!impl->context || !impl->frame || !impl->packet) {
        SetError(error, "out of memory");
        return nullptr;
    }
    AVCodecContext* c = impl->context.get();
    c->width = s.width;
    c->height = s.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one picture, so a pts is simply a picture number and can be handed back as one
    // after encoding.
    c->time_base = AVRational{1, s.fps};
    c->framerate = AVRational{s.fps, 1};
    // Setting the longest and shortest key-frame distance to the same value leaves the encoder no
    // room to move key frames.
    c->gop_size = s.gopLength;
    c->keyint_min = s.gopLength;
    c->max_b_frames = 0;
    // 1024 kbit/s becomes 1024000 bits per second. The peak rate equals the average, and a buffer
    // of the same number of bits holds one second of stream. The buffer size is an int, so the
    // 64-bit rate is capped before the cast.
    c->bit_rate = int64_t{s.bitrateKbps} * 1000;
    c->rc_max_rate = c->bit_rate;
    c->rc_buffer_size = static_cast<int>(std::min<int64_t>(c->bit_rate, INT32_MAX));
    c->thread_count = s.threads;
    // In-band parameter sets: no AV_CODEC_FLAG_GLOBAL_HEADER.
    c->flags &= ~AV_CODEC_FLAG_GLOBAL_HEADER;

    const std::string_view name = codec->name;
    // These private options belong to the two wrappers; another encoder runs with just the generic
    // fields set above.
    if (name == "libx264" || name == "libx265") {
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        av_opt_set(c->priv_data, "tune", "zerolatency", 0);
        av_opt_set_int(c->priv_data, "forced-idr", 1, 0);
        if (name == "libx264") {
            // Headers are repeated at each key frame, and scene-cut detection is off so that a
            // sudden change of picture does not insert a key frame outside the regular interval.
            av_opt_set(c->priv_data, "x264-params", "repeat-headers=1:scenecut=0", 0);
        } else {
            const std::string params = "repeat-headers=1:scenecut=0:bframes=0:log-level=error:keyint="
                                       + std::to_string(s.gopLength)
                                       + ":min-keyint=" + std::to_string(s.gopLength);
            av_opt_set(c->priv_data, "x265-params", params.c_str(), 0);
        }
    }

    // The fields and options above must be set by now, since opening the codec is what applies
    // them.
    if (const int rc = avcodec_open2(c, codec, nullptr); rc < 0) {
        SetError(error, std::string("cannot open ") + codec->name + ": " + AvError(rc));
        return nullptr;
    }
    AVFrame* f = impl->frame.get();
    // Format and size must be filled in first, because av_frame_get_buffer works out the plane
    // sizes from them.
    f->format = AV_PIX_FMT_YUV420P;
    f->width = s.width;
    f->height = s.height;
    if (const int rc = av_frame_get_buffer(f, 0); rc < 0) {
        SetError(error, "cannot allocate a picture: " + AvError(rc));
        return nullptr;
    }
    return std::unique_ptr<CVideoEncoder>(new CVideoEncoder(std::move(impl)));
}

CVideoEncoder::CVideoEncoder(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// Defined here rather than in the header because unique_ptr needs the complete Impl to destroy it.
CVideoEncoder::~CVideoEncoder() = default;

const VideoEncoderSettings& CVideoEncoder::Settings() const
{
    return m_impl->settings;
}

std::string CVideoEncoder::EncoderName() const
{
    return m_impl->context->codec ? m_impl->context->codec->name : "";
}

bool CVideoEncoder::Encode(const YuvPlanes& picture, std::vector<EncodedPicture>& out,
                           std::string* error)
{
    Impl& d = *m_impl;
    // The copies below take their extent from the picture and write into a frame of the configured
    // size, so a larger picture would run past its planes.
    if (picture.width != d.settings.width || picture.height != d.settings.height) {
        SetError(error, "picture size differs from the encoder's");
        return false;
    }
    AVFrame* f = d.frame.get();
    // The encoder may still hold the previous picture's buffer.
    if (const int rc = av_frame_make_writable(f); rc < 0) {
        SetError(error, "cannot get a picture buffer: " + AvError(rc));
        return false;
    }
    // Goes row by row because the strides of source and frame may differ, and either may be wider
    // than the visible picture.
    const auto copyPlane = [](uint8_t* dst, int dstStride, const uint8_t* src, int srcStride,
                              int width, int height) {
        for (int row = 0; row < height; ++row)
            std::memcpy(dst + static_cast<ptrdiff_t>(row) * dstStride,
                        src + static_cast<ptrdiff_t>(row) * srcStride, static_cast<size_t>(width));
    };
    copyPlane(f->data[0], f->linesize[0], picture.y, picture.strideY, picture.width, picture.height);
    copyPlane(f->data[1], f->linesize[1], picture.u, picture.strideU, picture.width / 2,
              picture.height / 2);
    copyPlane(f->data[2], f->linesize[2], picture.v, picture.strideV, picture.width / 2,
              picture.height / 2);

    // With a GOP length of 25, pictures 0, 25, 50 and so on are forced to be key frames; the
    // others are left to the encoder's choice.
    const bool key = d.nextPts % d.settings.gopLength == 0;
    // The number is used up before the send, so a refused picture still takes one and the next
    // picture gets the following number.
    f->pts = d.nextPts++;
    f->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (const int rc = avcodec_send_frame(d.context.get(), f); rc < 0) {
        SetError(error, "encoder refused a picture: " + AvError(rc));
        return false;
    }
    return d.Drain(out, error);
}

// A null frame tells libavcodec that no more input will come, which releases the pictures it still
// holds. AVERROR_EOF means the encoder was flushed before, so a second Flush succeeds and adds
// nothing. Encode is refused from then on.
bool CVideoEncoder::Flush(std::vector<EncodedPicture>& out, std::string* error)
{
    Impl& d = *m_impl;
    const int rc = avcodec_send_frame(d.context.get(), nullptr);
    if (rc < 0 && rc != AVERROR_EOF) {
        SetError(error, "encoder refused to flush: " + AvError(rc));
        return false;
    }
    return d.Drain(out, error);
}

// Empties the encoder after each send, as one picture in may give no packet, one or several.
// Packets taken before a failure stay in out.
bool CVideoEncoder::Impl::Drain(std::vector<EncodedPicture>& out, std::string* error)
{
    for (;;) {
        const int rc = avcodec_receive_packet(context.get(), packet.get());
        // EAGAIN means the encoder wants another picture and EOF that it is fully drained; both
        // are the normal end of this loop.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0) {
            SetError(error, "encoding failed: " + AvError(rc));
            return false;
        }
        EncodedPicture picture;
        // The bytes, flag and number are copied out before the unref, which releases the packet's
        // data and resets its fields.
        picture.bytes.assign(packet->data, packet->data + packet->size);
        picture.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        picture.pictureNumber = packet->pts;
        av_packet_unref(packet.get());
        if (picture.key)
            EnsureParameterSets(picture);
        out.push_back(std::move(picture));
    }
}

// Looks for parameter sets in a key picture. The first picture that has them fills the saved copy;
// a later one without them gets that copy put in front. If none have been seen yet, the picture
// goes out unchanged.
void CVideoEncoder::Impl::EnsureParameterSets(EncodedPicture& picture)
{
    const std::vector<NalUnit> units = SplitAnnexB(settings.codec, picture.bytes);
    const bool hasSets = std::any_of(units.begin(), units.end(), [this](const NalUnit& u) {
        return IsParameterSet(settings.codec, u.type);
    });
    if (hasSets) {
        // Saved once and then kept, so later key frames with their own sets do not make the copy
        // grow.
        if (parameterSets.empty()) {
            for (const NalUnit& u : units) {
                if (!IsParameterSet(settings.codec, u.type))
                    continue;
                static constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
                // Each saved unit gets a four-byte start code, so the copy is valid Annex B and
                // can go directly in front of a picture.
                parameterSets.insert(parameterSets.end(), std::begin(kStartCode), std::end(kStartCode));
                parameterSets.insert(parameterSets.end(), picture.bytes.begin() + static_cast<ptrdiff_t>(u.offset),
                                     picture.bytes.begin() + static_cast<ptrdiff_t>(u.offset + u.size));
            }
        }
        return;
    }
    if (!parameterSets.empty())
        picture.bytes.insert(picture.bytes.begin(), parameterSets.begin(), parameterSets.end());
}

} // namespace devsim
