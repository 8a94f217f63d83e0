#pragma once

#include "VideoCodec.h"
#include "YuvPicture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace devsim {

struct VideoEncoderSettings {
    int width = 704;
    int height = 576;
    int fps = 25;
    VideoCodec codec = VideoCodec::H264;
    int gopLength = 25;      // pictures from one key frame to the next
    int bitrateKbps = 1024;
    int threads = 1;         // encoder threads; 0 lets the encoder choose
};

struct EncodedPicture {
    std::vector<uint8_t> bytes;  // one access unit, Annex B
    bool key = false;
    int64_t pictureNumber = 0;   // order of the picture given to Encode, from 0
};

// A low-latency libavcodec encoder for the simulator's streams: no B-frames, no look-ahead,
// a key frame exactly every gopLength pictures, and SPS/PPS (VPS for H.265) repeated in front
// of every key frame, so each key frame can start a decoder on its own.
//
// One object belongs to one thread at a time.
class CVideoEncoder {
public:
    // Whether libavcodec has an encoder for the codec (H.264 needs libx264 or another H.264
    // encoder, H.265 libx265 or another).
    static bool IsAvailable(VideoCodec codec);

    // Null with a reason in *error when the encoder is missing or refuses the settings.
    static std::unique_ptr<CVideoEncoder> Open(const VideoEncoderSettings& settings,
                                               std::string* error);

    ~CVideoEncoder();
    CVideoEncoder(const CVideoEncoder&) = delete;
    CVideoEncoder& operator=(const CVideoEncoder&) = delete;

    const VideoEncoderSettings& Settings() const;
    // Name of the libavcodec encoder in use, e.g. "libx264".
    std::string EncoderName() const;

    // Encodes one picture of the configured size; pictures that leave the encoder are appended
    // to `out`. With these settings each picture leaves at once, but callers must not rely on
    // it: Flush collects whatever is left.
    bool Encode(const YuvPlanes& picture, std::vector<EncodedPicture>& out, std::string* error);
    bool Flush(std::vector<EncodedPicture>& out, std::string* error);

private:
    struct Impl;
    explicit CVideoEncoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace devsim
