#pragma once

#include "core/thread/CMyThread.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QRecursiveMutex>
#include <QString>

#include <atomic>
#include <cstdint>

class CMessageDialog;
class QTcpSocket;
class QWidget;

// The operator program's side of the backup program (Vaultry3): starts it beside the program
// with the operator's name and the timed-recording flag, sends it one control line per command
// over a loopback TCP connection, turns its answers into the hub's backup state, and at close asks
// it to quit, waits in a modal notice and kills it when it has not ended within a minute.
//
// Threads: GUI thread, except the watchdog loop, which only reads the clock and the state and
// hands the kill to the GUI thread.
class CClient : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 9800;
    static constexpr int kStartWaitMs = 30000;
    static constexpr int kConnectWaitMs = 5000;
    static constexpr int64_t kQuitLimitMs = 60000;

    explicit CClient(QObject* parent = nullptr);
    ~CClient() override;

    // Where the backup program is (default: Vaultry3 in the program's folder) and which port it
    // listens on (default 9800; another port is handed to it in VAULTRY3_PORT).
    void SetProgram(const QString& path) { m_program = path; }
    void SetPort(quint16 port) { m_port = port; }
    // The parent of the wait notice (the main window).
    void SetDialogParent(QWidget* parent) { m_dialogParent = parent; }

    bool StartBackup(bool timeRecord);
    bool StopBackup();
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

private:
    bool Connect();
    void CreateSocket();
    bool SendCommand(int code);
    void KillProcess();
    void StartWatchdog();
    void StopWatchdog();
    static int WatchdogMain(void* self);
    void WatchdogLoop();

    QString m_program;
    quint16 m_port = kDefaultPort;
    QWidget* m_dialogParent = nullptr;
    QTcpSocket* m_socket = nullptr;
    QProcess* m_process = nullptr;
    QRecursiveMutex m_lock;
    bool m_stopping = false;
    bool m_connected = true;
    QByteArray m_answer;  // bytes of an answer line not yet complete
    QPointer<CMessageDialog> m_waitDialog;
    CMyThread m_watchdog;
    std::atomic<bool> m_watchdogStop{false};
    std::atomic<int64_t> m_quitTimeMs{0};
};
