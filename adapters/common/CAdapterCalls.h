// The contract calls running inside one adapter library, and its close.
//
// At the program's end the engine gives up a call to a device that does not answer and closes
// the library under it (Qarn_UnInitSDK). Such a call still uses the adapter object once its
// blocking part returns (a search stops its discovery through it, a login keeps what the device
// said), so the object may go only once no call is inside: the close refuses new calls, the
// adapter's own close wakes the waits of those inside, and the object is deleted only once they
// have left. A call that does not leave in time keeps the object, and the library stays loaded
// under it until the process ends.
//
// Threads: every method may be called from any thread.
#pragma once

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <type_traits>
#include <utility>

class CAdapterCalls {
public:
    // How long a close waits for the calls inside to leave: a closed adapter lets its calls return
    // at once, but a few waits end only at their own bound (a login's connect time).
    static constexpr int kLeaveMs = 2500;

    // Runs `call` as one of the library's calls; while the library is closed the call is refused
    // with `refused` and touches nothing.
    template <class Result, class Call>
    Result Run(Result refused, Call&& call)
    {
        if (!Enter())
            return refused;
        Inside inside(*this);
        return std::forward<Call>(call)();
    }
    template <class Call>
    void Run(Call&& call)
    {
        if (!Enter())
            return;
        Inside inside(*this);
        std::forward<Call>(call)();
    }

    // Calls are taken again (the library's start).
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_closed = false;
    }
    // New calls are refused from here on; those inside go on.
    void Close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    // Waits up to `ms` for the calls inside to leave; true when none is inside.
    bool WaitIdle(int ms)
    {
        std::unique_lock lock(m_mutex);
        return m_left.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_inside == 0; });
    }

    // Keeps the library that holds `anyAddressInside` loaded until the process ends, whoever
    // unloads it: for an object left to a call that is still inside.
    static void StayLoaded(const void* anyAddressInside)
    {
        Dl_info info{};
        if (::dladdr(anyAddressInside, &info) != 0 && info.dli_fname != nullptr)
            ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }

private:
    class Inside {
    public:
        explicit Inside(CAdapterCalls& calls) : m_calls(calls) {}
        ~Inside() { m_calls.Leave(); }
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;

    private:
        CAdapterCalls& m_calls;
    };

    bool Enter()
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        ++m_inside;
        return true;
    }
    void Leave()
    {
        std::lock_guard lock(m_mutex);
        if (--m_inside == 0)
            m_left.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_left;
    int m_inside = 0;
    bool m_closed = false;
};
