// The termination signals turned into a Qt signal on the event loop, so a program ends through
// its own orderly path however it is ended: SIGTERM (kill, a service manager, a desktop logout or
// shutdown), SIGINT (Ctrl+C) and SIGHUP (the terminal went away).
//
// The handler only writes the signal number into a socket pair, which is async-signal-safe; the
// watcher's socket notifier reads it on the thread that made the watcher. The fatal signals
// (SIGSEGV, SIGABRT, ...) are not touched: they stay with the crash handler.
#pragma once

#include <QObject>

class QSocketNotifier;

class CUnixSignalWatcher : public QObject {
    Q_OBJECT

public:
    // Catches the termination signals from now on, before any event loop exists: a signal that
    // arrives before a watcher does waits in the pair for it. A signal the starter ignores (nohup)
    // stays ignored. False when the pair or a handler could not be had (the signals then keep
    // their default action). Safe to call again.
    static bool Catch();
    // "SIGTERM", "SIGINT", "SIGHUP", else "signal".
    static const char* Name(int signalNumber);

    // Catches the signals (when not yet) and reports them. One watcher at a time: a second one
    // watches nothing. Its end gives the signals their default action back.
    explicit CUnixSignalWatcher(QObject* parent = nullptr);
    ~CUnixSignalWatcher() override;
    bool IsWatching() const { return m_notifier != nullptr; }

signals:
    // Once per signal received; a program ending already should take a second one calmly.
    void sig_terminate(int signalNumber);

private:
    void OnReadable();

    QSocketNotifier* m_notifier = nullptr;
};
