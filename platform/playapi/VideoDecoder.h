// One libavcodec video decoder (H.264 or H.265) turning packets into Pictures.
//
// Used only by the decode thread of one port. Decoding is single-threaded inside libavcodec:
// a port is one stream among many (36 windows), and frame threading would hold pictures back.
#pragma once

#include "platform/playapi/Picture.h"

#include <cstdint>
#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

struct SwsContext;

namespace playapi {

class VideoDecoder {
public:
    // The picture is the decoder's own buffer, lent for the call; the sink may adjust it in place
    // and may swap its storage out (the decoder refills whatever it gets back).
    using PictureSink = std::function<void(Picture&)>;

    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // True when the codec byte of a key-frame header names a codec we decode.
    static bool Supports(uint8_t codec);

    // (Re)opens for codec; keeps the open decoder when it is that codec already.
    bool Open(uint8_t codec);
    bool IsOpen() const { return m_context != nullptr; }
    uint8_t Codec() const { return m_codec; }
    void Close();

    // Decodes one packet; each picture it yields goes to sink (deliver == false decodes without
    // converting, for catching up to a seek target). False on a decoder error.
    bool Decode(const AVPacket* packet, bool deliver, const PictureSink& sink);
    // Returns the pictures still held by the decoder (end of a file).
    void Drain(const PictureSink& sink);
    // Forgets reference pictures (before a seek or after an error).
    void Flush();
    // On: 8-bit 4:2:0 pictures reach the sink lent (Picture::lent, data untouched) instead of
    // packed; other formats are still converted into data.
    void SetLending(bool on) { m_lend = on; }
    // Packs a lent picture's planes into `out` (data, width, height; out.lent stays as it is).
    static void Pack(const AVFrame* frame, Picture& out);

private:
    bool Receive(bool deliver, const PictureSink& sink);
    bool Convert(const AVFrame* frame);

    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    SwsContext* m_sws = nullptr;
    uint8_t m_codec = 0;
    Picture m_picture;  // reused for every picture: no allocation per frame
    bool m_lend = false;
};

}  // namespace playapi
