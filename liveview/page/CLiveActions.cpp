#include "liveview/page/CLiveActions.h"

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/util/CodePage.h"
#include "engine/decode/CDecodeChannelManage.h"
#include "engine/router/CCommandBus.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "shell/widgets/CPromptService.h"

#include <QUrl>

namespace {

void Send(PROCESS_MSG& msg) { CCommandBus::Send(msg); }

// The live window's state when it plays live video.
bool LiveState(int window, PLAY_WND_STATE* out)
{
    CPlayWndInfo* record = CRuntimeState::Instance()->GetLiveWnd(window);
    if (!record)
        return false;
    *out = record->Get();
    return out->state == WND_STATE_LIVE;
}

void SendChannelCommand(int type, int kind, int deviceId, int channel, int context = 0)
{
    PROCESS_MSG m = PROCESS_MSG::Make(type, kind);
    m.Set(MsgLiveChannel::DeviceId, deviceId);
    m.Set(MsgLiveChannel::Channel, channel);
    m.context = context;
    Send(m);
}

void CloseDevice(int deviceId, bool logout)
{
    CRuntimeState* hub = CRuntimeState::Instance();
    auto ofDevice = [deviceId](const PLAY_WND_STATE& s) { return s.deviceId == deviceId && s.state != WND_STATE_IDLE; };
    for (int i = 0; i < CRuntimeState::kLiveWindows; ++i)
        hub->GetLiveWnd(i)->ResetIf(ofDevice);
    for (int i = 0; i < CRuntimeState::kAlarmWindows; ++i)
        hub->GetAlarmWnd(i)->ResetIf(ofDevice);
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_LIVE_CLOSE_DEVICE, MSG_KIND_REQUEST);
    m.Set(MsgLiveCloseDevice::DeviceId, deviceId);
    m.SetWord(16, logout ? 1 : 0);  // the logout flag rides in the channel word
    Send(m);
}

}  // namespace

void CLiveActions::LoginDevice(int deviceId)
{
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_LOGIN_DEVICE, MSG_KIND_REQUEST);
    m.Set(MsgLogin::DeviceId, deviceId);
    Send(m);
}

void CLiveActions::LogoutDevice(int deviceId)
{
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(deviceId);
    if (device && device->LoginHandle != 0)
        CloseDevice(deviceId, true);
    // Only this device's talk: another device may be talking.
    if (CRuntimeState::Instance()->GetTalkingDevice() == deviceId)
        StopTalk(deviceId);
}

void CLiveActions::StopRealPlay(int deviceId, int channel)
{
    CRuntimeState* hub = CRuntimeState::Instance();
    auto showing = [deviceId, channel](const PLAY_WND_STATE& s) {
        return s.state == WND_STATE_LIVE && s.deviceId == deviceId && s.channel == channel;
    };
    bool matched = false;
    for (int i = 0; i < CRuntimeState::kLiveWindows; ++i)
        matched |= hub->GetLiveWnd(i)->ResetIf(showing);
    for (int i = 0; i < CRuntimeState::kAlarmWindows; ++i)
        matched |= hub->GetAlarmWnd(i)->ResetIf(showing);
    if (matched)
        SendChannelCommand(CMD_LIVE_CLOSE_CHANNEL, MSG_KIND_REQUEST, deviceId, channel);
}

void CLiveActions::StartRealPlay(int deviceId, int channel, int stream, int window, int source, bool check)
{
    CRealPlayHandle::Instance()->StartRealPlay(deviceId, channel, stream, window, source, check);
}

void CLiveActions::StopWindow(int window)
{
    CRealPlayHandle::Instance()->StopWindow(window);
}

void CLiveActions::StartLocalRecord(int window)
{
    PLAY_WND_STATE s;
    if (LiveState(window, &s))
        SendChannelCommand(CMD_LIVE_START_RECORD, MSG_KIND_REQUEST, s.deviceId, s.channel, window);
}

void CLiveActions::StopLocalRecord(int window)
{
    PLAY_WND_STATE s;
    if (LiveState(window, &s))
        SendChannelCommand(CMD_LIVE_STOP_RECORD, MSG_KIND_REQUEST, s.deviceId, s.channel, window);
}

