#pragma once

#include <map>
#include <memory>
#include <mutex>

// One mutex per device, so that a login, a logout clean-up or a delete of one device waits only
// for work on that same device: an unreachable device, whose login blocks for the adapter's
// connection time-out, never holds up the others.
//
// Threads: any thread. A lock handed out stays valid however long it is held, even when the
// device is forgotten meanwhile.
class CDeviceLocks {
public:
    std::shared_ptr<std::mutex> For(int device)
    {
        std::lock_guard lock(m_mutex);
        auto& slot = m_locks[device];
        if (!slot)
            slot = std::make_shared<std::mutex>();
        return slot;
    }
    void Forget(int device)
    {
        std::lock_guard lock(m_mutex);
        m_locks.erase(device);
    }

private:
    std::mutex m_mutex;
    std::map<int, std::shared_ptr<std::mutex>> m_locks;
};
