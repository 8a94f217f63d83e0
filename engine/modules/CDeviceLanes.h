#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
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
// A device that does not answer may hold its lane's call for as long as its link lives, and the
// program's end does not wait that long: Abandon gives up the lanes a Stop left running. A task
// makes its device calls through DeviceCall; while it is inside one, its lane can be given up, and
// once the call returns, a given-up task goes no further (it ends where the call returned, by an
// exception its lane catches), so nothing it would have written after the call is written and
// nothing of the lanes' owner is used. Its thread goes to CAbandonedCalls, which the adapter
// registry waits for before it unloads the adapter the call is inside of.
//
// Threads: every method may be called from any thread except a lane's own (Stop would wait for
// itself). Tasks run on the lanes' threads, never two of one lane at once. One mutex guards the
// lanes; no task runs under it. Each lane has a gate besides, which its thread holds except inside
// a device call; Abandon takes the gates without the lanes' mutex (a lane's thread takes the
// mutex while it holds its gate).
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
    // After a Stop that left lanes running: gives them up. A lane inside a device call is given
    // up at once; one whose task runs outside a device call is waited for until its task reaches
    // one or returns. Their threads go to CAbandonedCalls; the lanes are forgotten. Returns how
    // many lanes were given up.
    size_t Abandon();

    // Runs `call`, a device call of the running task, with the task's lane open to Abandon. When
    // the lane was given up meanwhile, the task ends once the call has returned: nothing after
    // the call runs. Called off a lane's thread, it just runs `call`.
    template <class Call>
    static auto DeviceCall(Call&& call)
    {
        CallWindow window;
        auto result = std::forward<Call>(call)();
        window.Close();
        return result;
    }

    // Tasks posted and not yet returned, queued or running: 0 only when no lane has work.
    size_t InHandCount() const;
    // Lanes that have work (and so a thread).
    size_t LaneCount() const;

private:
    using Clock = std::chrono::steady_clock;
    // What a lane's thread shares with whoever gives it up: it outlives the lanes.
    struct LaneState;
    // Opens the calling thread's lane gate for a device call; Close takes it back and ends a
    // given-up task.
    class CallWindow {
    public:
        CallWindow();
        ~CallWindow();
        CallWindow(const CallWindow&) = delete;
        CallWindow& operator=(const CallWindow&) = delete;
        void Close();

    private:
        LaneState* m_lane;
        bool m_open = false;
    };
    // Thrown by CallWindow::Close into a given-up task; its lane's thread catches it.
    struct Abandoned {};
    // The lane whose thread this is; null on every other thread.
    static thread_local LaneState* t_lane;
    struct Entry {
        Task task;
        Clock::time_point posted;
    };
    struct Lane {
        std::deque<Entry> entries;
        std::thread thread;
        std::shared_ptr<LaneState> state;
        bool running = false;        // a task taken from entries has not returned yet
        bool begunAny = false;       // whether lastBegun and lastPosted say anything yet
        Clock::time_point lastBegun;   // when the lane's last task began
        Clock::time_point lastPosted;  // when that task was posted
    };

    void Run(Key key, const std::shared_ptr<LaneState>& state);
    // The end of a given-up lane's thread: it touches nothing of the lanes.
    static void EndAbandoned(LaneState& state);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;  // a lane ended, or the lanes were stopped
    std::map<Key, Lane> m_lanes;
    std::vector<std::thread> m_ended;   // threads of lanes that ended, not yet joined
    size_t m_inHand = 0;
    bool m_stopped = false;
};
