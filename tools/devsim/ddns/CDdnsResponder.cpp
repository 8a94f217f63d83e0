/*
 * Answers serial-number lookups over a line-based TCP protocol from tables held in memory. Start
 * binds the socket and runs AcceptLoop on its own thread, which hands each connection to a Serve
 * thread. Serve sends a nonce, then takes a login and, once that succeeds, queries. One mutex
 * guards the tables and silence flags, another the client list, so setters and console commands
 * can change answers while connections are open. Finished clients are collected on the next accept
 * or by Stop.
 */
#include "tools/devsim/ddns/CDdnsResponder.h"

#include "platform/tevoric/wire/TevoricWire.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace devsim {

CDdnsResponder::~CDdnsResponder() { Stop(); }

// Looked up at each login, so a changed password leaves connections that are already logged in
// untouched.
void CDdnsResponder::SetAccount(const std::string& name, const std::string& password)
{
    std::lock_guard lock(m_mutex);
    m_accounts[name] = password;
}

// Serve looks the serial up anew for every query, so an open connection gets the new entry with
// its next one.
void CDdnsResponder::SetDevice(const std::string& serial, const Device& device)
{
    std::lock_guard lock(m_mutex);
    m_devices[serial] = device;
}

void CDdnsResponder::RemoveDevice(const std::string& serial)
{
    std::lock_guard lock(m_mutex);
    m_devices.erase(serial);
}

bool CDdnsResponder::SetOnline(const std::string& serial, bool online)
{
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(serial);
    if (it == m_devices.end())
        return false;
    it->second.online = online;
    return true;
}

void CDdnsResponder::SetSilent(bool logins, bool queries)
{
    std::lock_guard lock(m_mutex);
    m_silentLogins = logins;
    m_silentQueries = queries;
}

