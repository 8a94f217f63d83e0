#pragma once

#include "platform/vaultry3/CTimeRecorder.h"
#include "platform/vaultry3/CVaultryEngine.h"
#include "platform/vaultry3/CVaultryServer.h"

#include "core/db/CStorageInfoThread.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>

// The backup program: the operator's plan (backup.xml, backupPeriod.xml, the storage settings of
// the operator's Config.ini and the devices of data.xml), the timed recorder carrying it out
// through the engine, the control server the operator program commands, and the storage index
// that the finished files go into.
//
// Recordings go into the backup program's folder (Storage/BackupRecordPath), one file per
// Storage/TimePackInterval minutes; with Storage/isTimeCover the oldest timed recordings in that
// folder make room when its disk runs short, otherwise a full disk ends timed recording. A restart ends every recording (each file complete and
// indexed), then the program starts again in place (same process id, so the operator program
// keeps watching it) with timed recording on or off as it was, reading everything anew. Timed
// recording switched on after the operator's files changed starts the same way, so it records
// by the plan saved last.
class CBackupProgram : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString operatorName;
        bool timeRecord = false;      // start with timed recording on
        QString userDir;              // the folder that holds the operator folders (../User)
        QString storeProgramDir;      // the data store's program folder (its ../User is userDir)
        QString endpoint;             // the control socket (BackupEndpoint)
        qint64 ownerPid = 0;          // the operator program, its parent; when it is gone, the program ends
        bool ignoreQuit = false;
        CVaultryServer::AnswerMode answerMode = CVaultryServer::AnswerMode::Whole;
        int tickMs = 1000;            // how often the plan is compared with the clock
        // The end waits (within the recordings' bound) until this file exists, as the end of a
        // program busy closing its files does: tests of the operator program's patience.
        QString holdEndUntil;
    };

    explicit CBackupProgram(Options options, QObject* parent = nullptr);
    ~CBackupProgram() override;

    // Listens, reads the operator's data and plan, brings the engine up when the plan has a
    // channel, and starts the plan's timer. False (error set) only when the control endpoint
    // cannot be had or the operator program is already gone; an unreadable plan is logged and
    // leaves nothing to record.
    bool Start(QString* error);
    // Ends every recording (bounded wait) and stops the engine; safe to call twice.
    void Shutdown();
    // A termination signal: the program ends as a quit ends it (every file closed and indexed,
    // the control socket removed) and its log says which signal ended it; sig_quit follows. One
    // that arrives while the program is ending already changes nothing.
    void EndBySignal(int signalNumber);

    CTimeRecorder& Recorder() { return *m_recorder; }
    // Arguments of the program's restart: the operator and the present state of timed recording.
    QStringList RestartArguments() const;

signals:
    // The operator program asked for a quit, or ended without asking (both after Shutdown), or
    // asked for a restart (before Shutdown).
    void sig_quit();
    void sig_restart();

private:
    void LoadOperator();
    // A program whose operator program died would record on with nobody to command it: it
    // ends the way a quit ends it, every file closed and indexed.
    void CheckOwner();
    // What the operator's files the plan is read from hold now (empty without an operator).
    QByteArray PlanDigest() const;
    void OpenIndex();
    bool Index(const RECORD_FILE_INFO& file);

    Options m_options;
    CVaultryServer m_server;
    CVaultryEngine m_engine;
    std::unique_ptr<CTimeRecorder> m_recorder;
    std::unique_ptr<CStorageInfoThread> m_index;  // also recycles the backup folder
    bool m_indexOpen = false;
    QTimer m_tick;
    QTimer m_ownerWatch;
    bool m_shutDown = false;
    bool m_timeRecordAtEnd = false;  // timed recording was on when Shutdown began
    int m_endSignal = 0;             // the signal that ended the program, 0 for none
    QByteArray m_planDigest;         // PlanDigest() when the plan was read
};
