// A play clock that stands still unless a paced port waits on it (then it jumps to the deadline).
// Tests that feed a real-time port a whole stream and check every picture use it: on the real
// clock a loaded machine can leave a queued frame waiting past the live lag limit, and the port
// rightly skips ahead to stay live, dropping the very frames the test is about. Here no frame is
// ever late; skipping ahead is the subject of the tests that keep real time or their own clock.
#pragma once

#include "platform/playapi/PlayClock.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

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
        m_now = std::max(m_now, deadline);
    }

private:
    std::mutex m_mutex;
    TimePoint m_now{};
};

}  // namespace testing_playapi
