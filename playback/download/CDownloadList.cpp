/*
 * Runs queued downloads one after another and shows each as a row. Jobs live in a map under a
 * number that the row also carries, so the two find each other even when rows move. A timer calls
 * Tick, which ages waits and deadlines and lets StartNextTask hand one waiting job to the playback
 * handle; progress, status reports and the answer to a stop then move the job on. One mutex, which
 * is not recursive, guards the jobs and the running mark, and helpers such as EndClosing,
 * StopRunning and MakeTarget expect it to be held already.
 */
#include "playback/download/CDownloadList.h"

#include "core/hub/CRuntimeState.h"
#include "core/store/CDataManager.h"
#include "core/store/SystemConfig.h"
#include "core/util/CClock.h"
#include "core/util/PrivateFiles.h"
#include "playback/dialog/PlaybackNames.h"
#include "playback/dialog/PlaybackText.h"
#include "playback/download/CDownloadListItem.h"

#include <QDir>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QSet>
#include <QTimerEvent>

#include <algorithm>
#include <atomic>

Q_LOGGING_CATEGORY(lcDownload, "orvane.playback.download")

namespace {
std::atomic<int> g_jobCounter{0};
}

CDownloadList::CDownloadList(QWidget* parent) : CMyCtrlList(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(this, &CDownloadList::sig_downLoadPose, this, &CDownloadList::slot_DownLoadPose);
    // The stop's answer comes on the reply pump; it arrives here queued.
    connect(CPlayBackHandle::Instance(), &CPlayBackHandle::sig_DownloadClosed, this, &CDownloadList::slot_DownloadClosed);
    m_nTimerID = startTimer(kTickMs);
}

CDownloadList::~CDownloadList()
{
    if (m_nTimerID)
        killTimer(m_nTimerID);
}

// Takes ownership of the pointer; the caller holds the mutex. The counter is raised before use, so
// numbers begin at 1 and 0 stays free to mean no job, which is what JobNoOfRow returns for a
// missing row.
int CDownloadList::InsertJob(DOWNLOAD_JOB* job)
{
    const int number = ++g_jobCounter;
    m_mapJob[number].job.reset(job);
    return number;
}

// Null for an unknown number, 0 included. The address stays good while other jobs come and go, as
// std::map does not move its elements, but ends with DeleteJob.
CDownloadList::JobEntry* CDownloadList::FindEntry(int jobNo)
{
    auto it = m_mapJob.find(jobNo);
    return it == m_mapJob.end() ? nullptr : &it->second;
}

const CDownloadList::JobEntry* CDownloadList::FindEntry(int jobNo) const
{
    auto it = m_mapJob.find(jobNo);
    return it == m_mapJob.end() ? nullptr : &it->second;
}

DOWNLOAD_JOB* CDownloadList::FindJob(int jobNo)
{
    JobEntry* entry = FindEntry(jobNo);
    return entry ? entry->job.get() : nullptr;
}

void CDownloadList::DeleteJob(int jobNo) { m_mapJob.erase(jobNo); }

CDownloadListItem* CDownloadList::Row(int row) const { return qobject_cast<CDownloadListItem*>(Item(row)); }

int CDownloadList::JobNoOfRow(int row) const
{
    const CDownloadListItem* item = Row(row);
    return item ? item->Data(CDownloadListItem::kJobRole).toInt() : 0;
}

// -1 stands for the current row. The job still belongs to the list, so the pointer must not be
// deleted and goes bad once the row is removed.
DOWNLOAD_JOB* CDownloadList::JobAt(int row)
{
    if (row == -1)
        row = CurrentIndex();
    return FindJob(JobNoOfRow(row));
}

int CDownloadList::RunningRow() const
{
    QMutexLocker lock(&m_mutex);
    return m_nRunningRow;
}

QString CDownloadList::TargetOf(int row) const
{
    QMutexLocker lock(&m_mutex);
    const JobEntry* entry = FindEntry(JobNoOfRow(row));
    return entry ? entry->target : QString();
}

// On true the map owns the job and the caller must let go of it. Nothing starts here: the job
// waits for a later tick.
bool CDownloadList::AddTask(DOWNLOAD_JOB* job)
{
    if (!job)
        return false;
    QMutexLocker lock(&m_mutex);
    const auto device = CDataManager::Instance()->GetDevice(job->nDeviceID);
    // A job that could never get a row or run is refused, so its creator keeps (and frees) it.
    if (!job->bByFile || job->nKind != DOWNLOAD_BY_FILE || job->vFiles.empty() || !device)
        return false;
    job->nState = DOWNLOAD_STATE_WAITING;
    const int number = InsertJob(job);
    AddRow(number, QString::fromUtf8(device->DevName), job->nChannelNo, job->vFiles.front().beginTime,
           job->vFiles.front().endTime, DOWNLOAD_STATE_WAITING);
    return true;
}

