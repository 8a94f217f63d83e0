#include "shell/ShellPages.h"

#include "alarms/link/CAlarmLinkagePage.h"
#include "alarms/link/CAlarmSourceList.h"
#include "alarms/notice/CAlarmNoticeBar.h"
#include "alarms/notice/CAlarmNoticeWidget.h"
#include "alarms/video/CAlarmVideoDlg.h"
#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "devices/manage/CDeviceManagePage.h"
#include "devices/users/CPersonnelManagePage.h"
#include "devices/remote/CRemoteCfgPage.h"
#include "devices/remote/CSubRemoteCfg.h"
#include "core/store/CDeviceEvents.h"
#include "devices/tree/CMyDeviceFilterModel.h"
#include "devices/tree/CMyDeviceListModel.h"
#include "emap/edit/CEMapEditPage.h"
#include "emap/window/CEMapDlg.h"
#include "liveview/display/CDisplayWidget.h"
#include "liveview/handles/CAlarmHandle.h"
#include "liveview/handles/CConfigureHandle.h"
#include "liveview/handles/CPlayBackHandle.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/option/CRTMonitorOption.h"
#include "liveview/page/CLiveMonitorPage.h"
#include "liveview/tools/CToolsMoreWidget.h"
#include "liveview/tools/CToolsWidget.h"
#include "liveview/tree/CDeviceTreeWidget.h"
#include "playback/dialog/CPlayBackDlg.h"
#include "shell/CMainWidget.h"
#include "shell/CMessageDispatcher.h"
#include "shell/CPlaceholderPage.h"
#include "shell/TimedRecordingNotice.h"
#include "settings/business/CBusManagePage.h"
#include "settings/system/CSystemManagePage.h"
#include "settings/tvwall/CTVWallPage.h"

#include <QBoxLayout>
#include <QPointer>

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

CLiveMonitorPage* LivePage(CMainWidget* main)
{
    return qobject_cast<CLiveMonitorPage*>(main->Page(MAIN_TAB_MONITOR));
}

// The alarm screens live as long as the main window (its children); kept here for shutdown.
QPointer<CAlarmNoticeWidget> s_alarmNotices;
QPointer<CAlarmVideoDlg> s_alarmVideo;

// The one map window, a top-level child of the main window made with its pages: linked alarms
// blink on it (the live handle's signals come from the reply pump and arrive queued), the live
// page's more tools and an alarm with the pop-up setting show it over the main window.
void CreateEmapWindow(CMainWidget* main)
{
    auto* emap = new CEMapDlg(main);
    CEMapDlg::SetShared(emap);
    auto show = [main, emap] {
        if (!emap->isVisible())
            emap->setGeometry(main->geometry());
        emap->show();
        emap->raise();
        emap->activateWindow();
        // The map covers the main window whole; an alarm's video window that is open stays
        // over it, as the map usually pops up for the same alarm a moment after the video.
        if (s_alarmVideo && s_alarmVideo->isVisible())
            s_alarmVideo->raise();
    };
    CRealPlayHandle* live = CRealPlayHandle::Instance();
    QObject::connect(live, &CRealPlayHandle::sig_PostEmapAlarm, emap,
                     [emap](int device, int channel, int kind, int state) { emap->onEmapAlarm(device, channel, kind, state); });
    QObject::connect(live, &CRealPlayHandle::sig_ClearEmapAlarms, emap,
                     [emap](int device) { emap->onEmapAlarm(device, 0, -1, 0); });
    QObject::connect(live, &CRealPlayHandle::sig_ShowEmap, emap, show);
    if (auto* tools = main->findChild<CToolsWidget*>()) {
        auto connectMore = [emap, show](CToolsMoreWidget* more) {
            QObject::connect(more, &CToolsMoreWidget::sig_showEmap, emap, show);
        };
        if (tools->MorePage())
            connectMore(tools->MorePage());
        QObject::connect(tools, &CToolsWidget::sig_morePageCreated, emap, connectMore);
    }
}

