// The main window's message spine: the command sender, the engine's UI callback, the reply pump
// and the log-line sinks.

#include "shell/CMainWidget.h"

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/store/CDataManager.h"
#include "engine/router/CLogicMdl.h"
#include "engine/router/ModuleMsg.h"

namespace {

// What refusing a command for want of a right answers (the "no power" result).
constexpr int32_t kNoRightResult = -8;
constexpr int kPumpIdleWaitMs = 10;

}  // namespace

bool CMainWidget::MayCommand(const PROCESS_MSG& msg)
{
    const CDataManager* store = CDataManager::Instance();
    switch (msg.type) {
    case CMD_LIVE_OPEN:
    case CMD_LIVE_START_RECORD:
    case CMD_LIVE_SNAPSHOT:
    case CMD_TALK_START:
        return store->HasRight(RIGHT_REAL_MONITOR);
    case CMD_CFG_GET:
    case CMD_CFG_SET:
    case CMD_SEARCH_DEVICES:
    case CMD_DELETE_DEVICE:
        return store->HasRight(RIGHT_DEVICE_MANAGE);
    case CMD_PB_QUERY:
    case CMD_PB_START:
        return store->HasRight(RIGHT_PLAYBACK);
    default:
        break;
    }
    if (msg.type >= CMD_PTZ_GET_PRESETS && msg.type <= CMD_PTZ_OTHER)
        return store->HasRight(RIGHT_PTZ);
    if (msg.type >= CMD_DEC_GET_OUTPUT && msg.type <= CMD_DEC_SET_DIVISION)
        return store->HasRight(RIGHT_DECODE_MANAGE);
    // Closing, stopping, logging in and the rest stay open to everyone: nothing may be left
    // running because an operator lacks the right that opened it.
    return true;
}

int CMainWidget::SendCommand(PROCESS_MSG* msg)
{
    if (!msg)
        return 0;
    CRuntimeState* hub = CRuntimeState::Instance();
    if (!MayCommand(*msg)) {
        if (msg->kind == MSG_KIND_REQUEST) {
            // The owner hears of the refusal the way it hears every outcome: by its reply.
            hub->PushRequest(msg);
            PROCESS_MSG reply = *msg;
            reply.kind = MSG_KIND_REPLY;
            reply.result = kNoRightResult;
            hub->PushMessage(reply);
        }
        return 0;
    }
    if (msg->kind == MSG_KIND_REQUEST) {
        hub->PushRequest(msg);
        m_dispatcher.NoteRequest(msg->id);
    }
    hub->GetLogic()->PostUiMessage(*msg);
    return 0;
}

int CMainWidget::OnLogicMessage(const MODULE_MSG* msg, void* user)
{
    if (user && msg)
        CRuntimeState::Instance()->PushMessage(msg->msg);
    return 0;
}

int CMainWidget::PumpThreadProc(void* self)
{
    if (self)
        static_cast<CMainWidget*>(self)->MessageLoop();
    return 0;
}

void CMainWidget::MessageLoop()
{
    CRuntimeState* hub = CRuntimeState::Instance();
    while (!m_pumpStop.load()) {
        PROCESS_MSG msg{};
        if (hub->TakeFirstMessage(&msg) == 0) {
            DispatchMessage(&msg);
            continue;
        }
        m_dispatcher.ExpireRequests();
        hub->WaitForMessage(kPumpIdleWaitMs);
    }
}

int CMainWidget::DispatchMessage(const PROCESS_MSG* msg)
{
    if (msg)
        m_dispatcher.Dispatch(*msg);
    return 0;
}

void CMainWidget::StopMessageLoop()
{
    m_pumpStop.store(true);
    CRuntimeState::Instance()->WakeMessageWaiters();
    m_pump.RequestStop();
    m_pump.wait();
}

namespace {

// Fills a pooled record from a log line (NOTICE_LOG_LINE); null when the pool gave none.
ALARM_INFO* NewLogRecord(const PROCESS_MSG& msg, bool alarm)
{
    ALARM_INFO* info = CRuntimeState::Instance()->NewAlarmInfo();
    if (!info)
        return nullptr;
    info->kind = static_cast<uint8_t>(msg.Get(MsgLogLine::LineKind) & 0xFF);
    info->alarm = alarm ? 1 : 0;
    info->released = 0;
    info->deviceId = msg.Get(MsgAlarm::DeviceId);
    info->channel = static_cast<uint8_t>(msg.Get(MsgAlarm::Channel) & 0xFF);
    info->time = static_cast<int64_t>(static_cast<uint32_t>(msg.Get(MsgLogLine::Time)));
    return info;
}

}  // namespace

void CMainWidget::InsertAlarmLog(PROCESS_MSG msg)
{
    if (const ALARM_INFO* info = NewLogRecord(msg, true))
        emit sig_InsertAlarmInfo(static_cast<long>(info->id));
}

void CMainWidget::InsertOperateLog(PROCESS_MSG msg)
{
    if (const ALARM_INFO* info = NewLogRecord(msg, false)) {
        const std::string_view text = msg.Text();
        emit sig_InsertOperateInfo(static_cast<long>(info->id),
                                   QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
}
