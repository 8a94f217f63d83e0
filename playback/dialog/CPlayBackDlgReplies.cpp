// What the engine sends back about playback: record-query replies, start and stop results,
// seek replies, playback events (positions, ends, failures) and decode-password messages.
#include "playback/dialog/CPlayBackDlg.h"

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/task/CTaskParamManager.h"
#include "core/util/ErrorText.h"
#include "engine/playback/PlaybackTypes.h"
#include "liveview/handles/CPlayBackHandle.h"
#include "playback/dialog/PlaybackText.h"
#include "playback/download/CDownloadList.h"
#include "playback/search/CDevRecordSearchWidget.h"
#include "playback/view/CPictureView.h"

#include <QThread>

namespace {
CPlayWndInfo* Record(int window) { return CRuntimeState::Instance()->GetPlaybackWnd(window); }

CTaskParamManager* Tasks() { return CTaskParamManager::Instance(); }
}  // namespace

int CPlayBackDlg::OnPlaybackMessage(const PROCESS_MSG& request, const PROCESS_MSG& reply)
{
    switch (reply.type) {
    case CMD_PB_QUERY:
        // The search sequence belongs to the device record page, which lives on the GUI thread.
        if (QThread::currentThread() == thread())
            return OnQueryResult(request, reply);
        QMetaObject::invokeMethod(this, [this, request, reply] { OnQueryResult(request, reply); }, Qt::QueuedConnection);
        return 0;
    case CMD_PB_START:
        return CPlayBackHandle::Instance()->OnResult(request, reply);
    case CMD_PB_STOP: {
        const int result = CPlayBackHandle::Instance()->OnResult(request, reply);
        if (request.Get(MsgPlayback::PlaybackKind) == DOWNLOAD_BY_FILE)
            ShowPictureOfTask(request.Get(MsgPlayback::TaskId));
        return result;
    }
    case CMD_PB_SEEK:
        if (reply.result != 0) {
            // The engine stops a playback to start it again at the new place; when that start
            // failed nothing plays any more, so the windows show it stopped.
            const int id = request.Get(MsgPlayback::TaskId);
            CPlayBackHandle* handle = CPlayBackHandle::Instance();
            if (request.Get(MsgPlayback::PlaybackKind) == 1)
                handle->StopPlayByTime(id, 0, 0);
            else
                handle->StopPlayByFile(id, true, -1, 0, 0);
            return 0;
        }
        for (int index : {request.Get(MsgWord<48>{}), request.Get(MsgWord<28>{})}) {
            if (CPlayWndInfo* rec = Record(index)) {
                rec->SetSpeed(CPlayBackHandle::kNormalSpeed);
                emit sig_SetSpeedInfo(index, CPlayBackHandle::kNormalSpeed);
            }
        }
        return 0;
    default:
        return 0;
    }
}

int CPlayBackDlg::OnQueryResult(const PROCESS_MSG& request, const PROCESS_MSG& reply)
{
    const int id = request.Get(MsgPlayback::TaskId);
    auto release = [id] {
        Tasks()->DelQueryParam(id);
        Tasks()->DelQueryResult(id);
    };
    RECORD_QUERY_PARAM condition;
    if (Tasks()->GetQueryParam(id, &condition) != 0) {
        // Only the sequence's own query moves it on; a condition freed by a new search means
        // the reply belongs to the search before.
        if (id == m_devSearch->RequestId())
            m_devSearch->SearchNextChannel();
        return 0;
    }
    if (m_devSearch->RequestId() != id) {
        // A reply of an older search: dropped without a word; the running search goes on.
        release();
        return 0;
    }
    if (reply.result != 0) {
        release();
        emit sig_Messagebox(PbTr("System.Prompt"), PbTr("Tip.Query Failed"));
        m_devSearch->SearchNextChannel();
        return 0;
    }
    VG_Record_Result_Info result;
    if (Tasks()->GetQueryResult(id, &result) != 0) {
        release();
        m_devSearch->SearchNextChannel();
        return 0;
    }
    if (result.count > 0) {
        if (id == m_devSearch->GetRequestId(0, false))
            emit sig_ShowDevRecords(result);
    } else {
        emit sig_Messagebox(PbTr("System.Prompt"), PbTr(condition.picture ? "Tip.No Picture" : "Tip.No record"));
    }
    m_devSearch->SearchNextChannel();
    return 0;
}

