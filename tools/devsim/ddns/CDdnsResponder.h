// A DDNS server for devsim's devices: answers the Tevoric stand-in's lookups of a serial number
// with the address, port and account under which devsim serves that device (protocol in
// platform/tevoric/PROTOCOL.md). It listens on 127.0.0.1 only.
//
// Threads: every method may be called from any thread. Each client connection is served on a
// thread of its own; Stop (and the destructor) closes them all and joins their threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace devsim {

class CDdnsResponder {
public:
    struct Device {
        std::string address = "127.0.0.1";
        int32_t port = 0;
        std::string userName;
        std::string password;
        bool online = true;
    };

    CDdnsResponder() = default;
    ~CDdnsResponder();
    CDdnsResponder(const CDdnsResponder&) = delete;
    CDdnsResponder& operator=(const CDdnsResponder&) = delete;

    // Accounts that may log in to the DDNS server.
    void SetAccount(const std::string& name, const std::string& password);
    // The answer for a serial number (replaces an earlier one).
    void SetDevice(const std::string& serial, const Device& device);
    void RemoveDevice(const std::string& serial);
    // The device's online flag; false when the serial is unknown.
    bool SetOnline(const std::string& serial, bool online);

    // For tests of the client's time-outs: while set, logins (or queries) are read and never
    // answered.
    void SetSilent(bool logins, bool queries);

    // Listens on 127.0.0.1:port (0: a free port). False with a reason.
    bool Start(uint16_t port, std::string& error);
    void Stop();
    uint16_t Port() const { return m_port; }
    // Logins and queries received so far (answered or not).
    int Logins() const { return m_logins.load(); }
    int Queries() const { return m_queries.load(); }

    // Console commands ("ddns online SERIAL on|off", "ddns list"); the reply text.
    std::string Execute(const std::string& line);

private:
    struct Client {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void AcceptLoop();
    void Serve(Client& client);
    void ReapFinished();

    mutable std::mutex m_mutex;  // accounts, devices, silence flags
    std::map<std::string, std::string> m_accounts;
    std::map<std::string, Device> m_devices;
    bool m_silentLogins = false;
    bool m_silentQueries = false;

    std::mutex m_clientMutex;
    std::list<std::unique_ptr<Client>> m_clients;

    int m_listenFd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    std::atomic<int> m_logins{0};
    std::atomic<int> m_queries{0};
};

}  // namespace devsim
