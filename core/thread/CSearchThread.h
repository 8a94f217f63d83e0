// One search at a time on a thread of its own, as a device library runs its record searches.
// A search counts as running until its result is about to be delivered: whoever receives the
// result (the delivery itself included) may start the next search at once, and the thread runs
// that one after the delivery returns. Results are delivered in the order the searches began.
#pragma once

#include <functional>
#include <mutex>
#include <thread>

class CSearchThread {
public:
    // What a search hands back: the delivery of its result, called once the search no longer
    // counts as running.
    using Delivery = std::function<void()>;
    using Search = std::function<Delivery()>;

    CSearchThread() = default;
    ~CSearchThread();
    CSearchThread(const CSearchThread&) = delete;
    CSearchThread& operator=(const CSearchThread&) = delete;

    // False, and `search` is dropped, while another search is running.
    bool TryStart(Search search);
    // Waits until no search is running or delivering and the thread has ended.
    void Wait();

private:
    void Run();

    std::mutex m_mutex;
    Search m_next;          // guarded by m_mutex
    bool m_busy = false;    // a search was accepted and its result is not yet being delivered
    bool m_active = false;  // the thread is running and will look for the next search
    std::thread m_thread;   // joined by TryStart (the previous one, finished) and Wait
};
