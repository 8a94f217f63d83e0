// What the device record page does with the rows of a search: play them by file in the active
// window, play one record's span on up to four channels at once, view a picture, download.
#include "playback/search/CDevRecordSearchWidget.h"

#include "core/hub/CRuntimeState.h"
#include "core/store/CDataManager.h"
#include "core/task/CTaskParamManager.h"
#include "core/util/CIdRegistry.h"
#include "liveview/handles/CPlayBackHandle.h"
#include "playback/dialog/CPlayBackDlg.h"
#include "playback/dialog/PlaybackText.h"
#include "playback/download/DownloadJob.h"
#include "playback/search/ResultRows.h"
#include "playback/search/SearchTree.h"

#include <QCheckBox>
#include <QTableWidget>

#include <memory>

namespace {
// A missing widget gives 0 and is not registered.
int32_t WindowId(QWidget* widget)
{
    return widget ? static_cast<int32_t>(CIdRegistry::Instance().RegisterWindow(widget)) : 0;
}
}  // namespace

// The first chosen row alone decides, so in a mixed choice of pictures and recordings its kind
// counts. No row, or a row that yields no entry, counts as no picture.
bool CDevRecordSearchWidget::IsPictureRow(int row) const
{
    const std::vector<int> rows = ResultRows::Chosen(m_resultTable, row, true);
    if (rows.empty())
        return false;
    const auto entry = ResultRows::Entry(m_resultTable, rows.front(), ResultRows::OWNER_DEVICE);
    return entry && entry->picture != 0;
}

void CDevRecordSearchWidget::slot_btnPlay(int row)
{
    // Multi play needs the box ticked and at least two chosen channels; with one channel the
    // record plays by file as usual. A picture row is viewed in either case.
    const bool multi = m_checkMulti->isChecked() && m_chosenChannels.size() > 1;
    if (IsPictureRow(row)) {
        ViewPicture(row);
        return;
    }
    // The signal goes out only after a start that reported success, so a refused play is not
    // announced.
    if (multi ? StartMultiPlay(row) : StartSiglePlay(row))
        emit sig_PlayeMode(0);
}

// The refusals below, each with its own message, all come before StartPlayByFile, so they leave
// running windows alone. Past them, the handle's own answer is the result.
bool CDevRecordSearchWidget::StartSiglePlay(int row)
{
    CPlayBackHandle* handle = CPlayBackHandle::Instance();
    if (handle->IsMultiPlay()) {
        PbWarn(this, "System.Prompt", "Tip.Multi playing now,please first close multi play!");
        return false;
    }
    CRuntimeState* hub = CRuntimeState::Instance();
    CPlayWndInfo* active = hub->GetPlaybackWnd(m_activeWnd);
    if (!active) {
        PbWarn(this, "System.Prompt", "Tip.Please select one Window!");
        return false;
    }
    FILE_PLAY_TASK task;
    task.window = m_activeWnd;
    task.windowHandle = WindowId(active->GetWndHandle());
    SVAC_WND_INFO svac;
    if (CTaskParamManager::Instance()->GetSvacInfo(m_activeWnd, &svac) == 0 && svac.showType == 3) {
        // The next of four windows, wrapping round: window 1 pairs with 2 and window 3 with 0.
        // When that window has no record, the task keeps its default partner values.
        const int partner = (m_activeWnd + 1) % 4;
        if (CPlayWndInfo* second = hub->GetPlaybackWnd(partner)) {
            task.partnerWindow = partner;
            task.partnerWindowHandle = WindowId(second->GetWndHandle());
        }
    }
    for (int r : ResultRows::Chosen(m_resultTable, row, false)) {
        const auto entry = ResultRows::Entry(m_resultTable, r, ResultRows::OWNER_DEVICE);
        if (!entry)
            continue;
        task.deviceId = entry->deviceId;
        task.channel = entry->channel;
        task.files.push_back(*entry);
    }
    if (task.files.empty()) {
        PbWarn(this, "System.Prompt", "Tip.Please select one record!");
        return false;
    }
    // The engine plays or downloads a device channel in one session: a second start would be
    // refused, after this window had been stopped for it. The window stays as it was and its bar
    // idle.
    const int playing = handle->WindowPlayingChannel(task.deviceId, task.channel, task.window, task.partnerWindow);
    // Asked only when no window plays the channel, so the message about a playing window comes
    // first. Window numbers count from 0 here and from 1 in the text: 2 is shown as 3.
    const bool downloading = playing < 0 && handle->DownloadHoldsChannel(task.deviceId, task.channel);
    if (playing >= 0 || downloading) {
        // Only an idle window gets its bar reset; one that plays goes on, and its bar must keep
        // matching it.
        if (active->GetState() == WND_STATE_IDLE && m_playbackDlg)
            m_playbackDlg->ResetWndBtnStatus(m_activeWnd);
        PbWarnText(this, "System.Prompt",
                   downloading ? PbTr("Tip.This channel is being downloaded!")
                               : PbTr("Tip.This channel already plays in playback window %1!").arg(playing + 1));
        return false;
    }
    return handle->StartPlayByFile(&task);
}

