/*
 * Hands out encoded loops keyed by their parameters, using a map of shared futures that stand for
 * finished and running encodes alike. The first Get for a key stores a future under the lock,
 * encodes without it and then fulfils the promise, while later calls for that key wait on the same
 * future. Prepare spreads Get calls over several threads and drops the results, since the map
 * keeps the loops.
 */
#include "CVideoLoopCache.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>

namespace devsim {

CVideoLoopCache& CVideoLoopCache::Shared()
{
    static CVideoLoopCache cache;
    return cache;
}

CVideoLoopCache::Result CVideoLoopCache::Get(const VideoLoopParams& params)
{
    // Engaged only in the call that inserted the map entry, so it also marks who has to encode.
    std::optional<std::promise<Result>> promise;
    std::shared_future<Result> future;
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_loops.find(params); it != m_loops.end()) {
            future = it->second;
        } else {
            promise.emplace();
            future = promise->get_future().share();
            m_loops.emplace(params, future);
        }
    }
    if (promise) {
        // Encoding runs outside the lock so other parameters are not held up.
        Result result;
        try {
            result.loop = CVideoLoop::Create(params, &result.error);
        } catch (const std::exception& e) {
            result.error = e.what();
        }
        if (!result.loop && result.error.empty())
            result.error = "cannot encode the loop";
        // Fulfilled on failure too, so waiting callers get the error text instead of a broken
        // promise.
        promise->set_value(result);
        if (!result.loop) {
            // Callers already waiting see this failure; the next one tries again.
            std::lock_guard lock(m_mutex);
            if (const auto it = m_loops.find(params); it != m_loops.end())
                m_loops.erase(it);
        }
    }
    return future.get();
}

void CVideoLoopCache::Prepare(const std::vector<VideoLoopParams>& list, int threads)
{
    const auto workers = static_cast<size_t>(std::clamp(threads, 1, 64));
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < list.size(); i = next++)
            Get(list[i]);
    };
    std::vector<std::jthread> pool;
    // The calling thread works as well, hence the start at 1: 4 threads and 10 entries start
    // three, a single entry none. The pool is declared last, so its threads are joined before next
    // and work go away.
    for (size_t t = 1; t < std::min(workers, list.size()); ++t)
        pool.emplace_back(work);
    work();
}

size_t CVideoLoopCache::Size() const
{
    std::lock_guard lock(m_mutex);
    return m_loops.size();
}

void CVideoLoopCache::Clear()
{
    std::lock_guard lock(m_mutex);
    m_loops.clear();
}

} // namespace devsim
