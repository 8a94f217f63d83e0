// A play clock that stands still unless a paced port waits on it: then it jumps to the deadline
// and notes how long that wait would have been, so pacing is checked without waiting for real.
// Tests that feed a real-time port a whole stream and check every picture use it: on the real
// clock a loaded machine can leave a queued frame waiting past the live lag limit, and the port
// rightly skips ahead to stay live, dropping the very frames the test is about. Here no frame is
// ever late; skipping ahead is the subject of the tests that keep real time or their own clock.
#pragma once

#include "platform/playapi/PlayClock.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace testing_playapi {

class StillClock final : public playapi::PlayClock {
public:
    TimePoint Now() override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void WaitUntil(std::condition_variable&, std::unique_lock<std::mutex>&, TimePoint deadline) override
    {
        std::lock_guard lock(m_mutex);
        m_waits.push_back(deadline - m_now);
        m_now = std::max(m_now, deadline);
    }
    std::vector<Duration> Waits()
    {
        std::lock_guard lock(m_mutex);
        return m_waits;
    }
    void ClearWaits()
    {
        std::lock_guard lock(m_mutex);
        m_waits.clear();
    }

private:
    std::mutex m_mutex;
    TimePoint m_now{};
    std::vector<Duration> m_waits;
};

}  // namespace testing_playapi