void CDownloadList::AddRow(int jobNo, const QString& devName, int channel, int32_t start, int32_t end, int state)
{
    auto* item = new CDownloadListItem(nullptr);
    item->SetCamera(QStringLiteral("%1:%2").arg(devName).arg(channel + 1));
    item->SetData(CDownloadListItem::kJobRole, jobNo);
    // The unsigned step keeps times beyond the signed 32-bit range: a stored -2147483648 becomes
    // 2147483648, a moment in January 2038, whereas widening the negative value directly would
    // give a date in 1901.
    item->SetStartTime(PbDateTime(static_cast<uint32_t>(start)));
    item->SetEndTime(PbDateTime(static_cast<uint32_t>(end)));
    item->SetStatusText(PbTr("Playback.Waiting"));
    item->SetData(CDownloadListItem::kStateRole, state);
    AddItem(item);
    connect(item, &CDownloadListItem::pause, this, &CDownloadList::slot_itemPause);
    connect(item, &CDownloadListItem::remove, this, &CDownloadList::slot_itemRemoved);
}

void CDownloadList::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_nTimerID)
        Tick();
    else
        CMyCtrlList::timerEvent(event);
}

// The lock ends with the inner block because StartNextTask takes the same mutex and would block
// for good. Waits are counted down before the start, so a job with waitTicks 2 drops to 1 at the
// first tick and can start at the second.
void CDownloadList::Tick()
{
    {
        QMutexLocker lock(&m_mutex);
        for (auto& [number, entry] : m_mapJob)
            if (entry.waitTicks > 0)
                --entry.waitTicks;
        const int64_t now = CClock::Current().SteadyMs();
        for (int row = 0; row < Count(); ++row) {
            JobEntry* entry = FindEntry(JobNoOfRow(row));
            // Once EndClosing has cleared the flag, an answer that still arrives is ignored, so a
            // job given up on here stays failed.
            if (entry && entry->closing && now >= entry->closeDeadlineMs) {
                qCWarning(lcDownload) << "download" << entry->job->nPlayID << "had no answer to its stop within"
                                      << kCloseAnswerWaitMs / 1000 << "s; it failed";
                EndClosing(row, *entry, false);
            }
        }
    }
    StartNextTask();
}

bool CDownloadList::AnyRunning() const
{
    if (m_bRunning)
        return true;
    return std::any_of(m_mapJob.begin(), m_mapJob.end(),
                       [](const auto& e) { return e.second.job->nState == DOWNLOAD_STATE_RUNNING; });
}

// An empty result means there is no place to write: the device is gone, no folder is set or it
// cannot be made. StartNextTask then fails the job for good, since slot_itemPause brings back only
// stopped jobs.
QString CDownloadList::MakeTarget(const DOWNLOAD_JOB& job) const
{
    const auto device = CDataManager::Instance()->GetDevice(job.nDeviceID);
    if (!device)
        return QString();
    STORAGE_CONFIG storage;
    CDataManager::Instance()->GetStorageConfig(&storage);
    const QString folder = storage.RemoteRecordPath;
    if (folder.isEmpty() || !MakeFolder(folder))
        return QString();
    // Jobs of the list that already own a name keep it; two jobs of one record get two files.
    QSet<QString> taken;
    for (const auto& [number, entry] : m_mapJob)
        if (!entry.target.isEmpty())
            taken.insert(QFileInfo(entry.target).fileName());
    const RECORD_FILE_INFO& first = job.vFiles.front();
    const QString name = PlaybackNames::UniqueName(
        folder,
        PlaybackNames::DownloadName(device->DevFac, QString::fromUtf8(device->DevName), job.nChannelNo,
                                    static_cast<uint32_t>(first.beginTime), first.picture != 0),
        taken);
    return PlaybackNames::JoinInside(folder, name);
}

