/*
 * Talks to a loopback server over TCP with one text line per message and reports the answers
 * through a callback. Open only makes a handle; Login connects and starts a reader thread, which
 * answers the greeting and turns each reply into an event. Query and Logout just send a line from
 * the caller's thread. The handle map, the callback and the started flag share one mutex, which is
 * never held while a callback runs or a thread is joined. Close and Stop end the readers before
 * their sockets are closed.
 */
#include "platform/tevoric/CTevoricLibrary.h"

#include "platform/tevoric/wire/TevoricWire.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

// Copies decoded text into a fixed field, always leaving a terminator.
void CopyField(char* dst, std::size_t room, const std::string& text)
{
    // Longer text is cut: 25 bytes into a field of 20 leave 19 and the terminator. The field must
    // have at least one byte.
    const std::size_t n = std::min(text.size(), room - 1);
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

bool ParseInt(std::string_view text, int32_t* out)
{
    // The whole text must be a number: "-3" is accepted, while an empty text or "12x" is refused
    // and leaves *out as it was.
    if (text.empty() || text.size() > 10)
        return false;
    // A view need not end in a zero, which strtol relies on.
    std::string copy(text);
    char* end = nullptr;
    const long v = std::strtol(copy.c_str(), &end, 10);
    if (*end != '\0')
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

CTevoricLibrary& CTevoricLibrary::Instance()
{
    static CTevoricLibrary library;
    return library;
}

// Joins the readers at process exit; destroying a thread object that is still joinable would end
// the program.
CTevoricLibrary::~CTevoricLibrary() { Stop(); }

bool CTevoricLibrary::Start(Tevoric_EventCallback fn, void* user)
{
    std::lock_guard lock(m_mutex);
    // A second Start replaces the callback for connections that are already open, since Emit looks
    // it up for each event.
    m_callback = fn;
    m_user = user;
    m_started = true;
    return true;
}

int32_t CTevoricLibrary::Open()
{
    std::lock_guard lock(m_mutex);
    if (!m_started)
        return -1;
    auto c = std::make_shared<Connection>();
    // Handles stay positive and are not reused while the process lives (wrap after 2^31 opens).
    m_lastHandle = m_lastHandle == INT32_MAX ? 1 : m_lastHandle + 1;
    c->handle = m_lastHandle;
    m_connections[c->handle] = c;
    return c->handle;
}

CTevoricLibrary::ConnectionPtr CTevoricLibrary::Find(int32_t connection) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_connections.find(connection);
    // Returns a shared pointer, so the connection stays alive for the caller even if Close removes
    // it from the map right after.
    return it == m_connections.end() ? nullptr : it->second;
}

int32_t CTevoricLibrary::Login(int32_t connection, const char* address, int32_t port,
                               const char* name, const char* password)
{
    // Returns -2 for a bad address or port, -3 for an unknown or already connected handle, an
    // overlong login line or a thread that cannot start, and -1 when the socket fails. 0 means
    // only that the connection stands; the server's verdict comes later as a login event.
    if (!tevoric::IsLoopbackAddress(address) || port <= 0 || port > 65535)
        return -2;
    ConnectionPtr c = Find(connection);
    if (!c || c->fd >= 0)
        return -3;
    // Stored before the reader starts, because Receive reads both without a lock.
    c->name = name ? name : "";
    c->password = password ? password : "";
    // The login line must fit the protocol's line limit; refuse now rather than send half.
    if (5 + 1 + tevoric::Encode(c->name).size() + 1 + 64 + 1 > tevoric::kMaxLine)
        return -3;

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        // c->fd has not been set yet, so the same handle can try Login again.
        return -1;
    }
    // Must be set before the thread starts, since Receive builds its line reader from it.
    c->fd = fd;
    try {
        // The lambda holds its own shared pointer, which keeps the connection alive until the
        // reader is done, even after it has left the map.
        c->reader = std::thread([this, c] { Receive(c); });
    } catch (...) {
        ::close(fd);
        // Marks the handle as not connected again, so a later Login is not refused.
        c->fd = -1;
        return -3;
    }
    return 0;
}

