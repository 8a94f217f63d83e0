#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace devsim {

// Tells a streaming thread which frame is due at a fixed frame rate. Time is read through an
// injectable function so tests step a fake clock instead of sleeping. Frame i falls due at
// start + i / fps; frame 0 at the start itself. Computed from the start, never summed, so a
// stream does not drift however long it runs.
//
// Immutable after construction: any thread may call it, as long as the clock function may be
// called from that thread.
class CFramePacer {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using ClockFunction = std::function<TimePoint()>;

    // fps below 1 is taken as 1.
    CFramePacer(int fps, TimePoint start, ClockFunction clock);
    // Starts now on the steady clock.
    explicit CFramePacer(int fps);

    int Fps() const { return m_fps; }
    TimePoint Start() const { return m_start; }
    TimePoint Now() const { return m_clock(); }

    // How many frames have fallen due by `now` (0 before the start).
    int64_t DueCount(TimePoint now) const;
    int64_t DueCount() const { return DueCount(m_clock()); }

    // When frame `index` falls due: the time to wait for before sending it.
    TimePoint DueTime(int64_t index) const;

private:
    int m_fps;
    TimePoint m_start;
    ClockFunction m_clock;
};

} // namespace devsim
