#include "CFramePacer.h"

#include <algorithm>

namespace devsim {

namespace {
constexpr int64_t kNanosPerSecond = 1'000'000'000;
}

CFramePacer::CFramePacer(int fps, TimePoint start, ClockFunction clock)
    : m_fps(std::max(fps, 1)), m_start(start), m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return std::chrono::steady_clock::now(); };
}

CFramePacer::CFramePacer(int fps)
    : CFramePacer(fps, std::chrono::steady_clock::now(), [] { return std::chrono::steady_clock::now(); })
{
}

int64_t CFramePacer::DueCount(TimePoint now) const
{
    if (now < m_start)
        return 0;
    const int64_t elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_start).count();
    // Whole seconds and the rest apart, so the product cannot overflow.
    return elapsed / kNanosPerSecond * m_fps + elapsed % kNanosPerSecond * m_fps / kNanosPerSecond + 1;
}

CFramePacer::TimePoint CFramePacer::DueTime(int64_t index) const
{
    if (index <= 0)
        return m_start;
    // Rounded up, so a frame is never due before DueCount counts it.
    const int64_t nanos = index / m_fps * kNanosPerSecond
                          + (index % m_fps * kNanosPerSecond + m_fps - 1) / m_fps;
    return m_start + std::chrono::duration_cast<TimePoint::duration>(std::chrono::nanoseconds(nanos));
}

} // namespace devsim
