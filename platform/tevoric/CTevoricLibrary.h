// The state behind the Tevoric functions: the event callback and the open connections, each
// with its socket and receive thread.
#pragma once

#include "platform/tevoric/tevoric.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CTevoricLibrary {
public:
    static CTevoricLibrary& Instance();
    // Joins whatever receive threads are left when the process ends.
    ~CTevoricLibrary();

    bool Start(Tevoric_EventCallback fn, void* user);
    int32_t Open();
    int32_t Login(int32_t connection, const char* address, int32_t port, const char* name,
                  const char* password);
    int32_t Query(int32_t connection, const char* deviceId);
    void Logout(int32_t connection);
    void Close(int32_t connection);
    void Stop();

private:
    struct Connection {
        int32_t handle = 0;
        int fd = -1;
        std::string name;
        std::string password;
        std::mutex writeMutex;        // the reader sends the login, callers the query
        std::atomic<bool> closing{false};
        std::atomic<bool> loginAnswered{false};
        std::atomic<bool> queryPending{false};
        std::thread reader;
    };
    using ConnectionPtr = std::shared_ptr<Connection>;

    ConnectionPtr Find(int32_t connection) const;
    void Receive(const ConnectionPtr& c);
    void Emit(const Connection& c, int32_t event, int32_t status, const void* data);
    static void Shut(const ConnectionPtr& c);

    mutable std::mutex m_mutex;
    bool m_started = false;
    Tevoric_EventCallback m_callback = nullptr;
    void* m_user = nullptr;
    int32_t m_lastHandle = 0;
    std::map<int32_t, ConnectionPtr> m_connections;
};
