// Keeping a control connection alive, as DVR SDKs do: the client sends a heartbeat request now and
// then, the device answers it, and a device from which nothing at all came for the silence limit
// is taken as lost although its connection is still open (a hung device, a cable pulled between
// two switches). Shared by the Korvanet and Dravonet clients.
#pragma once

#include <chrono>
#include <functional>

namespace korvanet::wire {

inline constexpr int kDefaultLinkSilenceMs = 10000;
inline constexpr int kMinLinkSilenceMs = 200;
inline constexpr int kMaxLinkSilenceMs = 600000;

struct LinkTiming {
    // Nothing heard for this long: the device is lost.
    std::chrono::milliseconds silence{kDefaultLinkSilenceMs};
    // How often a heartbeat goes out: four times within the limit.
    std::chrono::milliseconds heartbeat{kDefaultLinkSilenceMs / 4};
};

// How waiting for a kept-alive connection's next message ended.
enum class LinkWait {
    Readable,  // something came (or the connection ended: reading tells which)
    Silent,    // nothing came for the silence limit
    Error,     // the socket cannot be waited on
};

// The silence limit named by the environment variable `variable` (milliseconds, 200-600000;
// anything else keeps the default of 10 s), with a heartbeat a quarter of it apart, never further
// apart than `heartbeatCapMs` when that is positive.
LinkTiming LinkTimingFrom(const char* variable, int heartbeatCapMs = 0);

// Watches one connection: when the next heartbeat is due and whether the limit has passed.
class CLinkWatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit CLinkWatch(LinkTiming timing);

    // Something came from the device.
    void Heard();
    // Waits until `fd` has something to read, calling `sendHeartbeat` whenever a heartbeat is
    // due, and gives up once nothing was heard for the limit. The caller reports each message
    // with Heard().
    LinkWait WaitReadable(int fd, const std::function<void()>& sendHeartbeat);

private:
    bool Silent(Clock::time_point now) const { return now - m_lastHeard >= m_timing.silence; }
    // True once per heartbeat period: a heartbeat should go out now.
    bool HeartbeatDue(Clock::time_point now);
    // Milliseconds to wait for data before the next heartbeat or the limit (at least 1).
    int WaitMs(Clock::time_point now) const;

    const LinkTiming m_timing;
    Clock::time_point m_lastHeard;
    Clock::time_point m_nextHeartbeat;
};

// Bounds the blocking reads and writes of a connected socket by the silence limit, so a device
// that stops in the middle of a message cannot hold a thread longer than that.
void BoundSocketWaits(int fd, std::chrono::milliseconds limit);

}  // namespace korvanet::wire
