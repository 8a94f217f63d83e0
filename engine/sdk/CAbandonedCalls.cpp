#include "engine/sdk/CAbandonedCalls.h"

#include <chrono>
#include <utility>
#include <vector>

namespace {

struct Adopted {
    std::thread thread;
    std::shared_ptr<CAbandonedCalls::Ending> ending;
};

std::mutex g_mutex;
// Never destroyed: threads adopted late in the program's end may still be in it when the
// program's static objects go, and a joinable thread's destruction would end the process.
std::vector<Adopted>& g_adopted = *new std::vector<Adopted>;

}  // namespace

bool CAbandonedCalls::Ending::Begin()
{
    std::lock_guard lock(m_mutex);
    if (m_state == State::LetGo)
        return false;
    m_state = State::Ending;
    m_changed.notify_all();
    return true;
}

void CAbandonedCalls::Ending::Done()
{
    std::lock_guard lock(m_mutex);
    if (m_state != State::LetGo)
        m_state = State::Done;
    m_changed.notify_all();
}

void CAbandonedCalls::Adopt(std::thread thread, std::shared_ptr<Ending> ending)
{
    std::lock_guard lock(g_mutex);
    g_adopted.push_back({std::move(thread), std::move(ending)});
}

bool CAbandonedCalls::JoinAll(int ms)
{
    std::vector<Adopted> adopted;
    {
        std::lock_guard lock(g_mutex);
        adopted.swap(g_adopted);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    bool allEnded = true;
    for (Adopted& a : adopted) {
        Ending& e = *a.ending;
        std::unique_lock lock(e.m_mutex);
        e.m_changed.wait_until(lock, deadline, [&e] { return e.m_state != Ending::State::Running; });
        // A thread that has begun its last work is waited for whole: that work is short, and
        // letting it go then would leave it running while the program ends.
        e.m_changed.wait(lock, [&e] { return e.m_state != Ending::State::Ending; });
        if (e.m_state == Ending::State::Done) {
            lock.unlock();
            a.thread.join();
        } else {
            e.m_state = Ending::State::LetGo;
            lock.unlock();
            a.thread.detach();
            allEnded = false;
        }
    }
    return allEnded;
}

size_t CAbandonedCalls::Count()
{
    std::lock_guard lock(g_mutex);
    return g_adopted.size();
}
