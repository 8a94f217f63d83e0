/*
 * Carries SIGINT and SIGTERM out of the signal handler as one byte through a socket pair, whose
 * other end wakes the event loop to emit sig_terminate.
 */
#include "tools/live_demo/CUnixSignalWatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The handler may only write to a descriptor; the GUI thread reads the other end.
int g_pipe[2] = {-1, -1};
}  // namespace

CUnixSignalWatcher::CUnixSignalWatcher(QObject* parent) : QObject(parent)
{
    // The pair is shared by the process, so a second watcher made while one is active stays idle
    // and IsWatching returns false.
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CUnixSignalWatcher::OnReadable);
    struct sigaction action {};
    action.sa_handler = &CUnixSignalWatcher::Handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

CUnixSignalWatcher::~CUnixSignalWatcher()
{
    // An idle watcher must not touch the active one's pair. The default actions return before the
    // descriptors close, so later signals no longer reach Handler.
    if (!m_notifier)
        return;
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void CUnixSignalWatcher::Handler(int signalNumber)
{
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &byte, 1);
}

void CUnixSignalWatcher::OnReadable()
{
    char byte = 0;
    if (::read(g_pipe[1], &byte, 1) == 1)
        emit sig_terminate(byte);
}
