#include "core/util/CUnixSignalWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// [0]: the handler writes; [1]: the watcher reads. Both ends never block: a handler must not wait
// on a full pair (one pending byte is enough to end the program), and the reader takes what is there.
int g_pair[2] = {-1, -1};
bool g_watched = false;

void OnSignal(int signalNumber)
{
    const int saved = errno;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(g_pair[0], &byte, 1);
    errno = saved;
}

}  // namespace

bool CUnixSignalWatcher::Catch()
{
    if (g_pair[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pair) != 0) {
        g_pair[0] = g_pair[1] = -1;
        return false;
    }
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on; the program acts on the signal from its event loop.
    action.sa_flags = SA_RESTART;
    bool ok = true;
    for (int sig : kSignals) {
        // One the starter ignores stays ignored: nohup's SIGHUP, a background job's SIGINT.
        struct sigaction before {};
        if (::sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ok = ::sigaction(sig, &action, nullptr) == 0 && ok;
    }
    return ok;
}

const char* CUnixSignalWatcher::Name(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "signal";
    }
}

CUnixSignalWatcher::CUnixSignalWatcher(QObject* parent) : QObject(parent)
{
    if (g_watched || !Catch())
        return;
    g_watched = true;
    m_notifier = new QSocketNotifier(g_pair[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CUnixSignalWatcher::OnReadable);
}

CUnixSignalWatcher::~CUnixSignalWatcher()
{
    if (!m_notifier)
        return;
    for (int sig : kSignals) {
        struct sigaction now {};
        if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == &OnSignal)
            ::signal(sig, SIG_DFL);
    }
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pair[0]);
    ::close(g_pair[1]);
    g_pair[0] = g_pair[1] = -1;
    g_watched = false;
}

void CUnixSignalWatcher::OnReadable()
{
    char bytes[16];
    const ssize_t n = ::read(g_pair[1], bytes, sizeof bytes);
    for (ssize_t i = 0; i < n; ++i)
        emit sig_terminate(static_cast<unsigned char>(bytes[i]));
}
