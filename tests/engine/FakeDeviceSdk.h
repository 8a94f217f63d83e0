// A scriptable in-process adapter for the login and configuration module tests: devices it
// knows by address and port with their accounts, logins numbered from 1, and hooks for the
// configuration, PTZ and search calls. It records every call.
#pragma once

#include "engine/login/CDeviceSdks.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// One mutex guards the devices, logins, records and callbacks, and one condition variable serves
// both kinds of waiting: logins held by port and calls held by login handle. A test scripts the
// devices, lets the engine's threads call in, and reads the records back. Hooks and callbacks run
// with the mutex released, so they may call this adapter again without deadlock.
class FakeDeviceSdk : public IDeviceSdk {
public:
    struct Device {
        std::string address = "127.0.0.1";
        int port = 8000;
        std::string user = "admin";
        std::string password = "secret";
        // An unreachable device and a wrong account look the same to the caller: both give login
        // handle 0.
        bool reachable = true;
        LOGIN_RESULT_INFO facts{4, 2, 1, 0, 1, 0, 0, {}};
    };
    struct PtzCall {
        int32_t handle, channel, code;
        PTZ_PARAM param;
        int32_t extended;
    };
    // For a set call, timeoutMs is recorded as 0, since SetDevConfig receives no time-out.
    struct ConfigCall {
        bool set;
        int32_t handle, cmd, channel, timeoutMs, extra;
    };

    explicit FakeDeviceSdk(int factory) : m_factory(factory) {}

