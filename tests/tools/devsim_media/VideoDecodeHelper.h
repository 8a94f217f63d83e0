#pragma once

#include "media/VideoCodec.h"

#include <cstdint>
#include <memory>
#include <vector>

// Decodes Annex B access units with libavcodec, counting pictures and keeping the luma of the
// last one, so tests can check what a real decoder makes of the simulator's streams.
class VideoDecodeHelper {
public:
    explicit VideoDecodeHelper(devsim::VideoCodec codec);
    ~VideoDecodeHelper();

    // False when the decoder rejects the data.
    bool Feed(const std::vector<uint8_t>& accessUnit);
    bool Flush();

    int Pictures() const { return m_pictures; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool SizeChanged() const { return m_sizeChanged; }
    // Luma of the last decoded picture, packed rows.
    const std::vector<uint8_t>& LastLuma() const { return m_luma; }

private:
    bool Receive();

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int m_pictures = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_sizeChanged = false;
    std::vector<uint8_t> m_luma;
};
