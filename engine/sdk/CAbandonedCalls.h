#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// Threads the program stopped waiting for while they were inside a device adapter's call: a call
// to a device that does not answer may block for as long as the device's link lives (minutes,
// where configured so), and the program's end does not wait that long. Such a thread touches
// nothing of its former owner any more once its call returns (its owner sees to that); what it
// still needs is the adapter library it is inside of, and the adapter's binding. So the SDK
// registry, which closes the adapters and unloads them at the end, asks here first: once the
// adapters are closed, a call blocked in one of them returns, and its thread ends at once.
//
// Threads: every method may be called from any thread.
class CAbandonedCalls {
public:
    // What a given-up thread tells when it leaves: it holds this too, so its state outlives
    // whichever of the two goes first.
    class Ending {
    public:
        // The thread is about to do its last work (its per-thread releases): true when someone
        // still waits for it, who then waits for Done; false when it was let go (the program
        // may be ending under it) and should do nothing more.
        bool Begin();
        // The thread has done everything; only its return is left.
        void Done();

    private:
        friend class CAbandonedCalls;
        enum class State { Running, Ending, Done, LetGo };
        std::mutex m_mutex;
        std::condition_variable m_changed;
        State m_state = State::Running;
    };

    // Takes `thread` over; `ending` is what the thread tells through.
    static void Adopt(std::thread thread, std::shared_ptr<Ending> ending);
    // Waits up to `ms` for every adopted thread to end, and joins those that did. True when none
    // is left; those left are let go (detached), and the libraries they are inside of must stay.
    static bool JoinAll(int ms);
    // Threads adopted and not yet joined or let go.
    static size_t Count();
};