    void AddDevice(const Device& d)
    {
        // A login stops at the first device with its address and port, so a second one added with
        // the same pair would not be reached.
        std::lock_guard lock(m_mutex);
        m_devices.push_back(d);
    }
    void SetReachable(int port, bool reachable)
    {
        std::lock_guard lock(m_mutex);
        // Matches by port alone, whatever the address. Only later logins are affected, and handles
        // already given out stay live.
        for (auto& d : m_devices)
            if (d.port == port)
                d.reachable = reachable;
    }
    void SetFacts(int port, const LOGIN_RESULT_INFO& facts)
    {
        std::lock_guard lock(m_mutex);
        // A login copies the facts when it succeeds, so new ones are seen from the next login on.
        for (auto& d : m_devices)
            if (d.port == port)
                d.facts = facts;
    }
    // While set, logins to this port wait until Release (an unreachable device's time-out).
    void BlockLogins(int port)
    {
        // One port can be blocked at a time, and a new call replaces the earlier port.
        std::lock_guard lock(m_mutex);
        m_blockedPort = port;
    }
    void Release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_blockedPort = -1;
        }
        m_cv.notify_all();
    }
    bool WaitBlocked(int timeoutMs = 30000)
    {
        std::unique_lock lock(m_mutex);
        // Testing the count means a login that blocked before this call is still noticed. False
        // means the time ran out.
        return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_blockedWaiters > 0; });
    }

    // While set, every configuration, PTZ and time call on this login handle waits until
    // ReleaseCalls (a device that does not answer while its link lives).
    void HoldCalls(int32_t handle)
    {
        std::lock_guard lock(m_mutex);
        // One handle can be held at a time. 0 stands for none, which is free for that use because
        // logins are numbered from 1.
        m_heldHandle = handle;
    }
    void ReleaseCalls()
    {
        {
            std::lock_guard lock(m_mutex);
            m_heldHandle = 0;
        }
        m_cv.notify_all();
    }
    // Until a call waits on the held handle.
    bool WaitCallHeld(int timeoutMs = 30000)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_heldCalls > 0; });
    }

    // Calls waiting on the held handle.
    int HeldCallCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_heldCalls;
    }

    // The adapter reports on a login.
    void RaiseMessage(int32_t handle, int32_t kind, std::vector<char> states)
    {
        // Callback and user pointer are copied as a pair under the mutex and called after it is
        // released. The receiver runs on the calling thread, and the states are valid only until
        // it returns.
        DevMessageCallback fn;
        void* user;
        {
            std::lock_guard lock(m_mutex);
            fn = m_message;
            user = m_messageUser;
        }
        if (fn)
            fn(handle, kind, states.data(), static_cast<int32_t>(states.size()), user);
    }
    void Drop(int32_t handle)
    {
        // This only reports the loss. The handle stays live, and is counted by LiveLogins, until
        // the engine logs it out.
        DisconnectCallback fn;
        void* user;
        {
            std::lock_guard lock(m_mutex);
            fn = m_disconnect;
            user = m_disconnectUser;
        }
        if (fn)
            fn(handle, 0, 0, user);
    }

    int Factory() const override { return m_factory; }

    int32_t LoginDevice(const char* address, int32_t port, const char* user, const char* password,
                        LOGIN_RESULT_INFO* info, int32_t) override
    {
        std::unique_lock lock(m_mutex);
        // Recorded before any waiting or checking, so blocked and refused logins appear among the
        // attempts too.
        m_loginAttempts.push_back(std::string(address ? address : "") + ":" + std::to_string(port));
        if (port == m_blockedPort) {
            ++m_blockedWaiters;
            // Wakes WaitBlocked, which sleeps on the same condition variable.
            m_cv.notify_all();
            m_cv.wait(lock, [&] { return m_blockedPort != port; });
            --m_blockedWaiters;
        }
        // The devices are looked up after the wait, so a change made with SetReachable while the
        // login was blocked decides its outcome.
        for (const Device& d : m_devices) {
            if (d.address == (address ? address : "") && d.port == port) {
                if (!d.reachable || d.user != user || d.password != password)
                    return 0;
                *info = d.facts;
                // Handles are not reused: two logins to one device give, for instance, 1 and then
                // 2, and logging out the first leaves the second alone.
                const int32_t handle = ++m_lastHandle;
                m_live[handle] = port;
                return handle;
            }
        }
        return 0;
    }
    void Logout(int32_t handle) override
    {
        std::lock_guard lock(m_mutex);
        // Recorded even when the handle is unknown or already logged out. The erase then does
        // nothing.
        m_logouts.push_back(handle);
        m_live.erase(handle);
    }
    bool GetDevConfig(int32_t handle, int32_t cmd, int32_t channel, void* buffer, int32_t timeoutMs, int32_t extra,
                      bool) override
    {
        std::function<bool(int32_t, int32_t, int32_t, void*)> hook;
        {
            std::unique_lock lock(m_mutex);
            // The hold comes first, so a held call is missing from the records until it is
            // released. Liveness is checked afterwards, so a handle logged out meanwhile is
            // refused.
            WaitWhileHeld(lock, handle);
            m_configCalls.push_back({false, handle, cmd, channel, timeoutMs, extra});
            if (!m_live.count(handle))
                return false;
            // Copied under the mutex and run outside it, so a slow hook does not block the other
            // calls.
            hook = onGetConfig;
        }
        if (hook)
            return hook(handle, cmd, channel, buffer);
        if (cmd == DEV_CONFIG_CHANNEL_NAME) {
            auto* names = static_cast<CHANNEL_NAME_LIST*>(buffer);
            // Without a hook, four names are filled in, "Cam 1" for channel 0 up to "Cam 4" for
            // channel 3, whatever channel count the device's facts give.
            for (int i = 0; i < 4; ++i) {
                names->channels[i].channel = i;
                std::snprintf(names->channels[i].name, sizeof names->channels[i].name, "Cam %d", i + 1);
            }
            return true;
        }
        if (cmd == DEV_CONFIG_TALK_FORMAT) {
            auto* formats = static_cast<TALK_FORMAT_LIST*>(buffer);
            formats->count = 1;
            formats->formats[0] = {2, 16, 8000, 0};
            return true;
        }
        return false;
    }
    bool SetDevConfig(int32_t handle, int32_t cmd, int32_t channel, const void* buffer, int32_t extra, bool) override
    {
        std::function<bool(int32_t, int32_t, int32_t, const void*)> hook;
        {
            std::unique_lock lock(m_mutex);
            WaitWhileHeld(lock, handle);
            m_configCalls.push_back({true, handle, cmd, channel, 0, extra});
            if (!m_live.count(handle))
                return false;
            hook = onSetConfig;
        }
        // Without a hook a set call fails, whereas a PTZ command on a live handle succeeds.
        return hook ? hook(handle, cmd, channel, buffer) : false;
    }
    bool SendPtzCtrl(int32_t handle, int32_t channel, int32_t code, PTZ_PARAM* param, void* answer,
                     int32_t extended, bool) override
    {
        std::function<bool(int32_t, int32_t, void*)> hook;
        {
            std::unique_lock lock(m_mutex);
            WaitWhileHeld(lock, handle);
            // A null parameter is recorded as a value-initialised one, so the record can be read
            // without a check.
            m_ptzCalls.push_back({handle, channel, code, param ? *param : PTZ_PARAM{}, extended});
            if (!m_live.count(handle))
                return false;
            hook = onPtz;
        }
        return hook ? hook(code, extended, answer) : true;
    }
    bool SearchDevice(SEARCH_DEVICE_INFO* out, int32_t* count, int32_t waitMs) override
    {
        std::lock_guard lock(m_mutex);
        m_searchWaits.push_back(waitMs);
        // No result set means the search fails. An empty list is a search that succeeds and finds
        // nothing.
        if (!searchResult)
            return false;
        *count = static_cast<int32_t>(searchResult->size());
        // The copy stops at QARN_SEARCH_DEVICE_MAX entries, however long the scripted list is.
        for (size_t i = 0; i < searchResult->size() && i < QARN_SEARCH_DEVICE_MAX; ++i)
            out[i] = (*searchResult)[i];
        return true;
    }
    void SetMessageCallback(int32_t kind, void* fn, void* user) override
    {
        std::lock_guard lock(m_mutex);
        if (kind == CALLBACK_DEV_MESSAGE) {
            m_message = reinterpret_cast<DevMessageCallback>(fn);
            m_messageUser = user;
        } else if (kind == CALLBACK_DISCONNECT) {
            m_disconnect = reinterpret_cast<DisconnectCallback>(fn);
            m_disconnectUser = user;
        }
        // Clearing a callback is recorded as -1 - kind, so kind 0 gives -1 and kind 3 gives -4. A
        // plain minus sign could not tell setting kind 0 from clearing it.
        m_callbackKinds.push_back(fn ? kind : -1 - kind);
    }
    bool SynDeviceTime(int32_t handle) override
    {
        std::unique_lock lock(m_mutex);
        WaitWhileHeld(lock, handle);
        // Liveness is not checked here: the call is recorded and answered for any handle.
        m_timeSyncs.push_back(handle);
        return timeSyncAccepted;
    }
    bool timeSyncAccepted = true;  // what the device answers a time synchronisation

    // Records (copies).
    std::vector<std::string> LoginAttempts() const { std::lock_guard l(m_mutex); return m_loginAttempts; }
    std::vector<int32_t> Logouts() const { std::lock_guard l(m_mutex); return m_logouts; }
    std::vector<PtzCall> PtzCalls() const { std::lock_guard l(m_mutex); return m_ptzCalls; }
    std::vector<ConfigCall> ConfigCalls() const { std::lock_guard l(m_mutex); return m_configCalls; }
    std::vector<int32_t> TimeSyncs() const { std::lock_guard l(m_mutex); return m_timeSyncs; }
    std::vector<int32_t> SearchWaits() const { std::lock_guard l(m_mutex); return m_searchWaits; }
    std::vector<int> CallbackKinds() const { std::lock_guard l(m_mutex); return m_callbackKinds; }
    bool HasCallbacks() const { std::lock_guard l(m_mutex); return m_message && m_disconnect; }
    size_t LiveLogins() const { std::lock_guard l(m_mutex); return m_live.size(); }

    // Hooks (set before the engine starts, or between commands).
    std::function<bool(int32_t handle, int32_t cmd, int32_t channel, void* buffer)> onGetConfig;
    std::function<bool(int32_t handle, int32_t cmd, int32_t channel, const void* buffer)> onSetConfig;
    std::function<bool(int32_t code, int32_t extended, void* answer)> onPtz;
    std::optional<std::vector<SEARCH_DEVICE_INFO>> searchResult;