int32_t CTevoricLibrary::Query(int32_t connection, const char* deviceId)
{
    ConnectionPtr c = Find(connection);
    if (!c || c->fd < 0)
        return -1;
    const std::string line = "QUERY " + tevoric::Encode(deviceId ? deviceId : "");
    // Keeps this line from mixing with one sent by another thread, such as the reader's LOGIN.
    std::lock_guard lock(c->writeMutex);
    // Set before sending, because the reader may see the answer before WriteLine returns and would
    // drop the connection over a reply it does not expect. A failed write takes it back.
    c->queryPending = true;
    if (!tevoric::WriteLine(c->fd, line)) {
        c->queryPending = false;
        return -1;
    }
    return 0;
}

void CTevoricLibrary::Logout(int32_t connection)
{
    ConnectionPtr c = Find(connection);
    if (!c || c->fd < 0)
        return;
    std::lock_guard lock(c->writeMutex);
    // Only tells the server; the socket and the reader remain until the connection is closed.
    tevoric::WriteLine(c->fd, "LOGOUT");
}

void CTevoricLibrary::Shut(const ConnectionPtr& c)
{
    // Set first, so that a reader woken by the shutdown does not report the end as a lost answer.
    c->closing = true;
    if (c->fd >= 0)
        ::shutdown(c->fd, SHUT_RDWR);  // ends a blocked receive at once
    // Joined before the descriptor is closed: its number could otherwise be given to another file
    // while the reader still uses it.
    if (c->reader.joinable())
        c->reader.join();
    if (c->fd >= 0) {
        ::close(c->fd);
        c->fd = -1;
    }
}

void CTevoricLibrary::Close(int32_t connection)
{
    ConnectionPtr c;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_connections.find(connection);
        if (it == m_connections.end())
            return;
        c = it->second;
        m_connections.erase(it);
    }
    // Runs after the lock is released, because joining waits for the reader and the reader may
    // need the same mutex in Emit.
    Shut(c);
}

void CTevoricLibrary::Stop()
{
    std::map<int32_t, ConnectionPtr> connections;
    {
        std::lock_guard lock(m_mutex);
        // Takes the whole map in one step, so no other call can find these handles while their
        // readers are being ended.
        connections.swap(m_connections);
        m_started = false;
        m_callback = nullptr;
        m_user = nullptr;
    }
    for (auto& [handle, c] : connections)
        Shut(c);
}

void CTevoricLibrary::Emit(const Connection& c, int32_t event, int32_t status, const void* data)
{
    if (c.closing)
        return;
    Tevoric_EventCallback fn;
    void* user;
    {
        // Copies the callback under the lock and calls it without, so the callback may call back
        // into the library, for example to send a query after the login event.
        std::lock_guard lock(m_mutex);
        fn = m_callback;
        user = m_user;
    }
    if (fn)
        fn(c.handle, event, status, 0, data, user);
}