// The more tools' timed-recording toggle drives the backup program through the main window and
// shows the backup state the main window reports, whatever changed it (an answer of the
// program, its start, or its end on its own). Switched on with nothing planned, it still shows
// the program's state, and the operator is told that nothing is recorded and why.
void ConnectBackupToggle(CMainWidget* main)
{
    auto* tools = main->findChild<CToolsWidget*>();
    if (!tools)
        return;
    auto connectMore = [main](CToolsMoreWidget* more) {
        QObject::connect(more, &CToolsMoreWidget::sig_startBackup, main, [main](bool timedRecording) {
            main->StartBackup(timedRecording);
            if (timedRecording && main->BackupClient().IsRunning())
                TellWhenNothingIsPlanned(*CDataManager::Instance());
        });
        QObject::connect(more, &CToolsMoreWidget::sig_pauseBackup, main, &CMainWidget::PauseBackup);
        QObject::connect(more, &CToolsMoreWidget::sig_resumeBackup, main, [main] {
            main->ResumeBackup();
            if (main->BackupClient().IsRunning())
                TellWhenNothingIsPlanned(*CDataManager::Instance());
        });
        QObject::connect(main, &CMainWidget::sig_BackStatusChange, more, &CToolsMoreWidget::slot_ChangeBackUpBtn);
        more->slot_ChangeBackUpBtn();
    };
    if (tools->MorePage())
        connectMore(tools->MorePage());
    QObject::connect(tools, &CToolsWidget::sig_morePageCreated, main, connectMore);
}

// The playback page, made once with the main window; once shown it lives in the centre area.
CPlayBackDlg* PlaybackDialog(CMainWidget* main)
{
    return main->findChild<CPlayBackDlg*>();
}


