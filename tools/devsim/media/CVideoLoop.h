#pragma once

#include "EncodedVideoFrame.h"
#include "VideoLoopParams.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace devsim {

// A short loop of the moving test picture, encoded once, then handed out forever: frame
// `sequence` of a stream is picture sequence % FrameCount() of the loop with a time stamp that
// keeps counting across the wrap. Handing out a frame copies a shared pointer and a few
// integers, so any number of streams cost no encoding.
//
// Immutable after Create: every method may be called from any thread.
class CVideoLoop {
public:
    // Null with a reason in *error when the codec is missing or the parameters are refused.
    static std::shared_ptr<const CVideoLoop> Create(const VideoLoopParams& params, std::string* error);

    const VideoLoopParams& Params() const { return m_params; }
    int FrameCount() const { return static_cast<int>(m_pictures.size()); }
    // Sum of the encoded sizes of one pass of the loop.
    size_t TotalBytes() const { return m_totalBytes; }
    // Time spent rendering and encoding at creation.
    std::chrono::microseconds EncodeTime() const { return m_encodeTime; }
    std::string EncoderName() const { return m_encoderName; }

    // Frame `sequence` (>= 0) of a stream whose frame 0 has presentation time ptsBaseMs.
    // Time stamps advance by 1000 / fps ms per frame without drift (computed from the
    // sequence, not summed), so they strictly increase for any fps up to 1000.
    EncodedVideoFrame Frame(int64_t sequence, int64_t ptsBaseMs = 0) const;

    // The first key frame at or after `sequence`: where a stream that joins late or skips
    // ahead after a stall resumes.
    int64_t NextKeySequence(int64_t sequence) const;

    bool IsKey(int index) const { return m_pictures[static_cast<size_t>(index)].key; }

private:
    struct Picture {
        std::shared_ptr<const std::vector<uint8_t>> bytes;
        bool key = false;
    };

    CVideoLoop() = default;

    VideoLoopParams m_params;
    std::vector<Picture> m_pictures;
    size_t m_totalBytes = 0;
    std::chrono::microseconds m_encodeTime{0};
    std::string m_encoderName;
};

} // namespace devsim