int CPlayBackDlg::OnRecordStatusMessage(const PROCESS_MSG& notice)
{
    const int event = notice.Get(MsgPlaybackEvent::Event);
    if (event == PLAYBACK_EVENT_POSITION) {
        OnPlayPosition(notice);
    } else if (event == PLAYBACK_EVENT_FAILED) {
        const int id = notice.Get(MsgPlaybackEvent::TaskId);
        const int kind = notice.Get(MsgPlaybackEvent::PlaybackKind);
        CPlayBackHandle* handle = CPlayBackHandle::Instance();
        if (kind == PLAYBACK_BY_FILE || kind == DOWNLOAD_BY_FILE) {
            if (auto task = Tasks()->GetFilePlayTask(id)) {
                if (kind == PLAYBACK_BY_FILE) {
                    handle->StopPlayByFile(task->taskId, true, -1, 0, 0);
                } else {
                    // A failed download is ended like a stopped one: its session closed, its
                    // job freed and its half-written file removed. The stop goes out before
                    // the list hears of the failure, so the next job's start follows it.
                    handle->FailDownload(task->taskId, kind);
                    EmitDownloadStatus(static_cast<unsigned long>(task->taskId), DOWNLOAD_STATE_FAILED, GetErrorMessage(&notice));
                }
            }
        } else if (kind == PLAYBACK_BY_TIME) {
            if (auto task = Tasks()->GetTimePlayTask(id))
                handle->StopPlayByTime(task->taskId, 0, 0);
        }
    }
    return CPlayBackHandle::Instance()->OnMessage(notice);
}

int CPlayBackDlg::OnPlayPosition(const PROCESS_MSG& notice)
{
    const int pos = notice.Get(MsgPlaybackEvent::Value);
    const int id = notice.Get(MsgPlaybackEvent::TaskId);
    const int kind = notice.Get(MsgPlaybackEvent::PlaybackKind);
    CPlayBackHandle* handle = CPlayBackHandle::Instance();
    int window = -1;
    if (kind == PLAYBACK_BY_FILE) {
        const auto task = Tasks()->GetFilePlayTask(id);
        if (!task)
            return 0;
        window = task->window;
        CPlayWndInfo* rec = Record(window);
        if (!rec)
            return 0;
        const PLAY_WND_STATE s = rec->Get();
        if (s.playbackTaskId == id) {
            emit sig_wndPose(window, pos);
            if (pos == kPlaybackFinished) {
                const bool last = task->fileIndex + 1 >= static_cast<int>(task->files.size());
                handle->StopPlayByFile(id, last, -1, 0, 0);
            }
        }
        if (s.partner && s.partner->Get().playbackTaskId == id)
            emit sig_wndPose(s.partner->GetIndex(), pos);
    } else if (kind == PLAYBACK_BY_TIME) {
        const auto task = Tasks()->GetTimePlayTask(id);
        if (!task)
            return 0;
        CPlayWndInfo* rec = Record(task->window);
        if (!rec)
            return 0;
        const PLAY_WND_STATE s = rec->Get();
        if (s.playbackTaskId == id) {
            emit sig_wndPose(task->window, pos);
            if (pos == kPlaybackFinished)
                handle->StopPlayByTime(id, 0, 0);
        }
        if (s.partner && s.partner->Get().playbackTaskId == id)
            emit sig_wndPose(s.partner->GetIndex(), pos);
    } else if (kind == DOWNLOAD_BY_FILE) {
        const auto task = Tasks()->GetFilePlayTask(id);
        if (!task)
            return 0;
        if (!task->openPictureOnStop)
            m_downloadList->PostProgress(static_cast<unsigned long>(id), pos);
        else if (pos == kPlaybackFinished)
            handle->StopDownloadByFile(id);
    }
    return 0;
}

void CPlayBackDlg::OnWindowMessage(int window, const QString& text)
{
    CPlayWndInfo* rec = Record(window);
    emit sig_SetWndMessage(window, rec && rec->GetState() != WND_STATE_IDLE ? text : QString());
}

void CPlayBackDlg::EmitDownloadStatus(unsigned long lPlayID, int nType, const QString& strinfo)
{
    emit sig_FlushDownLoadStatus(lPlayID, nType, strinfo);
}

void CPlayBackDlg::ResetWndBtnStatus(int window)
{
    if (window >= 0 && window < kWindows)
        emit sig_ResetWndBtnStatus(window);
}
