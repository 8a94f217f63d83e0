/*
 * Keeps the open logins and streams in two maps by handle, each access under one mutex. Find
 * shares an entry and leaves it in place, while Take removes it and hands it over for closing
 * outside the lock. Shared ownership keeps an object alive for a thread that found it before
 * another took it.
 */
#include "platform/dravonet/client/CDravonetLibrary.h"

namespace dravonet {

CDravonetLibrary& CDravonetLibrary::Instance()
{
    static CDravonetLibrary library;
    return library;
}

int32_t CDravonetLibrary::NextHandle()
{
    std::lock_guard lock(m_mutex);
    const int32_t handle = m_nextHandle++;
    if (m_nextHandle <= 0) {
        m_nextHandle = 1;
    }
    return handle;
}

std::shared_ptr<Login> CDravonetLibrary::FindLogin(int32_t handle)
{
    std::lock_guard lock(m_mutex);
    auto it = m_logins.find(handle);
    return it == m_logins.end() ? nullptr : it->second;
}

std::shared_ptr<Stream> CDravonetLibrary::FindStream(int32_t handle)
{
    std::lock_guard lock(m_mutex);
    auto it = m_streams.find(handle);
    return it == m_streams.end() ? nullptr : it->second;
}

bool CDravonetLibrary::AddLogin(const std::shared_ptr<Login>& login)
{
    // The flag is read under the lock TakeAll needs, so once it is cleared, no login can slip in
    // after the maps are emptied.
    std::lock_guard lock(m_mutex);
    if (!started)
        return false;
    m_logins[login->handle] = login;
    return true;
}

bool CDravonetLibrary::AddStream(const std::shared_ptr<Stream>& stream)
{
    std::lock_guard lock(m_mutex);
    if (!started)
        return false;
    m_streams[stream->handle] = stream;
    return true;
}

std::shared_ptr<Login> CDravonetLibrary::TakeLogin(int32_t handle)
{
    // Lookup and erase share one lock: of two threads closing the same handle, one gets the login
    // and the other null.
    std::lock_guard lock(m_mutex);
    auto it = m_logins.find(handle);
    if (it == m_logins.end()) {
        return nullptr;
    }
    auto login = it->second;
    m_logins.erase(it);
    return login;
}

std::shared_ptr<Stream> CDravonetLibrary::TakeStream(int32_t handle)
{
    std::lock_guard lock(m_mutex);
    auto it = m_streams.find(handle);
    if (it == m_streams.end()) {
        return nullptr;
    }
    auto stream = it->second;
    m_streams.erase(it);
    return stream;
}

void CDravonetLibrary::TakeAll(std::map<int32_t, std::shared_ptr<Login>>& logins,
                               std::map<int32_t, std::shared_ptr<Stream>>& streams)
{
    std::lock_guard lock(m_mutex);
    // Pass empty maps, since their contents become the library's.
    logins.swap(m_logins);
    streams.swap(m_streams);
}

int CDravonetLibrary::WaitMs(int given) const
{
    // Zero or negative means one second: 0 gives 1000, 250 stays 250.
    return given > 0 ? given : 1000;
}

void CloseStream(Stream& stream)
{
    stream.connection.Close();
    // Not joinable if no notifier was started. The notifier itself must not call this, as a thread
    // cannot join itself.
    if (stream.notifier.joinable()) {
        stream.notifier.join();
    }
}

}  // namespace dravonet
