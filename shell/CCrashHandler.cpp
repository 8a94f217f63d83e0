/*
 * Writes a short crash report when the process gets a fatal signal, then lets the signal end it.
 * Install prepares everything beforehand: the path is copied into a static buffer, the stack is
 * reserved and the handler registered. The handler then formats text with its own helpers and
 * plain write calls, because heap allocation and stdio may be unusable after a crash.
 */
#include "shell/CCrashHandler.h"

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace {

constexpr int kPathSize = 4096;
constexpr int kMaxFrames = 64;
char g_dumpPath[kPathSize];
// The handler runs on a stack of its own, so a stack overflow is reported too.
alignas(16) char g_altStack[64 * 1024];

void WriteText(int fd, const char* text)
{
    // write may take only part of the text, so the loop goes on from where it stopped; an error
    // ends it silently, as a handler has nowhere to report it.
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

void WriteNumber(int fd, unsigned long value, int base)
{
    char digits[32];
    int i = static_cast<int>(sizeof digits) - 1;
    digits[i] = '\0';
    // Digits come out lowest first and are stored backwards from the end: 139 in base 16 gives
    // 'b', then '8', read as "8b". The do loop makes zero print as "0".
    do {
        const unsigned long d = value % static_cast<unsigned long>(base);
        digits[--i] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
        value /= static_cast<unsigned long>(base);
    } while (value != 0 && i > 0);
    WriteText(fd, digits + i);
}

const char* SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

void OnFatalSignal(int sig, siginfo_t* info, void*)
{
    // O_TRUNC keeps only the latest report at this path, and 0600 lets only the owner read it. If
    // opening fails, the signal is still raised again.
    const int fd = ::open(g_dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        WriteText(fd, "Orvane3 crash report\nsignal ");
        WriteNumber(fd, static_cast<unsigned long>(sig), 10);
        WriteText(fd, " (");
        WriteText(fd, SignalName(sig));
        WriteText(fd, ")\naddress 0x");
        WriteNumber(fd, reinterpret_cast<unsigned long>(info ? info->si_addr : nullptr), 16);
        WriteText(fd, "\nprocess ");
        WriteNumber(fd, static_cast<unsigned long>(::getpid()), 10);
        WriteText(fd, "\nbacktrace:\n");
        void* frames[kMaxFrames];
        const int n = ::backtrace(frames, kMaxFrames);
        ::backtrace_symbols_fd(frames, n, fd);
        ::close(fd);
    }
    // SA_RESETHAND put the default action back: the signal ends the process as it would have.
    ::raise(sig);
}

}  // namespace

bool CCrashHandler::Install(const char* dumpPath)
{
    // A path that would not fit with its terminator is refused, not cut short.
    if (!dumpPath || std::strlen(dumpPath) >= sizeof g_dumpPath)
        return false;
    std::strncpy(g_dumpPath, dumpPath, sizeof g_dumpPath - 1);
    // backtrace() loads its unwinder on first use, which is not safe inside a handler.
    void* warm[2];
    ::backtrace(warm, 2);

    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = &OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    bool ok = true;
    // sigaction stands before "&& ok", so one failure does not keep the remaining signals from
    // being registered.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ok = ::sigaction(sig, &action, nullptr) == 0 && ok;
    return ok;
}