// The notice list (hidden until asked for), the status-bar ticker and the alarm video window.
void PlaceAlarmPages(CMainWidget* main)
{
    auto* notices = new CAlarmNoticeWidget(main);
    notices->hide();
    s_alarmNotices = notices;
    QWidget* status = main->StatusBar();
    auto* bar = new CAlarmNoticeBar(status);
    bar->setObjectName(QStringLiteral("m_alarmNoticeBar"));
    if (auto* layout = qobject_cast<QBoxLayout*>(status->layout()))
        layout->insertWidget(0, bar, 1);
    bar->StartRolling();
    // The list first: it writes the log and keeps the record before the ticker shows it. Both
    // signals may come from the reply pump, so these are queued.
    QObject::connect(main, &CMainWidget::sig_InsertAlarmInfo, notices, &CAlarmNoticeWidget::slot_InsertOneAlarmToTalbe);
    QObject::connect(main, &CMainWidget::sig_InsertOperateInfo, notices, &CAlarmNoticeWidget::slot_InsertOneSysInfo);
    QObject::connect(main, &CMainWidget::sig_InsertAlarmInfo, bar, &CAlarmNoticeBar::slot_InsertOneAlarmToTalbe);
    QObject::connect(main, &CMainWidget::sig_InsertOperateInfo, bar, &CAlarmNoticeBar::slot_InsertOneOperatetoTalbe);
    QObject::connect(main, &CMainWidget::sig_AddDevice, notices, &CAlarmNoticeWidget::slot_addDevice);
    QObject::connect(main, &CMainWidget::sig_DelDevice, notices, &CAlarmNoticeWidget::slot_delDevice);
    QObject::connect(main, &CMainWidget::sig_UpdateDevice, notices, &CAlarmNoticeWidget::slot_UpDateDevice);
    QObject::connect(bar, &CAlarmNoticeBar::sig_mousePress, notices, [notices] {
        notices->show();
        notices->raise();
        notices->activateWindow();
    });

    auto* video = new CAlarmVideoDlg(main);
    video->hide();
    s_alarmVideo = video;
    video->AttachLiveHandle(CRealPlayHandle::Instance());
    // Shown, not raised or activated, and not over a minimised main window.
    auto show = [main, video] {
        if (!main->isMinimized())
            video->show();
    };
    QObject::connect(CRealPlayHandle::Instance(), &CRealPlayHandle::sig_ShowAlarmVideoDlg, video, show, Qt::QueuedConnection);
    if (CLiveMonitorPage* live = LivePage(main))
        QObject::connect(live->Option(), &CRTMonitorOption::sig_ShowAlarmPanelux, video, show);
}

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
    // Each tab's page replaces its placeholder here once its library has landed. A page created
    // after the pump started registers its dispatcher hooks here (its pointer never changes).
    switch (tab) {
    case MAIN_TAB_MONITOR:
        return new CLiveMonitorPage(main);
    case MAIN_TAB_PERSONNEL:
        return new CPersonnelManagePage(main);
    case MAIN_TAB_DEVICE: {
        auto* page = new CDeviceManagePage(main);
        main->Dispatcher().SetNoticeTarget(CMessageDispatcher::Route::SearchResult, [page](const PROCESS_MSG& n) {
            page->PostSearchResult(n.result, n.Get(MsgSearchResult::Factory));
        });
        return page;
    }
    case MAIN_TAB_BUSINESS: {
        BusSectionHooks hooks;
        hooks.createAlarmSourceList = [](QWidget* parent) { return new CAlarmSourceList(parent); };
        hooks.createAlarmLinkEditor = [main](QWidget* parent) {
            auto* editor = new CAlarmLinkagePage(parent);
            QObject::connect(editor, &CAlarmLinkagePage::sig_sendBackProgressInfo, main, &CMainWidget::slot_SendBackUpProgress);
            return editor;
        };
        hooks.linkAlarmPages = [](QWidget* list, QWidget* editor, QWidget* tvWall, CBusManagePage* page) {
            auto* sources = qobject_cast<CAlarmSourceList*>(list);
            auto* linkage = qobject_cast<CAlarmLinkagePage*>(editor);
            if (!sources || !linkage)
                return;
            // Save publishes through the list itself, so its signal needs no way back.
            ConnectAlarmLinkPages(sources, linkage);
            QObject::connect(page, &CBusManagePage::sig_RefreshAlarmSourceList, sources, &CAlarmSourceList::slot_refreshAllAlarmList);
            if (auto* wall = qobject_cast<CTVWallPage*>(tvWall))
                QObject::connect(wall, &CTVWallPage::updateDecorderSetting, linkage, &CAlarmLinkagePage::slot_updateDecoder);
        };
        // The editor page connects its saves to the map window itself (CEMapDlg::Shared).
        hooks.createEMapEditor = [](QWidget* parent) -> QWidget* { return new CEMapEditPage(parent); };
        hooks.askEMapSave = [](QWidget* editor) {
            if (auto* map = qobject_cast<CEMapEditPage*>(editor))
                map->onShowWaringMesaage();
        };
        auto* page = new CBusManagePage(main, std::move(hooks));
        QObject::connect(main, &CMainWidget::sig_ShowbusPage, page, &CBusManagePage::slot_showBusImage);
        QObject::connect(page, &CBusManagePage::sig_SendBackUpProgressInfo, main, &CMainWidget::slot_SendBackUpProgress);
        return page;
    }
    case MAIN_TAB_SYSTEM: {
        auto* page = new CSystemManagePage(main);
        QObject::connect(page, &CSystemManagePage::sig_sendBackProgressInfo, main, &CMainWidget::slot_SendBackUpProgress);
        QObject::connect(page, &CSystemManagePage::sig_RestartApplication, main,
                         [main] { main->on_closeBtn_clicked(true); });
        return page;
    }
    default:
        return new CPlaceholderPage(QString::fromLatin1(TabTitleKey(tab)), main);
    }
}