// Goes down the rows in list order and starts at most one job. A job that has to wait is passed
// over: if the device of row 0 has no login, row 1 may start first. A job that fails here is
// marked and the search goes on, so one call can fail several rows.
void CDownloadList::StartNextTask()
{
    QMutexLocker lock(&m_mutex);
    if (AnyRunning())
        return;
    CDataManager* store = CDataManager::Instance();
    CRuntimeState* hub = CRuntimeState::Instance();
    for (int row = 0; row < Count(); ++row) {
        const int number = JobNoOfRow(row);
        JobEntry* entry = FindEntry(number);
        if (!entry)
            continue;
        DOWNLOAD_JOB* job = entry->job.get();
        if (job->nState != DOWNLOAD_STATE_WAITING || entry->waitTicks > 0)
            continue;
        const auto device = store->GetDevice(job->nDeviceID);
        if (!device || device->LoginHandle == 0)
            continue;
        if (CPlayWndInfo* shown = hub->FindPlaybackWnd(job->nDeviceID, job->nChannelNo);
            shown && shown->GetState() == WND_STATE_PLAYBACK)
            continue;

        if (entry->target.isEmpty())
            entry->target = MakeTarget(*job);
        CDownloadListItem* item = Row(row);
        if (entry->target.isEmpty()) {
            job->nState = DOWNLOAD_STATE_FAILED;
            item->SetData(CDownloadListItem::kStateRole, DOWNLOAD_STATE_FAILED);
            item->SetStatusText(PbTr("Playback.Failed"));
            continue;
        }
        FILE_PLAY_TASK task;
        task.deviceId = job->nDeviceID;
        task.channel = job->nChannelNo;
        task.files = job->vFiles;
        if (!CPlayBackHandle::Instance()->StartDownloadByFile(&task, entry->target)) {
            job->nState = DOWNLOAD_STATE_FAILED;
            item->SetData(CDownloadListItem::kStateRole, DOWNLOAD_STATE_FAILED);
            item->SetStatusText(PbTr("Playback.Failed"));
            continue;
        }
        // The id is read back from the task after the start and replaces that of an earlier run,
        // so a report that carries an older, different id no longer matches this job.
        job->nPlayID = task.taskId;
        job->nState = DOWNLOAD_STATE_RUNNING;
        item->SetData(CDownloadListItem::kStateRole, DOWNLOAD_STATE_RUNNING);
        m_bRunning = true;
        m_nRunningRow = row;
        return;
    }
}

void CDownloadList::PostProgress(unsigned long lPlayID, int nPose) { emit sig_downLoadPose(lPlayID, nPose); }

// Only the running job's own progress is shown. Values below 10000 go to the row as per mille, so
// 425 reads 42.5%; 10000 itself is no amount but the sign that the transfer has ended.
void CDownloadList::slot_DownLoadPose(unsigned long lPlayID, int nPose)
{
    QMutexLocker lock(&m_mutex);
    if (!m_bRunning || m_nRunningRow == -1 || nPose < 0 || nPose > 10000)
        return;
    CDownloadListItem* item = Row(m_nRunningRow);
    JobEntry* entry = FindEntry(JobNoOfRow(m_nRunningRow));
    if (!item || !entry || static_cast<unsigned long>(entry->job->nPlayID) != lPlayID)
        return;
    if (entry->closing)
        return;
    if (nPose < 10000) {
        item->SetProgress(nPose);
        return;
    }
    // All came; the file is whole only once the engine has closed it, which the stop does. The
    // job runs on until the stop's answer, and cannot be paused meanwhile.
    item->SetProgress(1000);
    // Set before the stop is sent, since slot_DownloadClosed drops an answer for a job that is not
    // closing.
    entry->closing = true;
    entry->closeDeadlineMs = CClock::Current().SteadyMs() + kCloseAnswerWaitMs;
    entry->failures = 0;
    item->StopButton()->setEnabled(false);
    CPlayBackHandle::Instance()->StopDownloadByFile(entry->job->nPlayID);
}

// An answer counts only for a job that is closing. One for a paused job, or one that comes after
// Tick gave up, finds no match and is dropped.
void CDownloadList::slot_DownloadClosed(int taskId, int result)
{
    QMutexLocker lock(&m_mutex);
    for (int row = 0; row < Count(); ++row) {
        JobEntry* entry = FindEntry(JobNoOfRow(row));
        if (!entry || !entry->closing || entry->job->nPlayID != taskId)
            continue;
        if (result != 0)
            qCWarning(lcDownload) << "download" << taskId << "ended, but its file was not closed: result" << result;
        EndClosing(row, *entry, result == 0);
        return;
    }
}

void CDownloadList::EndClosing(int row, JobEntry& entry, bool whole)
{
    entry.closing = false;
    const int state = whole ? DOWNLOAD_STATE_DONE : DOWNLOAD_STATE_FAILED;
    entry.job->nState = state;
    CDownloadListItem* item = Row(row);
    item->SetData(CDownloadListItem::kStateRole, state);
    item->SetStatusText(PbTr(whole ? "Playback.Completed" : "Playback.Failed"));
    if (row == m_nRunningRow) {
        m_bRunning = false;
        m_nRunningRow = -1;
    }
}

