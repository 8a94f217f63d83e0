#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Work for one device after another, devices side by side. Each lane (a device, or any other
// key its owner chooses) has a thread of its own while it has work, and that thread runs the
// lane's tasks one at a time in the order they were posted. A task that waits for its device's
// answer holds back only the tasks of its own lane.
//
// Tasks that waited behind a slow one keep the spacing they were posted with: a task does not
// begin sooner after the task before it than it was posted after it. A PTZ start and its stop
// that queued behind a slow answer therefore still move the camera for as long as the button
// was held, instead of arriving together.
//
// A lane whose work is done ends its thread and is forgotten; the thread is joined by the next
// Post or by Stop, so a device that went away leaves nothing behind.
//
// Threads: every method may be called from any thread except a lane's own (Stop would wait for
// itself). Tasks run on the lanes' threads, never two of one lane at once. One mutex guards the
// lanes; no task runs under it.
class CDeviceLanes {
public:
    using Key = int64_t;
    using Task = std::function<void()>;

    CDeviceLanes() = default;
    // Stop(-1).
    ~CDeviceLanes();
    CDeviceLanes(const CDeviceLanes&) = delete;
    CDeviceLanes& operator=(const CDeviceLanes&) = delete;

    // Queues `task` on the lane of `key` and starts the lane's thread when it has none. False,
    // and the task is dropped unrun, while the lanes are stopped or no thread could be started.
    bool Post(Key key, Task task);
    // Drops the tasks not yet begun, lets those that run return and joins every lane's thread,
    // waiting at most `ms` (-1: without limit). True when no thread is left. Posts are refused
    // from here on, until Start.
    bool Stop(int ms = -1);
    // Takes posts again after Stop.
    void Start();

    // Tasks posted and not yet returned, queued or running: 0 only when no lane has work.
    size_t InHandCount() const;
    // Lanes that have work (and so a thread).
    size_t LaneCount() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        Task task;
        Clock::time_point posted;
    };
    struct Lane {
        std::deque<Entry> entries;
        std::thread thread;
        bool begunAny = false;       // whether lastBegun and lastPosted say anything yet
        Clock::time_point lastBegun;   // when the lane's last task began
        Clock::time_point lastPosted;  // when that task was posted
    };

    void Run(Key key);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;  // a lane ended, or the lanes were stopped
    std::map<Key, Lane> m_lanes;
    std::vector<std::thread> m_ended;   // threads of lanes that ended, not yet joined
    size_t m_inHand = 0;
    bool m_stopped = false;
};