private:
    // Holds the caller while its handle is held (under m_mutex, which the wait lets go).
    void WaitWhileHeld(std::unique_lock<std::mutex>& lock, int32_t handle)
    {
        if (handle == 0 || handle != m_heldHandle)
            return;
        // Counted and announced before sleeping, so that WaitCallHeld can see it. The wait returns
        // with the mutex held again, and the caller goes on to its records under it.
        ++m_heldCalls;
        m_cv.notify_all();
        m_cv.wait(lock, [&] { return m_heldHandle != handle; });
        --m_heldCalls;
    }

    const int m_factory;
    // Mutable so that the const record readers can lock it.
    mutable std::mutex m_mutex;
    // Shared by waiters with different conditions, so wake-ups use notify_all and each waiter
    // tests its own condition.
    std::condition_variable m_cv;
    std::vector<Device> m_devices;
    int m_blockedPort = -1;
    int m_blockedWaiters = 0;
    int32_t m_heldHandle = 0;
    int m_heldCalls = 0;
    int32_t m_lastHandle = 0;
    // Login handle to the port it was made on. An entry lives from a successful login to its
    // logout.
    std::map<int32_t, int> m_live;
    std::vector<std::string> m_loginAttempts;
    std::vector<int32_t> m_logouts;
    std::vector<PtzCall> m_ptzCalls;
    std::vector<ConfigCall> m_configCalls;
    std::vector<int32_t> m_timeSyncs;
    std::vector<int32_t> m_searchWaits;
    std::vector<int> m_callbackKinds;
    DevMessageCallback m_message = nullptr;
    void* m_messageUser = nullptr;
    DisconnectCallback m_disconnect = nullptr;
    void* m_disconnectUser = nullptr;
};

// Gives the engine its adapters by factory number. It keeps plain pointers and deletes none, so
// the adapters must outlive it.
class FakeSdkSource : public CDeviceSdks::Source {
public:
    // Adding a second adapter with the same factory number replaces the first.
    void Add(IDeviceSdk* sdk) { m_sdks[sdk->Factory()] = sdk; }
    IDeviceSdk* Get(int factory) override
    {
        auto it = m_sdks.find(factory);
        return it == m_sdks.end() ? nullptr : it->second;
    }
    std::vector<IDeviceSdk*> All() override
    {
        std::vector<IDeviceSdk*> all;
        // The map is ordered by key, so adapters come out by rising factory number, not in the
        // order they were added.
        for (auto& [f, s] : m_sdks)
            all.push_back(s);
        return all;
    }

private:
    std::map<int, IDeviceSdk*> m_sdks;
};
