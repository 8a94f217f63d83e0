#include "engine/modules/CDeviceLanes.h"

#include "core/thread/CThreadEnd.h"
#include "engine/sdk/CAbandonedCalls.h"

#include <system_error>
#include <utility>

struct CDeviceLanes::LaneState {
    std::mutex gate;        // the lane's thread holds it except inside a device call
    bool abandoned = false;  // under gate
    bool ended = false;      // under gate: the thread left its lane in order
    std::shared_ptr<CAbandonedCalls::Ending> ending = std::make_shared<CAbandonedCalls::Ending>();
};

thread_local CDeviceLanes::LaneState* CDeviceLanes::t_lane = nullptr;

CDeviceLanes::CallWindow::CallWindow() : m_lane(t_lane)
{
    if (m_lane) {
        m_lane->gate.unlock();
        m_open = true;
    }
}

CDeviceLanes::CallWindow::~CallWindow()
{
    // The call threw: the gate is the lane's again, whatever comes of the task.
    if (m_open)
        m_lane->gate.lock();
}

void CDeviceLanes::CallWindow::Close()
{
    if (!m_open)
        return;
    m_lane->gate.lock();
    m_open = false;
    if (m_lane->abandoned)
        throw Abandoned{};
}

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
                    it->second.state = std::make_shared<LaneState>();
                    it->second.thread = std::thread([this, key, state = it->second.state] { Run(key, state); });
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

void CDeviceLanes::Run(Key key, const std::shared_ptr<LaneState>& state)
{
    t_lane = state.get();
    std::unique_lock gate(state->gate);
    if (state->abandoned) {  // given up before it began: the lanes have forgotten it
        gate.unlock();
        EndAbandoned(*state);
        return;
    }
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
        lane.running = true;
        lane.lastBegun = Clock::now();
        lane.lastPosted = next.posted;
        lane.entries.pop_front();
        lock.unlock();
        try {
            task();
        } catch (const Abandoned&) {
            // given up inside a device call: what the task had left to do is not done
        }
        task = nullptr;  // what the task holds goes before it counts as done
        if (state->abandoned) {
            gate.unlock();
            EndAbandoned(*state);
            return;
        }
        lock.lock();
        it->second.running = false;
        --m_inHand;
    }
    state->ended = true;
    lock.unlock();
    gate.unlock();
    m_changed.notify_all();
    t_lane = nullptr;
    CThreadEnd::Run();
}

void CDeviceLanes::EndAbandoned(LaneState& state)
{
    t_lane = nullptr;
    // The per-thread releases only while the registry still waits for this thread: let go, it
    // may run on while the program's services are already gone.
    if (state.ending->Begin())
        CThreadEnd::Run();
    state.ending->Done();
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

size_t CDeviceLanes::Abandon()
{
    std::vector<std::shared_ptr<LaneState>> states;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [key, lane] : m_lanes)
            states.push_back(lane.state);
    }
    // Without the lanes' mutex: a lane's thread takes it while it holds its gate.
    for (const std::shared_ptr<LaneState>& state : states) {
        std::lock_guard gate(state->gate);
        if (!state->ended)
            state->abandoned = true;
    }

    size_t given = 0;
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_lanes.begin(); it != m_lanes.end();) {
            Lane& lane = it->second;
            if (!lane.state->abandoned) {
                ++it;
                continue;
            }
            m_inHand -= lane.entries.size() + (lane.running ? 1 : 0);
            CAbandonedCalls::Adopt(std::move(lane.thread), lane.state->ending);
            it = m_lanes.erase(it);
            ++given;
        }
        ended.swap(m_ended);
    }
    for (std::thread& t : ended)
        t.join();
    return given;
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
