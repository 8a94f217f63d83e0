#pragma once

#include "CVideoLoop.h"
#include "VideoLoopParams.h"

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace devsim {

// Shares encoded loops between streams: equal parameters are encoded once, by the first
// caller, while later callers for the same parameters wait for that encode instead of
// starting their own. Different parameters encode side by side on their callers' threads.
// Loops stay until Clear, so a stream that stops and starts again costs nothing.
//
// All methods may be called from any thread.
class CVideoLoopCache {
public:
    struct Result {
        std::shared_ptr<const CVideoLoop> loop;  // null on failure
        std::string error;                       // why, when loop is null
    };

    // One cache for the whole process, so simulators embedded side by side in one test run
    // share their loops too.
    static CVideoLoopCache& Shared();

    Result Get(const VideoLoopParams& params);

    // Encodes every listed loop not cached yet on up to `threads` threads and returns when all
    // are done; for warming a simulator's channels before clients arrive.
    void Prepare(const std::vector<VideoLoopParams>& list, int threads);

    size_t Size() const;
    void Clear();

private:
    mutable std::mutex m_mutex;  // guards m_loops
    std::map<VideoLoopParams, std::shared_future<Result>> m_loops;
};

} // namespace devsim