QWidget* CreateOptionPage(CMainWidget* main)
{
    // The live page's side panel stands in the option area, its display in the centre.
    CLiveMonitorPage* live = LivePage(main);
    return live ? live->Option() : nullptr;
}

QWidget* CreateRemoteConfigHost(CMainWidget* main)
{
    auto* page = new CRemoteCfgPage(main);
    CSubRemoteCfg* host = page->Host();
    main->Dispatcher().SetReplyTarget(CMessageDispatcher::Route::RemoteConfigReply,
                                      [host](const PROCESS_MSG& request, const PROCESS_MSG& reply) {
                                          host->OnConfigReply(request.id, reply.result);
                                      });
    QObject::connect(page, &CRemoteCfgPage::sig_back, main, [main] { main->slot_ChangePage(MAIN_TAB_MONITOR); });
    return page;
}

bool ShowRemoteConfig(QWidget* host, long deviceId)
{
    auto* page = qobject_cast<CRemoteCfgPage*>(host);
    return page && page->ShowDevice(deviceId);
}

void CreateSingletons()
{
    CMyDeviceListModel::Instance();
    CDeviceEvents::Instance();
    CAlarmHandle::Instance();  // its thread takes the alarms from now on
    CConfigureHandle::Instance();
}

void ConnectDispatcher(CMainWidget* main, CMessageDispatcher& dispatcher)
{
    CMessageDispatcher::Targets t;
    // The live page lives as long as the main window, which stops the pump before its pages go.
    CLiveMonitorPage* livePage = LivePage(main);
    CRTMonitorOption* option = livePage ? livePage->Option() : nullptr;
    t.liveReply = [livePage](const PROCESS_MSG& request, const PROCESS_MSG& reply) {
        CRealPlayHandle::Instance()->OnResult(request, reply);
        if (livePage && reply.type == CMD_LOGIN_DEVICE)
            livePage->OnLoginResult(request.Get(MsgLogin::DeviceId), reply.result);
    };
    t.liveNotice = [livePage](const PROCESS_MSG& notice) {
        CRealPlayHandle::Instance()->OnMessage(notice);
        if (livePage)
            livePage->OnLiveNotice(notice);
    };
    if (option) {
        t.ptzReply = [option](const PROCESS_MSG& request, const PROCESS_MSG& reply) {
            option->RouteDeviceMessage(request, reply);
        };
        t.colorNotice = [option](const PROCESS_MSG& notice) { option->RouteLiveMessage(notice); };
    }
    t.configureReply = [](const PROCESS_MSG& request, const PROCESS_MSG& reply) {
        CConfigureHandle::Instance()->OnResult(request, reply);
    };
    // Never recreates the handle the close released.
    t.alarmNotice = [](const PROCESS_MSG& notice) { CAlarmHandle::Post(notice); };
    // The playback window exists before the pump runs: it takes the playback replies (handing
    // 403 and 404 on to the handle), the playback events and its windows' decode passwords.
    CPlayBackDlg* playback = PlaybackDialog(main);
    if (!playback)
        playback = new CPlayBackDlg(main);
    t.playbackReply = [playback](const PROCESS_MSG& request, const PROCESS_MSG& reply) {
        playback->OnPlaybackMessage(request, reply);
    };
    t.playbackNotice = [playback](const PROCESS_MSG& notice) { playback->OnRecordStatusMessage(notice); };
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
    t.decodePassword = [main, playback](const PROCESS_MSG& notice) {
        const int port = notice.Get(MsgDecodePassword::Port);
        const QString text = CInitLanguage::Instance()->Translate(QStringLiteral("Tip.Please input right decode password!"));
        if (port >= 0 && port < 64)
            main->SetWndMessage(port, text);
        else if (port >= 64)
            playback->OnWindowMessage(port - 64, text);
    };
    dispatcher.SetTargets(std::move(t));
}

