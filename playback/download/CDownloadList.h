#pragma once

#include "playback/download/DownloadJob.h"
#include "shell/widgets/CMyCtrlList.h"

#include <QMutex>
#include <QString>

#include <map>
#include <memory>

class CDownloadListItem;

// The download list: one row per queued job, started one at a time from a one-second timer,
// each into a file of its own in the download folder; the playback handle carries the transfer
// and the playback window forwards its start results, failures and progress. Nothing is kept
// on disk: the list is empty at each start.
//
// One job runs at a time: a job starts only while no other is running, whatever order the
// reports of earlier jobs arrive in. A job whose transfer has ended is completed only once the
// engine has closed its file (the answer to its stop): until then it still runs, and no other
// job starts beside it. A stop answered with a failure fails the job, and so does a stop left
// unanswered for kCloseAnswerWaitMs (the engine's clock), so the list goes on with the next
// job either way. A start that the engine sends back to waiting is tried
// again after a growing pause (2, 4, 8 ... up to 32 ticks), not at every tick.
//
// Threads: everything on the GUI thread but PostProgress (any thread), whose signal is queued.
class CDownloadList : public CMyCtrlList {
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;
    static constexpr int kMaxBackoffTicks = 32;
    // How long a finished job waits for the answer to its stop. The stop is quick (the session
    // ends, the file closes), but it queues behind whatever the playback module is doing.
    static constexpr int64_t kCloseAnswerWaitMs = 30000;

    explicit CDownloadList(QWidget* parent = nullptr);
    ~CDownloadList() override;

    // Takes the job. False (the job is not taken) when it is no download by record file, has no
    // file or its device is unknown.
    bool AddTask(DOWNLOAD_JOB* job);
    void SetTaskStatus(unsigned long lPlayID, int nType, const QString& strinfo);
    void PostProgress(unsigned long lPlayID, int nPose);

    // One tick of the timer: counts the backoff down, fails a job whose stop went unanswered too
    // long, and starts the next eligible job.
    void Tick();
    // Starts the first waiting job whose device is logged in and whose channel no playback
    // window plays from the device; nothing while a job runs.
    void StartNextTask();

    DOWNLOAD_JOB* JobAt(int row);
    CDownloadListItem* Row(int row) const;
    int RunningRow() const;
    // The file a job writes (known once it first started).
    QString TargetOf(int row) const;

signals:
    void sig_downLoadPose(unsigned long lPlayID, int nPose);

public slots:
    void slot_DownLoadPose(unsigned long lPlayID, int nPose);
    // The answer to a download's stop (any thread's report, taken here): `result` 0 when the
    // engine closed its file.
    void slot_DownloadClosed(int taskId, int result);
    void slot_itemPause(bool bPaused, CDownloadListItem* pItem);
    void slot_itemRemoved(CDownloadListItem* pItem);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct JobEntry {
        std::unique_ptr<DOWNLOAD_JOB> job;
        QString target;       // chosen at the first start, kept for restarts
        int failures = 0;     // starts sent back to waiting in a row
        int waitTicks = 0;    // ticks before the job may start again
        bool closing = false; // the transfer has ended; the file is not closed yet
        int64_t closeDeadlineMs = 0;  // while closing: when the stop's answer is given up on
    };

    int InsertJob(DOWNLOAD_JOB* job);
    JobEntry* FindEntry(int jobNo);
    const JobEntry* FindEntry(int jobNo) const;
    DOWNLOAD_JOB* FindJob(int jobNo);
    void DeleteJob(int jobNo);
    void AddRow(int jobNo, const QString& devName, int channel, int32_t start, int32_t end, int state);
    void RemoveRow(int row);
    int JobNoOfRow(int row) const;
    bool AnyRunning() const;
    QString MakeTarget(const DOWNLOAD_JOB& job) const;
    void StopRunning(CDownloadListItem* item, DOWNLOAD_JOB* job);
    // Ends a closing job: completed when its file is whole, else failed; the next job may start.
    void EndClosing(int row, JobEntry& entry, bool whole);

    mutable QMutex m_mutex;
    std::map<int, JobEntry> m_mapJob;
    bool m_bRunning = false;
    int m_nRunningRow = -1;
    int m_nTimerID = 0;
};
