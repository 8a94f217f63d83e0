/*
 * Connects the process-wide play and alarm handles to the test shell: their commands go out
 * through it, and its notices come in to them. Each callback shares ownership of the counters, so
 * they stay valid however long a callback lives.
 */
#include "CLiveViewHandles.h"

#include "core/hub/ProcessCmd.h"
#include "liveview/handles/CAlarmHandle.h"
#include "liveview/handles/CRealPlayHandle.h"

CLiveViewHandles::CLiveViewHandles(CTestShell& shell) : m_shell(shell)
{
    CRealPlayHandle* handle = CRealPlayHandle::Instance();
    // Counted before sending: a test that sees the commands' effects also sees the counts.
    handle->SetCommandSender([counts = m_counts, &shell](PROCESS_MSG& msg) {
        // Only these two commands are counted; any other is passed on uncounted.
        if (msg.type == CMD_LOGOUT_DEVICE)
            counts->Add("Sent204");
        else if (msg.type == CMD_DEVICE_OFFLINE)
            counts->Add("Sent101");
        return shell.SendCommand(msg);
    });
    // Nothing here writes the local-file index of the test's user folder.
    handle->SetStorageIndex({[](const RECORD_FILE_INFO&) { return true; }, [](bool) {}});
    // Connected without a receiver object, so the lambda runs directly on the emitting thread; the
    // lock in Counts covers that.
    QObject::connect(handle, &CRealPlayHandle::sig_UpdateDevice, [counts = m_counts](int) { counts->Add("RefreshTree"); });
}

CLiveViewHandles::~CLiveViewHandles()
{
    CAlarmHandle::Release();
    CRealPlayHandle::Release();
}

void CLiveViewHandles::Attach()
{
    m_shell.SetNoticeHandler([counts = m_counts](const PROCESS_MSG& notice) {
        if (notice.type == NOTICE_DEVICE_STATE) {
            CRealPlayHandle::Instance()->OnMessage(notice);
        } else if (notice.type == NOTICE_ALARM) {
            counts->Add(notice.Get(MsgAlarm::Start) ? "AlarmStart" : "AlarmEnd");
            CAlarmHandle::Instance()->PushMessage(notice);
        }
    });
}

int CLiveViewHandles::Count(const std::string& what) const
{
    std::lock_guard lock(m_counts->mutex);
    const auto it = m_counts->counts.find(what);
    // Looks the name up without inserting it: one that was never counted gives 0.
    return it == m_counts->counts.end() ? 0 : it->second;
}
