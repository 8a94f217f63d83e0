#include "core/util/CIdRegistry.h"

#include <QWidget>

CIdRegistry& CIdRegistry::Instance()
{
    // Never destroyed: widgets that die during static destruction still find it.
    static CIdRegistry* registry = new CIdRegistry;
    return *registry;
}

uint32_t CIdRegistry::NextIdLocked()
{
    // Ids only grow; after 2^32 - 1 registrations the sequence wraps past 0 and skips ids
    // still in use, so a live id is never handed out twice.
    do {
        ++m_lastId;
    } while (m_lastId == 0 || m_entries.count(m_lastId));
    return m_lastId;
}

uint32_t CIdRegistry::RegisterWindow(QWidget* window)
{
    if (!window)
        return 0;
    std::unique_lock lock(m_mutex);
    if (auto it = m_windowIds.find(window); it != m_windowIds.end())
        return it->second;
    const uint32_t id = NextIdLocked();
    m_entries[id] = Entry{Kind::Window, window, 0, {}};
    m_windowIds[window] = id;
    lock.unlock();
    // A destroyed widget must not stay reachable by its old id. The connection runs in the
    // destroying thread, inside QObject's destructor, before the memory is freed.
    auto connection = QObject::connect(window, &QObject::destroyed, [this, id] { Release(id); });
    lock.lock();
    if (auto it = m_entries.find(id); it != m_entries.end())
        it->second.destroyed = connection;
    return id;
}

QWidget* CIdRegistry::Window(uint32_t id) const
{
    return static_cast<QWidget*>(Lookup(Kind::Window, id, nullptr));
}

uint32_t CIdRegistry::RegisterBuffer(void* buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    std::lock_guard lock(m_mutex);
    const uint32_t id = NextIdLocked();
    m_entries[id] = Entry{Kind::Buffer, buffer, size, {}};
    return id;
}

void* CIdRegistry::Buffer(uint32_t id, size_t* size) const { return Lookup(Kind::Buffer, id, size); }

void* CIdRegistry::Lookup(Kind kind, uint32_t id, size_t* size) const
{
    std::lock_guard lock(m_mutex);
    if (size)
        *size = 0;
    auto it = m_entries.find(id);
    if (it == m_entries.end() || it->second.kind != kind)
        return nullptr;
    if (size)
        *size = it->second.size;
    return it->second.pointer;
}

void CIdRegistry::Release(uint32_t id)
{
    QMetaObject::Connection connection;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(id);
        if (it == m_entries.end())
            return;
        if (it->second.kind == Kind::Window)
            m_windowIds.erase(it->second.pointer);
        connection = it->second.destroyed;
        m_entries.erase(it);
    }
    QObject::disconnect(connection);
}

size_t CIdRegistry::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}