void CDownloadList::SetTaskStatus(unsigned long lPlayID, int nType, const QString&)
{
    QMutexLocker lock(&m_mutex);
    for (int row = 0; row < Count(); ++row) {
        JobEntry* entry = FindEntry(JobNoOfRow(row));
        if (!entry || static_cast<unsigned long>(entry->job->nPlayID) != lPlayID)
            continue;
        DOWNLOAD_JOB* job = entry->job.get();
        // A fast download can end before its start is answered: that late answer changes
        // nothing while the file is being closed.
        if (entry->closing && nType == DOWNLOAD_STATE_RUNNING)
            return;
        // Only a report about the running job ends the running mark: a late report of an
        // earlier job must not let a second job start beside the one that runs.
        if (nType != DOWNLOAD_STATE_RUNNING && row == m_nRunningRow) {
            m_bRunning = false;
            m_nRunningRow = -1;
        }
        // A report about a job that no longer runs (stopped, done) changes nothing.
        if (job->nState != DOWNLOAD_STATE_RUNNING)
            return;
        CDownloadListItem* item = Row(row);
        entry->closing = false;
        job->nState = nType;
        item->SetData(CDownloadListItem::kStateRole, nType);
        switch (nType) {
        case DOWNLOAD_STATE_WAITING:
            entry->failures = std::min(entry->failures + 1, 5);
            // The first return to waiting gives 1 << 1 = 2 ticks, the second 4, the fifth 32. The
            // count stops at 5, so the shift cannot grow further; it falls back to 0 only when a
            // transfer reaches its end.
            entry->waitTicks = std::min(1 << entry->failures, kMaxBackoffTicks);
            item->SetStatusText(PbTr("Playback.Waiting"));
            break;
        case DOWNLOAD_STATE_STOPPED:
            item->SetStatusText(PbTr("Playback.Stop"));
            break;
        case DOWNLOAD_STATE_DONE:
            item->SetStatusText(PbTr("Playback.Completed"));
            break;
        case DOWNLOAD_STATE_FAILED:
            item->SetStatusText(PbTr("Playback.Failed"));
            break;
        default:
            break;
        }
        return;
    }
}

// The state changes before the stop is sent, so a report that follows finds the job no longer
// running and SetTaskStatus leaves it stopped.
void CDownloadList::StopRunning(CDownloadListItem* item, DOWNLOAD_JOB* job)
{
    job->nState = DOWNLOAD_STATE_STOPPED;
    item->SetData(CDownloadListItem::kStateRole, DOWNLOAD_STATE_STOPPED);
    CPlayBackHandle::Instance()->StopDownloadByFile(job->nPlayID);
    if (IndexOf(item) == m_nRunningRow) {
        m_bRunning = false;
        m_nRunningRow = -1;
    }
}

void CDownloadList::slot_itemPause(bool bPaused, CDownloadListItem* pItem)
{
    QMutexLocker lock(&m_mutex);
    JobEntry* entry = FindEntry(pItem ? pItem->Data(CDownloadListItem::kJobRole).toInt() : 0);
    if (!entry)
        return;
    DOWNLOAD_JOB* job = entry->job.get();
    if (bPaused) {
        if (job->nPlayID != 0 && job->nState == DOWNLOAD_STATE_RUNNING)
            StopRunning(pItem, job);
        return;
    }
    if (job->nState != DOWNLOAD_STATE_STOPPED)
        return;
    // Resuming only puts the job back in the queue; a later tick starts it when its turn comes.
    // The remaining wait is dropped, but the count of failed starts stays, so the next return to
    // waiting goes on with the longer pause.
    job->nState = DOWNLOAD_STATE_WAITING;
    entry->waitTicks = 0;
    pItem->SetData(CDownloadListItem::kStateRole, DOWNLOAD_STATE_WAITING);
}

void CDownloadList::slot_itemRemoved(CDownloadListItem* pItem)
{
    const int row = IndexOf(pItem);
    if (row < 0)
        return;
    QMutexLocker lock(&m_mutex);
    if (JobEntry* entry = FindEntry(pItem->Data(CDownloadListItem::kJobRole).toInt());
        entry && entry->job->nState == DOWNLOAD_STATE_RUNNING)
        StopRunning(pItem, entry->job.get());
    // RemoveRow locks the same mutex itself, so it must be free again first.
    lock.unlock();
    RemoveRow(row);
}

void CDownloadList::RemoveRow(int row)
{
    QMutexLocker lock(&m_mutex);
    // The job's number is read from the row, so the job has to go before the row does.
    DeleteJob(JobNoOfRow(row));
    RemoveAt(row);
    // Rows below the removed one move up: with row 3 running, taking out row 1 makes it row 2.
    // Without this step, progress would be checked against the wrong row and dropped.
    if (row == m_nRunningRow)
        m_nRunningRow = -1;
    else if (row < m_nRunningRow)
        --m_nRunningRow;
}
