#pragma once

// What a thread still holds when its work is done (a database connection, say) is given back by
// the thread itself, as the last step of its run. A QThread's wait() returns as soon as run() has
// returned, before the C++ library destroys the thread's thread_local objects; an owner that
// waited may go on to the end of the program and tear down the libraries those objects would
// still call. So a resource that lives per thread registers its release here, and every thread
// of the system runs the releases before it lets its owner go on: CMyThread at the end of run(),
// work lent a pool thread at the end of the task, a plain std::thread at the end of its body.
//
// Threads: every method acts on the calling thread only. The list itself has no destructor, so
// nothing of it runs when the thread's storage is torn down.
class CThreadEnd
{
public:
    using Action = void (*)();
    // Releases a thread may have to run; more would mean a resource that should share one.
    static constexpr int kMaxActions = 8;

    // Adds `action` to the calling thread's releases, unless it is there already. False (and
    // nothing added) when the list is full.
    static bool Add(Action action);
    // Runs the calling thread's releases, the last added first, and empties the list; an action
    // may add again (it then runs at the next Run).
    static void Run();
};