bool CDdnsResponder::Start(uint16_t port, std::string& error)
{
    if (m_listenFd >= 0) {
        error = "already listening";
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Lets a restart bind the same port while old connections still linger in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len) != 0) {
        // Taken before the close, which may change errno.
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    m_listenFd = fd;
    // getsockname has filled in the bound address, so this is the real port even when 0 was asked
    // for.
    m_port = ntohs(at.sin_port);
    // Cleared before the thread starts, or a Start after a Stop would end AcceptLoop at once.
    m_stopping = false;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void CDdnsResponder::Stop()
{
    if (m_listenFd < 0)
        return;
    // Set before the shutdown, so the woken loop sees it whatever accept returned. The descriptor
    // is closed only after the join, so its number cannot be reused while accept still uses it.
    m_stopping = true;
    ::shutdown(m_listenFd, SHUT_RDWR);  // wakes the blocked accept
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    ::close(m_listenFd);
    m_listenFd = -1;
    std::list<std::unique_ptr<Client>> clients;
    {
        std::lock_guard lock(m_clientMutex);
        // The accept thread has ended, so no client can be added after this swap. The joins then
        // run without the lock.
        clients.swap(m_clients);
    }
    for (auto& c : clients) {
        ::shutdown(c->fd, SHUT_RDWR);
        if (c->thread.joinable())
            c->thread.join();
        ::close(c->fd);
    }
}

// Moves finished clients out under the lock, then joins them outside it. Each has set done as its
// last step, so the joins are short.
void CDdnsResponder::ReapFinished()
{
    std::list<std::unique_ptr<Client>> finished;
    {
        std::lock_guard lock(m_clientMutex);
        for (auto it = m_clients.begin(); it != m_clients.end();) {
            if ((*it)->done) {
                finished.push_back(std::move(*it));
                it = m_clients.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : finished) {
        c->thread.join();
        ::close(c->fd);
    }
}

void CDdnsResponder::AcceptLoop()
{
    while (!m_stopping) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // These two concern a single attempt; any other error, including the one Stop's
            // shutdown causes, ends the loop.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            break;
        }
        ReapFinished();
        auto client = std::make_unique<Client>();
        client->fd = fd;
        Client* raw = client.get();
        std::lock_guard lock(m_clientMutex);
        // Catches a connection accepted just as Stop began.
        if (m_stopping) {
            ::close(fd);
            break;
        }
        m_clients.push_back(std::move(client));
        raw->thread = std::thread([this, raw] { Serve(*raw); });
    }
}

void CDdnsResponder::Serve(Client& client)
{
    const std::string nonce = tevoric::MakeNonce();
    tevoric::CLineReader reader(client.fd);
    std::string line;
    bool loggedIn = false;
    if (tevoric::WriteLine(client.fd, std::string(tevoric::kGreeting) + " " + nonce)) {
        while (reader.ReadLine(line)) {
            const auto f = tevoric::SplitFields(line);
            if (f.size() == 3 && f[0] == "LOGIN" && !loggedIn) {
                // Status 0 is a matching proof, 1 a wrong one, 2 an unknown account or a name that
                // does not decode. After 1 or 2 the client may try again with the same nonce.
                int status = 2;
                ++m_logins;
                {
                    std::lock_guard lock(m_mutex);
                    // An unanswered login leaves loggedIn false, so a QUERY sent after it ends the
                    // connection.
                    if (m_silentLogins)
                        continue;
                    const auto name = tevoric::Decode(f[1]);
                    auto it = name ? m_accounts.find(*name) : m_accounts.end();
                    if (it != m_accounts.end())
                        status = tevoric::SameProof(tevoric::AccountProof(it->second, nonce), f[2]) ? 0 : 1;
                }
                loggedIn = status == 0;
                if (!tevoric::WriteLine(client.fd, "LOGIN " + std::to_string(status)))
                    break;
            } else if (f.size() == 2 && f[0] == "QUERY" && loggedIn) {
                // Stands for an unknown serial or one that does not decode. The answer is built
                // under the lock but written after it is released, so a slow client does not hold
                // up the tables.
                std::string answer = "QUERY 1";
                ++m_queries;
                {
                    std::lock_guard lock(m_mutex);
                    if (m_silentQueries)
                        continue;
                    const auto serial = tevoric::Decode(f[1]);
                    auto it = serial ? m_devices.find(*serial) : m_devices.end();
                    if (it != m_devices.end()) {
                        const Device& d = it->second;
                        answer = "QUERY 0 " + tevoric::Encode(d.address) + " " + std::to_string(d.port) + " " +
                                 tevoric::Encode(d.userName) + " " + tevoric::Encode(d.password) + " " +
                                 (d.online ? "1" : "0");
                    }
                }
                if (!tevoric::WriteLine(client.fd, answer))
                    break;
            } else {
                break;  // LOGOUT, or anything out of order: end the connection
            }
        }
    }
    ::shutdown(client.fd, SHUT_RDWR);
    // Must stay last: from here ReapFinished may join this thread, close the descriptor and free
    // the client.
    client.done = true;
}

std::string CDdnsResponder::Execute(const std::string& line)
{
    std::istringstream in(line);
    std::string word, verb, serial, state;
    in >> word >> verb;
    if (word != "ddns")
        return "error: not a ddns command";
    if (verb == "list") {
        std::lock_guard lock(m_mutex);
        std::ostringstream out;
        for (const auto& [s, d] : m_devices)
            out << s << ' ' << d.address << ':' << d.port << (d.online ? " online" : " offline") << '\n';
        std::string text = out.str();
        if (!text.empty())
            text.pop_back();
        return text.empty() ? "no devices" : text;
    }
    // SetOnline takes m_mutex itself, so it must not be held here. Missing words or a state other
    // than on or off fall through to the usage text.
    if (verb == "online" && (in >> serial >> state) && (state == "on" || state == "off"))
        return SetOnline(serial, state == "on") ? "ok" : "error: unknown serial " + serial;
    return "error: usage: ddns list | ddns online SERIAL on|off";
}

}  // namespace devsim
