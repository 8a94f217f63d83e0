// The clock that paces file playback, replaceable so tests never wait for real time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace playapi {

class PlayClock {
public:
    using Duration = std::chrono::microseconds;
    using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

    virtual ~PlayClock() = default;
    virtual TimePoint Now() = 0;
    // Waits on cv (lock held) until deadline or a notification; returns when either happened.
    virtual void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                           TimePoint deadline) = 0;
};

// Real time.
class SteadyPlayClock final : public PlayClock {
public:
    TimePoint Now() override
    {
        return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
    }
    void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   TimePoint deadline) override
    {
        cv.wait_until(lock, deadline);
    }
};

// The process-wide real clock.
PlayClock& DefaultPlayClock();

}  // namespace playapi
