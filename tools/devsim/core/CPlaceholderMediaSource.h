// Media of fixed synthetic bytes shaped like an H.264 stream (one key frame a second).
// It costs nothing to make, so tests and benchmarks that only count frames use it; it does not
// decode to a picture.
#pragma once

#include <map>
#include <mutex>
#include <tuple>

#include "tools/devsim/core/IMediaSource.h"

namespace devsim {

class CPlaceholderMediaSource final : public IMediaSource {
public:
    std::shared_ptr<const SimVideoLoop> VideoLoop(const SimStreamShape& shape) override;
    std::vector<uint8_t> AudioBlock(uint64_t index) override;

private:
    std::mutex m_mutex;
    std::map<std::tuple<int, int, int>, std::shared_ptr<const SimVideoLoop>> m_loops;
};

}  // namespace devsim