// Takes the time span from the first chosen record and asks each chosen channel for that span,
// whichever channel the record came from. True means the tasks were handed over; how the single
// windows fare is not looked at.
bool CDevRecordSearchWidget::StartMultiPlay(int row)
{
    const std::vector<int> rows = ResultRows::Chosen(m_resultTable, row, true);
    const auto entry = rows.empty() ? std::nullopt : ResultRows::Entry(m_resultTable, rows.front(), ResultRows::OWNER_DEVICE);
    if (!entry) {
        PbWarn(this, "Prompt", "Tip.Please select one record!");
        return false;
    }
    CRuntimeState* hub = CRuntimeState::Instance();
    CPlayBackHandle* handle = CPlayBackHandle::Instance();
    std::vector<TIME_PLAY_TASK> tasks;
    QString downloading;  // the first chosen channel a download holds, by name
    for (size_t j = 0; j < m_chosenChannels.size() && j < kMaxChannels; ++j) {
        const SEARCH_CHANNEL& chosen = *m_chosenChannels[j];
        const auto device = CDataManager::Instance()->GetDevice(chosen.deviceId);
        // Channel j belongs to window j. If the device of channel 1 is gone, channels 0 and 2
        // still take windows 0 and 2 and window 1 gets no task; the later ones do not move up.
        CPlayWndInfo* record = hub->GetPlaybackWnd(static_cast<int>(j));
        if (!device || !record)
            continue;
        if (downloading.isEmpty() && handle->DownloadHoldsChannel(device->ID, chosen.channel))
            downloading = QStringLiteral("%1 / %2").arg(QString::fromUtf8(device->DevName),
                                                        SearchTree::ChannelName(device->ID, chosen.channel));
        TIME_PLAY_TASK t;
        t.beginTime = entry->beginTime;
        t.endTime = entry->endTime;
        t.deviceId = device->ID;
        t.channel = chosen.channel;
        t.window = static_cast<int>(j);
        t.windowHandle = WindowId(record->GetWndHandle());
        tasks.push_back(t);
    }
    if (tasks.empty()) {
        PbWarn(this, "Prompt", "Tip.Please select channel to play!");
        return false;
    }
    // The engine would refuse a channel a download holds only after the multi play had stopped
    // every window it takes; refused here, the windows play on as they were.
    if (!downloading.isEmpty()) {
        PbWarnText(this, "System.Prompt", PbTr("Tip.A chosen channel is being downloaded: %1").arg(downloading));
        return false;
    }
    handle->StartMultiPlay(tasks);
    return true;
}

// The task is given no window here, and without a playback dialog the result is false.
bool CDevRecordSearchWidget::ViewPicture(int row)
{
    const std::vector<int> rows = ResultRows::Chosen(m_resultTable, row, true);
    const auto entry = rows.empty() ? std::nullopt : ResultRows::Entry(m_resultTable, rows.front(), ResultRows::OWNER_DEVICE);
    if (!entry) {
        PbWarn(this, "System.Prompt", "Tip.Please select one record!");
        return false;
    }
    FILE_PLAY_TASK task;
    task.deviceId = entry->deviceId;
    task.channel = entry->channel;
    task.files.push_back(*entry);
    task.openPictureOnStop = 1;
    task.noTargetFile = 1;
    return m_playbackDlg && m_playbackDlg->StartPictureView(&task);
}

void CDevRecordSearchWidget::slot_btnDown(int row)
{
    const std::vector<int> rows = ResultRows::Chosen(m_resultTable, row, false);
    bool taken = false;
    for (int r : rows) {
        const auto entry = ResultRows::Entry(m_resultTable, r, ResultRows::OWNER_DEVICE);
        if (!entry || !m_playbackDlg)
            continue;
        // One job per record, so each gets a row, a state and a file of its own. The unique_ptr
        // frees a refused job at the end of the pass; after an accepted one it must let go, or the
        // job would be deleted twice.
        auto job = std::make_unique<DOWNLOAD_JOB>();
        job->bByFile = 1;
        job->nDeviceID = entry->deviceId;
        job->nChannelNo = entry->channel;
        job->nKind = DOWNLOAD_BY_FILE;
        job->vFiles.push_back(*entry);
        if (m_playbackDlg->AddDownloadTask(job.get())) {
            job.release();  // the download list owns it now
            taken = true;
        }
    }
    if (taken)
        PbWarn(this, "System.Prompt", "Tip.Insert to the download list!");
    else
        PbWarn(this, "System.Prompt", "Tip.Please select one record!");
}

// With multi play ticked, checking a record unchecks the others, since one record's span serves
// all channels: with row 2 checked, a click that checks row 5 clears row 2. A click that unchecks
// a row returns early and may leave none checked.
void CDevRecordSearchWidget::slot_cellClicked(int nRow, int)
{
    if (!m_resultTable || !m_checkMulti->isChecked())
        return;
    const QTableWidgetItem* clicked = m_resultTable->item(nRow, 0);
    if (!clicked || clicked->checkState() != Qt::Checked)
        return;
    for (int r = 0; r < m_resultTable->rowCount(); ++r)
        if (QTableWidgetItem* item = m_resultTable->item(r, 0); item && r != nRow)
            item->setCheckState(Qt::Unchecked);
}
