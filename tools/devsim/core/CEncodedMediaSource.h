// Media of real encoded test pictures (moving pattern, burnt-in clock and channel number) from
// the media library: each stream shape is encoded once and shared by every stream of that
// shape. When encoding is impossible (codec missing) the placeholder bytes are served instead,
// so a device still streams.
#pragma once

#include <map>
#include <mutex>
#include <tuple>

#include "tools/devsim/core/CPlaceholderMediaSource.h"
#include "tools/devsim/core/IMediaSource.h"

namespace devsim {

class CEncodedMediaSource final : public IMediaSource {
public:
    // Encodes the loops of these shapes now, on up to `threads` threads, so that the first
    // clients do not wait for encoding.
    void Prepare(const std::vector<SimStreamShape>& shapes, int threads);

    std::shared_ptr<const SimVideoLoop> VideoLoop(const SimStreamShape& shape) override;
    std::vector<uint8_t> AudioBlock(uint64_t index) override;

private:
    std::mutex m_mutex;
    std::map<std::tuple<int, int, int, int>, std::shared_ptr<const SimVideoLoop>> m_loops;
    std::vector<std::vector<uint8_t>> m_audio;  // one second of 20 ms blocks, made once
    CPlaceholderMediaSource m_fallback;
};

}  // namespace devsim