void CTevoricLibrary::Receive(const ConnectionPtr& c)
{
    tevoric::CLineReader reader(c->fd);
    std::string line;
    bool ok = reader.ReadLine(line);
    if (ok) {
        const auto greeting = tevoric::SplitFields(line);
        // A valid greeting has two fields, the expected word and a challenge of 32 characters. The
        // answer carries a proof made from the password and that challenge.
        ok = greeting.size() == 2 && greeting[0] == tevoric::kGreeting && greeting[1].size() == 32;
        if (ok) {
            const std::string proof = tevoric::AccountProof(c->password, greeting[1]);
            std::lock_guard lock(c->writeMutex);
            ok = tevoric::WriteLine(c->fd, "LOGIN " + tevoric::Encode(c->name) + " " + proof);
        }
    }
    while (ok && reader.ReadLine(line)) {
        const auto f = tevoric::SplitFields(line);
        int32_t status = 0;
        // Only the first login reply is accepted; a second one matches no case and ends the loop.
        if (f.size() == 2 && f[0] == "LOGIN" && ParseInt(f[1], &status) && !c->loginAnswered) {
            c->loginAnswered = true;
            Emit(*c, TEVORIC_EVENT_LOGIN, status, nullptr);
            continue;
        }
        if (f.size() >= 2 && f[0] == "QUERY" && c->queryPending && ParseInt(f[1], &status)) {
            if (status == TEVORIC_QUERY_FOUND) {
                // A found device has seven fields: the word, the status, address, port, user,
                // password and online state. Leaving the loop here keeps the query pending, so the
                // code after it reports that no answer came.
                if (f.size() != 7)
                    break;
                const auto address = tevoric::Decode(f[2]);
                const auto user = tevoric::Decode(f[4]);
                const auto password = tevoric::Decode(f[5]);
                int32_t port = 0;
                int32_t online = 0;
                if (!address || !user || !password || !ParseInt(f[3], &port) || !ParseInt(f[6], &online))
                    break;
                // Lives on this thread's stack, so the callback must copy what it wants to keep
                // before returning.
                DDNS_QUERY_RESULT result{};
                CopyField(result.address, sizeof result.address, *address);
                CopyField(result.userName, sizeof result.userName, *user);
                CopyField(result.password, sizeof result.password, *password);
                result.port = port;
                result.online = online;
                // Cleared before the event, so a new query sent from inside the callback is not
                // wiped out afterwards.
                c->queryPending = false;
                Emit(*c, TEVORIC_EVENT_QUERY, TEVORIC_QUERY_FOUND, &result);
            } else {
                c->queryPending = false;
                Emit(*c, TEVORIC_EVENT_QUERY, status, nullptr);
            }
            continue;
        }
        break;  // anything else: the peer does not speak our protocol
    }
    // The server went away (or spoke nonsense) with something still unanswered.
    if (!c->loginAnswered) {
        // At most one closing event is sent: an unanswered login covers a query that is also
        // waiting. While the connection is being closed, Emit sends neither.
        c->loginAnswered = true;
        Emit(*c, TEVORIC_EVENT_LOGIN, TEVORIC_LOGIN_NO_ANSWER, nullptr);
    } else if (c->queryPending) {
        c->queryPending = false;
        Emit(*c, TEVORIC_EVENT_QUERY, TEVORIC_QUERY_NO_ANSWER, nullptr);
    }
}

extern "C" {

TEVORIC_API bool Tevoric_Start(Tevoric_EventCallback fn, void* user)
{
    // These C functions forward to the single instance, so all callers in the process share one
    // callback and one set of handles.
    return CTevoricLibrary::Instance().Start(fn, user);
}

TEVORIC_API int32_t Tevoric_Open() { return CTevoricLibrary::Instance().Open(); }

TEVORIC_API int32_t Tevoric_Login(int32_t connection, const char* serverAddress, int32_t serverPort,
                                  const char* loginName, const char* password, const char*)
{
    return CTevoricLibrary::Instance().Login(connection, serverAddress, serverPort, loginName, password);
}

TEVORIC_API int32_t Tevoric_QueryById(int32_t connection, const char* deviceId)
{
    return CTevoricLibrary::Instance().Query(connection, deviceId);
}

TEVORIC_API void Tevoric_Logout(int32_t connection) { CTevoricLibrary::Instance().Logout(connection); }

// An unknown or already closed handle is ignored.
TEVORIC_API void Tevoric_Close(int32_t connection) { CTevoricLibrary::Instance().Close(connection); }

// Returns only after every reader has ended, so a callback still running delays it. Afterwards
// Tevoric_Open gives -1 until the next start.
TEVORIC_API void Tevoric_Stop() { CTevoricLibrary::Instance().Stop(); }

}  // extern "C"
