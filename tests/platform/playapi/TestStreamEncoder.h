// Test streams made on the spot with libavcodec's encoders (H.264 through libx264, H.265 through
// libx265): a moving picture, encoded without B-frames, framed the way adapters frame device
// streams. Shared by the play library's tests, the binding's tests, the fuzz seeds and the
// benchmark.
#pragma once

#include "platform/framing/frame_header.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testing_playapi {

struct EncodedPicture {
    bool key = false;
    std::vector<uint8_t> payload;  // Annex B
};

struct StreamSpec {
    int width = 160;
    int height = 120;
    int fps = 25;
    int gop = 10;
    uint8_t codec = framing::kVideoCodecH264;
    int headerCodec = -1;  // codec byte written into key headers when not the codec's own
};

// Encodes count pictures. Empty on an encoder failure (reported through ADD_FAILURE by callers).
std::vector<EncodedPicture> EncodePictures(const StreamSpec& spec, int count);

// Header and payload of one picture, as an adapter hands them over.
std::vector<uint8_t> FramePicture(const StreamSpec& spec, const EncodedPicture& picture,
                                  uint32_t packedTime = framing::PackFrameTime({2024, 5, 6, 7, 8, 9}));
// All pictures framed back to back.
std::vector<uint8_t> FrameStream(const StreamSpec& spec, const std::vector<EncodedPicture>& pictures);
// One framed audio frame.
std::vector<uint8_t> FrameAudio(uint8_t codec, const std::vector<uint8_t>& samples);

// The pictures plain libavcodec makes of the payloads, each as tightly packed YUV 4:2:0.
std::vector<std::vector<uint8_t>> ReferenceDecode(const StreamSpec& spec,
                                                  const std::vector<EncodedPicture>& pictures);

}  // namespace testing_playapi