void ConnectMainSignals(CMainWidget* main)
{
    // The main window's device signals pass on the store's announcements, so pages wired to
    // the main window hear every change wherever it was made.
    CDeviceEvents* events = CDeviceEvents::Instance();
    QObject::connect(events, &CDeviceEvents::sig_AddDevice, main, &CMainWidget::sig_AddDevice);
    QObject::connect(events, &CDeviceEvents::sig_DelDevice, main, &CMainWidget::sig_DelDevice);
    QObject::connect(events, &CDeviceEvents::sig_UpdateDevice, main, &CMainWidget::sig_UpdateDevice);
    if (CLiveMonitorPage* live = LivePage(main)) {
        CDisplayWidget* display = live->Display();
        QObject::connect(main, &CMainWidget::sig_SetAudioVoice, display, &CDisplayWidget::SetVoiceValue);
        QObject::connect(main, &CMainWidget::sig_SetWndMessage, display, &CDisplayWidget::slot_SetMessage);
        QObject::connect(live->Tree(), &CDeviceTreeWidget::sig_ShowRemoteConfigure, main,
                         [main](long deviceId) { main->intPageRemoteCfg(deviceId); });
    }
    if (CPlayBackDlg* playback = PlaybackDialog(main)) {
        // The local record tab lists every configured device; the device record tab follows
        // the logins by itself.
        QObject::connect(playback, &CPlayBackDlg::sig_changeMainPage, main, &CMainWidget::slot_ChangePage);
        QObject::connect(events, &CDeviceEvents::sig_AddDevice, playback, [playback](long id) { playback->slot_InsertDev(id, 1); });
        QObject::connect(events, &CDeviceEvents::sig_DelDevice, playback, [playback](long id, int) { playback->slot_DelDev(id, 1); });
        QObject::connect(events, &CDeviceEvents::sig_UpdateDevice, playback, &CPlayBackDlg::slot_UpDateDevice);
        QObject::connect(events, &CDeviceEvents::sig_RefreshChannelName, playback, &CPlayBackDlg::slot_UpDateDevice);
    }
    // The live handle's tips (a manual recording stopped by a full disk) come from the reply
    // pump and reach the operator on the GUI thread.
    QObject::connect(CRealPlayHandle::Instance(), &CRealPlayHandle::sig_ShowTipMessage, main,
                     &CMainWidget::slot_showTipMessage, Qt::QueuedConnection);
    QObject::connect(CConfigureHandle::Instance(), &CConfigureHandle::sig_ShowTipMessage, main,
                     &CMainWidget::slot_showTipMessage, Qt::QueuedConnection);
    CreateEmapWindow(main);
    ConnectBackupToggle(main);
    PlaceAlarmPages(main);
}

void StopHandles()
{
    // No alarm is handled once the close has begun, and no playback or download runs on.
    CAlarmHandle::Release();
    CPlayBackHandle::Instance()->StopAll();
    if (s_alarmVideo)
        s_alarmVideo->StopTimer();
    if (s_alarmNotices) {
        s_alarmNotices->WaitForTrim();
        s_alarmNotices->StopLogging();  // every line is in the log before the store goes
    }
}

void ReleaseHandles()
{
    CPlayBackHandle::Release();
    CMyDeviceFilterModel::Release();
    CMyDeviceListModel::Release();
}

QWidget* PlaybackPage(CMainWidget* main)
{
    CPlayBackDlg* playback = PlaybackDialog(main);
    if (playback && !playback->UsesHostFrame())
        playback->UseHostFrame();
    return playback;
}

void SetLiveWindowCount(CMainWidget* main, int count)
{
    if (CLiveMonitorPage* live = LivePage(main))
        live->Option()->ChangeWndNum(count);
    CRuntimeState::Instance()->SetLiveWndCount(count);
}

}  // namespace ShellPages
