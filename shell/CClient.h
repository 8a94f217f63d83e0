#pragma once

#include "core/thread/CMyThread.h"
#include "core/util/BackupCommand.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QRecursiveMutex>
#include <QString>

#include <atomic>
#include <cstdint>

class CMessageDialog;
class QLocalSocket;
class QWidget;

// The operator program's side of the backup program (Vaultry3): starts it beside the program
// with the operator's name and the timed-recording flag, sends it one control line per command
// over a local socket that only this user can reach (named for this program's instance and
// process, so each program commands its own backup program), turns its answers into the hub's
// backup state, and at close asks it to quit (by SIGTERM when its socket cannot be reached),
// waits in a modal notice and kills it when it has not ended within a minute. A client that goes
// while its backup program still runs ends it by SIGTERM and kills it only when it has not ended
// well after the time the program gives its recordings. A program that was killed or crashed
// cannot remove its socket; the client removes it once the program has ended, unless something
// serves it. When the backup program ends on its own, the warning says in words how it ended (a
// signal by its name, a crash, an exit code), its own last message, and that timed recording is
// off until it is switched on again.
//
// Threads: GUI thread, except the watchdog loop, which only reads the clock and the state and
// hands the kill to the GUI thread (or, while the GUI thread waits in the destructor, tells it
// that the wait is over).
class CClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kStartWaitMs = 30000;
    static constexpr int kConnectWaitMs = 5000;
    static constexpr int64_t kQuitLimitMs = 60000;
    // How long a SIGTERM gets before the kill when the client goes with the program running: the
    // program's own bound for its recordings, then the engine's stop and the index's close.
    static constexpr int64_t kEndWaitMs = kBackupRecordingsEndMs + 10000;
    static_assert(kQuitLimitMs >= kEndWaitMs, "a quit waits at least as long as a SIGTERM");

    explicit CClient(QObject* parent = nullptr);
    ~CClient() override;

    // Where the backup program is (default: Vaultry3 in the program's folder).
    void SetProgram(const QString& path) { m_program = path; }
    // The control socket (default: BackupEndpoint of this program's instance and process id,
    // handed to the backup program in VAULTRY3_ENDPOINT).
    void SetEndpoint(const QString& endpoint) { m_endpoint = endpoint; }
    QString Endpoint() const { return m_endpoint; }
    // The parent of the wait notice (the main window).
    void SetDialogParent(QWidget* parent) { m_dialogParent = parent; }

    bool StartBackup(bool timeRecord);
    bool StopBackup();
    // The stop when nothing can be shown or waited on in an event loop (the display is gone):
    // the quit asked over the socket as StopBackup asks it (SIGTERM when out of reach), then
    // waited for here, up to kQuitLimitMs before the kill. No notice, no warning, no signal.
    void QuitAndWait();
    bool ResumeBackup();
    bool PauseBackup();
    bool RestartBackup();
    bool IsConnected() const;
    bool IsRunning() const;
    // The backup program's process id, 0 when none runs.
    qint64 ProcessId() const;
    // True while the watchdog thread runs (a quit is being waited for).
    bool IsWatchdogRunning() const { return m_watchdog.isRunning(); }

signals:
    // The backup state in the hub changed (an answer arrived or the program ended).
    void sig_BackStatusChange();
    // The program ended while the main window's close waited for it.
    void sig_EndedWhileQuitting();

private slots:
    void slot_OnDataReceive();
    void slot_OnDisconnect();
    void slot_Finished(int exitCode, QProcess::ExitStatus status);
    void slot_ErrorOutput();

private:
    bool Connect();
    void CreateSocket();
    bool SendCommand(int code);
    void KillProcess();
    // The backup program could not be started: told beside the main window.
    void TellStartFailed();
    // The warning's words for an end of the program's own: how it ended, its last message, and
    // what became of timed recording (on until then, or off already).
    QString EndReason(int exitCode, QProcess::ExitStatus status, bool timedRecordingWasOn) const;
    // The last line the backup program wrote of its own on its error output (a library's lines
    // are not its messages), without the prefix; empty when there is none.
    QString LastOwnMessage() const;
    void StartWatchdog();
    void StopWatchdog();
    static int WatchdogMain(void* self);
    void WatchdogLoop();

    QString m_program;
    QString m_endpoint;
    QWidget* m_dialogParent = nullptr;
    QLocalSocket* m_socket = nullptr;
    QProcess* m_process = nullptr;
    QRecursiveMutex m_lock;
    bool m_stopping = false;
    bool m_connected = true;
    QByteArray m_answer;  // bytes of an answer line not yet complete
    QByteArray m_errorOutput;  // the tail of the backup program's error output
    QPointer<CMessageDialog> m_waitDialog;
    CMyThread m_watchdog;
    std::atomic<bool> m_watchdogStop{false};
    std::atomic<int64_t> m_quitTimeMs{0};
    std::atomic<int64_t> m_quitLimitMs{kQuitLimitMs};
    std::atomic<bool> m_guiWaits{false};    // the destructor waits for the end on the GUI thread
    std::atomic<bool> m_endOverdue{false};  // ... and the watchdog has told it the wait is over
};
