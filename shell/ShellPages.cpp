#include "shell/ShellPages.h"

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "shell/CMainWidget.h"
#include "shell/CMessageDispatcher.h"
#include "shell/CPlaceholderPage.h"

namespace {

struct TabSpec {
    const char* buttonName;
    const char* titleKey;
};

constexpr TabSpec kTabs[MAIN_TAB_COUNT] = {
    {"tabpage_Monitor", "Tab.Monitor"},
    {"tabpage_PlayBack", "Tab.Playback"},
    {"tabpage_PersonnelManage", "Tab.UserManage"},
    {"tabpage_DevManage", "Tab.DeviceManage"},
    {"tabpage_BusinessManage", "Tab.Business"},
    {"tabpage_SystemManage", "Tab.SystemManage"},
};

}  // namespace

namespace ShellPages {

const char* TabTitleKey(int tab)
{
    return tab >= 0 && tab < MAIN_TAB_COUNT ? kTabs[tab].titleKey : "";
}

const char* TabButtonName(int tab)
{
    return tab >= 0 && tab < MAIN_TAB_COUNT ? kTabs[tab].buttonName : "";
}

QWidget* CreateCenterPage(int tab, CMainWidget* main)
{
    // Each tab's page replaces its placeholder here once its library has landed, e.g.
    //   case MAIN_TAB_DEVICE: return new CDeviceManagePage(main);
    switch (tab) {
    default:
        return new CPlaceholderPage(QString::fromLatin1(TabTitleKey(tab)), main);
    }
}

QWidget* CreateOptionPage(CMainWidget*)
{
    // The live side panel (CRTMonitorOption) goes here.
    return nullptr;
}

void ConnectDispatcher(CMainWidget* main, CMessageDispatcher& dispatcher)
{
    CMessageDispatcher::Targets t;
    // The live handle: the open that waited for its SVAC check goes out with the check's reply.
    t.liveReply = [](const PROCESS_MSG& request, const PROCESS_MSG&) {
        if (request.type == CMD_SVAC_CHECK)
            CRealPlayHandle::Instance()->ResendParked(request);
    };
    t.alarmLog = [main](const PROCESS_MSG& notice) { main->InsertAlarmLog(notice); };
    t.operateLog = [main](const PROCESS_MSG& notice) { main->InsertOperateLog(notice); };
    t.deviceChanged = [](const PROCESS_MSG& notice) {
        CDataManager::Instance()->SaveDevice(notice.Get(MsgDevice::DeviceId));
    };
    t.volume = [main](const PROCESS_MSG& notice) {
        // The volume shown is the active window's: a notice about a channel the active window
        // does not show changes nothing on screen.
        CRuntimeState* hub = CRuntimeState::Instance();
        const int active = hub->GetActiveLiveWnd();
        CPlayWndInfo* record = hub->GetLiveWnd(active);
        if (!record)
            return;
        const PLAY_WND_STATE s = record->Get();
        if (s.state == WND_STATE_LIVE && s.deviceId == notice.Get(MsgVolume::DeviceId) &&
            s.channel == notice.Get(MsgVolume::Channel) && s.sound)
            emit main->sig_SetAudioVoice(notice.Get(MsgVolume::Level));
    };
    t.decodePassword = [main](const PROCESS_MSG& notice) {
        const int port = notice.Get(MsgDecodePassword::Port);
        const QString text = CInitLanguage::Instance()->Translate(QStringLiteral("Tip.Please input right decode password!"));
        if (port >= 0 && port < 64)
            main->SetWndMessage(port, text);
        // Ports from 64 on are the playback dialog's windows (port - 64).
    };
    dispatcher.SetTargets(std::move(t));
}

void ConnectMainSignals(CMainWidget*)
{
    // The device models, the alarm notice list and the ticker connect here as they land.
}

void StopHandles()
{
    // The alarm handle's thread and the playback handle's jobs stop here.
}

void ReleaseHandles()
{
}

void SetLiveWindowCount(CMainWidget*, int count)
{
    CRuntimeState::Instance()->SetLiveWndCount(count);
}

}  // namespace ShellPages
