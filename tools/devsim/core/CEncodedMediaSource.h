// Media of real encoded test pictures (moving pattern, burnt-in clock and channel number) from
// the media library: each stream shape is encoded once and shared by every stream of that
// shape. When encoding is impossible (codec missing) the placeholder bytes are served instead,
// so a device still streams.
//
// A numbered source burns each picture's place in its loop into the picture (CFrameCode) and
// makes the loops longer, so that whoever sees a picture can tell which one of a stream it is.
#pragma once

#include <map>
#include <mutex>
#include <tuple>

#include "media/VideoLoopParams.h"
#include "tools/devsim/core/CPlaceholderMediaSource.h"
#include "tools/devsim/core/IMediaSource.h"

namespace devsim {

class CEncodedMediaSource final : public IMediaSource {
public:
    CEncodedMediaSource() = default;
    // Numbered loops of `loopSeconds` (at most 256 pictures at a stream's rate); 0 is the
    // plain source.
    explicit CEncodedMediaSource(int numberedLoopSeconds) : m_numberedLoopSeconds(numberedLoopSeconds) {}

    // Encodes the loops of these shapes now, on up to `threads` threads, so that the first
    // clients do not wait for encoding.
    void Prepare(const std::vector<SimStreamShape>& shapes, int threads);

    std::shared_ptr<const SimVideoLoop> VideoLoop(const SimStreamShape& shape) override;
    std::vector<uint8_t> AudioBlock(uint64_t index) override;

private:
    VideoLoopParams ParamsOf(const SimStreamShape& shape) const;

    const int m_numberedLoopSeconds = 0;
    std::mutex m_mutex;
    std::map<std::tuple<int, int, int, int>, std::shared_ptr<const SimVideoLoop>> m_loops;
    std::vector<std::vector<uint8_t>> m_audio;  // one second of 20 ms blocks, made once
    CPlaceholderMediaSource m_fallback;
};

}  // namespace devsim