bool CLiveActions::CapturePicture(int window, const QString& fileName, int pictureType)
{
    PLAY_WND_STATE s;
    if (!LiveState(window, &s) || s.playStatus != 1)
        return false;
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_LIVE_SNAPSHOT, MSG_KIND_NOTICE);
    m.Set(MsgLiveSnapshot::DeviceId, s.deviceId);
    m.Set(MsgLiveSnapshot::Channel, s.channel);
    m.Set(MsgLiveSnapshot::CaptureKind, 14);  // a snapshot by hand
    m.SetWord(24, s.source);
    m.Set(MsgLiveSnapshot::PictureType, pictureType);
    char local[PROCESS_MSG::kTextSize] = {};
    Utf8ToLocal(fileName.toUtf8().constData(), local, sizeof local);
    m.SetText(local);
    Send(m);
    return true;
}

void CLiveActions::OpenSound(int window)
{
    PLAY_WND_STATE s;
    if (LiveState(window, &s))
        SendChannelCommand(CMD_LIVE_SOUND_ON, MSG_KIND_NOTICE, s.deviceId, s.channel);
}

void CLiveActions::QueryVolume(int window)
{
    PLAY_WND_STATE s;
    if (LiveState(window, &s))
        SendChannelCommand(CMD_LIVE_GET_VOLUME, MSG_KIND_NOTICE, s.deviceId, s.channel);
}

void CLiveActions::PtzControl(int code, int stop)
{
    CRuntimeState* hub = CRuntimeState::Instance();
    PLAY_WND_STATE s;
    if (!LiveState(hub->GetActiveLiveWnd(), &s))
        return;
    // The live page steers by direction only; the other codes belong to the PTZ panel.
    const bool direction = (code >= 0 && code <= 3) || (code >= 32 && code <= 35);
    if (!direction)
        return;
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_PTZ_MOVE, MSG_KIND_REQUEST);
    m.Set(MsgPtzControl::DeviceId, s.deviceId);
    m.Set(MsgPtzControl::Channel, s.channel);
    m.Set(MsgPtzControl::PtzCode, code);
    m.Set(MsgPtzControl::SpeedOrArgument, hub->GetPtzSpeed());
    m.Set(MsgPtzControl::Stop, stop);
    Send(m);
}

void CLiveActions::StartTalk(int deviceId, int value)
{
    CRuntimeState::Instance()->SetTalkingDevice(deviceId);
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_TALK_START, MSG_KIND_REQUEST);
    m.Set(MsgTalk::DeviceId, deviceId);
    m.Set(MsgTalk::TalkType, value);
    Send(m);
}

void CLiveActions::StopTalk(int deviceId)
{
    CRuntimeState::Instance()->SetTalkingDevice(0);
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_TALK_STOP, MSG_KIND_REQUEST);
    m.Set(MsgTalk::DeviceId, deviceId);
    Send(m);
}

void CLiveActions::StopAllSound()
{
    StopAllPlaySound();
}

void CLiveActions::SyncTime(int deviceId)
{
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_SYNC_TIME, MSG_KIND_NOTICE);
    m.Set(MsgDevice::DeviceId, deviceId);
    Send(m);
}

void CLiveActions::RefreshChannelNames(int deviceId)
{
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_REFRESH_CHANNEL_NAMES, MSG_KIND_REQUEST);
    m.Set(MsgDevice::DeviceId, deviceId);
    Send(m);
}

// ---- Prompts ----------------------------------------------------------------------------------

QString CLiveActions::Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromUtf8(key));
}

namespace {
QMessageBox::StandardButton Ask(QWidget* parent, const QString& textKey, QMessageBox::StandardButtons buttons)
{
    return CPromptService::Instance().Message(parent, QMessageBox::Warning, CLiveActions::Tr("System.Prompt"),
                                              CInitLanguage::Instance()->Translate(textKey), buttons, QMessageBox::Ok);
}
}  // namespace

void CLiveActions::Warn(QWidget* parent, const QString& textKey)
{
    Ask(parent, textKey, QMessageBox::Ok);
}

bool CLiveActions::Confirm(QWidget* parent, const QString& textKey)
{
    return Ask(parent, textKey, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

QAction* CLiveActions::ExecMenu(QMenu& menu, const QPoint& globalPos)
{
    return CPromptService::Instance().ExecMenu(menu, globalPos);
}

bool CLiveActions::OpenUrl(const QUrl& url)
{
    return CPromptService::Instance().OpenUrl(url);
}
