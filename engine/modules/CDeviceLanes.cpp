#include "engine/modules/CDeviceLanes.h"

#include "core/thread/CThreadEnd.h"

#include <system_error>
#include <utility>

CDeviceLanes::~CDeviceLanes() { Stop(-1); }

bool CDeviceLanes::Post(Key key, Task task)
{
    std::vector<std::thread> ended;
    bool posted = false;
    {
        std::lock_guard lock(m_mutex);
        ended.swap(m_ended);
        if (!m_stopped) {
            auto [it, fresh] = m_lanes.try_emplace(key);
            it->second.entries.push_back({std::move(task), Clock::now()});
            ++m_inHand;
            posted = true;
            if (fresh) {
                try {
                    it->second.thread = std::thread([this, key] { Run(key); });
                } catch (const std::system_error&) {
                    m_lanes.erase(it);
                    --m_inHand;
                    posted = false;
                }
            }
        }
    }
    // Those threads have left their lanes for good: the joins are short and need no lock.
    for (std::thread& t : ended)
        t.join();
    return posted;
}

void CDeviceLanes::Run(Key key)
{
    std::unique_lock lock(m_mutex);
    const auto it = m_lanes.find(key);  // made by the Post that started this thread
    for (;;) {
        Lane& lane = it->second;
        if (m_stopped || lane.entries.empty()) {
            m_ended.push_back(std::move(lane.thread));
            m_lanes.erase(it);
            break;
        }
        Entry& next = lane.entries.front();
        if (lane.begunAny) {
            const Clock::time_point due = lane.lastBegun + (next.posted - lane.lastPosted);
            if (Clock::now() < due) {
                m_changed.wait_until(lock, due, [this] { return m_stopped; });
                continue;
            }
        }
        Task task = std::move(next.task);
        lane.begunAny = true;
        lane.lastBegun = Clock::now();
        lane.lastPosted = next.posted;
        lane.entries.pop_front();
        lock.unlock();
        task();
        task = nullptr;  // what the task holds goes before it counts as done
        lock.lock();
        --m_inHand;
    }
    lock.unlock();
    m_changed.notify_all();
    CThreadEnd::Run();
}

bool CDeviceLanes::Stop(int ms)
{
    std::vector<Task> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        for (auto& [key, lane] : m_lanes) {
            for (Entry& e : lane.entries)
                dropped.push_back(std::move(e.task));
            m_inHand -= lane.entries.size();
            lane.entries.clear();
        }
    }
    m_changed.notify_all();
    dropped.clear();

    std::vector<std::thread> ended;
    bool allEnded;
    {
        std::unique_lock lock(m_mutex);
        const auto noLane = [this] { return m_lanes.empty(); };
        if (ms < 0)
            m_changed.wait(lock, noLane);
        else
            m_changed.wait_for(lock, std::chrono::milliseconds(ms), noLane);
        allEnded = m_lanes.empty();
        ended.swap(m_ended);
    }
    for (std::thread& t : ended)
        t.join();
    return allEnded;
}

void CDeviceLanes::Start()
{
    std::lock_guard lock(m_mutex);
    m_stopped = false;
}

size_t CDeviceLanes::InHandCount() const
{
    std::lock_guard lock(m_mutex);
    return m_inHand;
}

size_t CDeviceLanes::LaneCount() const
{
    std::lock_guard lock(m_mutex);
    return m_lanes.size();
}
