/*
 * Works out heartbeat and silence deadlines for a connection and sits in poll until data, silence
 * or an error ends the wait. LinkTimingFrom yields the timing a CLinkWatch is built with, and
 * WaitReadable sends heartbeats through the caller's callback while it waits. Only Heard moves the
 * silence deadline, so messages read but not reported still end in Silent.
 */
#include "platform/korvanet/wire/LinkWatch.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace korvanet::wire {

LinkTiming LinkTimingFrom(const char* variable, int heartbeatCapMs)
{
    int silenceMs = kDefaultLinkSilenceMs;
    if (const char* text = variable != nullptr ? std::getenv(variable) : nullptr; text != nullptr) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && value >= kMinLinkSilenceMs && value <= kMaxLinkSilenceMs) {
            silenceMs = static_cast<int>(value);
        }
    }
    // The 10000 ms default gives 2500 ms; a positive cap can lower that, but never below the 20 ms
    // floor applied further down.
    int heartbeatMs = silenceMs / 4;
    if (heartbeatCapMs > 0) {
        heartbeatMs = std::min(heartbeatMs, heartbeatCapMs);
    }
    LinkTiming timing;
    timing.silence = std::chrono::milliseconds(silenceMs);
    timing.heartbeat = std::chrono::milliseconds(std::max(heartbeatMs, 20));
    return timing;
}

CLinkWatch::CLinkWatch(LinkTiming timing)
    : m_timing(timing), m_lastHeard(Clock::now()), m_nextHeartbeat(m_lastHeard + timing.heartbeat)
{
}

void CLinkWatch::Heard()
{
    m_lastHeard = Clock::now();
}

bool CLinkWatch::HeartbeatDue(Clock::time_point now)
{
    if (now < m_nextHeartbeat) {
        return false;
    }
    m_nextHeartbeat = now + m_timing.heartbeat;
    return true;
}

int CLinkWatch::WaitMs(Clock::time_point now) const
{
    const auto wake = std::min(m_nextHeartbeat, m_lastHeard + m_timing.silence);
    // Rounding up keeps poll from waking just short of the deadline; the floor of 1 stops a passed
    // deadline from becoming a negative timeout, which poll takes as no limit.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    return static_cast<int>(std::clamp<long long>(left, 1, kMaxLinkSilenceMs));
}

LinkWait CLinkWatch::WaitReadable(int fd, const std::function<void()>& sendHeartbeat)
{
    for (;;) {
        const auto now = Clock::now();
        if (Silent(now)) {
            return LinkWait::Silent;
        }
        if (HeartbeatDue(now)) {
            sendHeartbeat();
        }
        pollfd waiter{fd, POLLIN, 0};
        const int ready = ::poll(&waiter, 1, WaitMs(Clock::now()));
        if (ready > 0) {
            return LinkWait::Readable;
        }
        if (ready < 0 && errno != EINTR) {
            return LinkWait::Error;
        }
    }
}

void BoundSocketWaits(int fd, std::chrono::milliseconds limit)
{
    const auto ms = limit.count();
    // A limit of 1500 ms becomes 1 s and 500000 us; zero would switch the timeouts off.
    timeval timeout{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

}  // namespace korvanet::wire
