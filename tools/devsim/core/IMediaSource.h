// Where a simulated device's pictures and sound come from.
//
// A source prepares a short loop of encoded frames per stream shape once; every stream that
// plays it replays the same bytes with its own time stamps, so many channels cost no encoding.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace devsim {

enum class SimCodec : uint8_t { H264 = 0, H265 = 1 };

struct SimFrame {
    std::shared_ptr<const std::vector<uint8_t>> data;  // Annex B bytes of one picture
    bool key = false;
};

struct SimVideoLoop {
    std::vector<SimFrame> frames;
    int width = 0;
    int height = 0;
    int fps = 25;
    SimCodec codec = SimCodec::H264;
};

struct SimStreamShape {
    int channel = 0;      // 0-based; sources may burn it into the picture
    int width = 704;
    int height = 576;
    int fps = 25;
};

class IMediaSource {
public:
    virtual ~IMediaSource() = default;
    // The loop for a stream of this shape. Called from session threads; must be thread-safe.
    // Never null; a loop always starts with a key frame.
    virtual std::shared_ptr<const SimVideoLoop> VideoLoop(const SimStreamShape& shape) = 0;
    // One 20 ms block of G.711 audio at 8000 Hz (160 bytes) for talk and stream audio.
    virtual std::vector<uint8_t> AudioBlock(uint64_t index) = 0;
};

}  // namespace devsim
