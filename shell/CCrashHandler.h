#pragma once

// The fatal-signal handler that stands in for the crash mini-dump: on SIGSEGV, SIGBUS, SIGFPE,
// SIGILL or SIGABRT it writes the file given at installation ("Test.dmp" in the per-user crash
// folder) with the signal, the faulting address and a backtrace, then lets the signal end the
// process. The handler uses only async-signal-safe calls (open, write, close, backtrace_symbols_fd
// on a backtrace whose library was loaded at installation) and writes nothing of the program's
// memory beyond the return addresses, so no password can end up in the file.
class CCrashHandler {
public:
    // Installs the handler for the fatal signals; the path is copied (at most 4095 bytes).
    // False when the path is too long or a handler could not be installed.
    static bool Install(const char* dumpPath);
};
