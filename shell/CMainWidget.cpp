#include "shell/CMainWidget.h"

#include "core/db/CStorageInfoThread.h"
#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/util/CClock.h"
#include "core/util/TextHelpers.h"
#include "engine/audio/CAudioCollection.h"
#include "engine/decode/CDecodeChannelManage.h"
#include "engine/render/NewPlayer.h"
#include "engine/router/CCommandBus.h"
#include "engine/router/CLogicMdl.h"
#include "engine/sdk/CSdkManager.h"
#include "liveview/handles/CConfigureHandle.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/tour/CProjectCommandHandler.h"
#include "shell/CMyApplication.h"
#include "shell/ShellPages.h"
#include "shell/widgets/CPromptService.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLCDNumber>
#include <QLabel>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimerEvent>

Q_LOGGING_CATEGORY(lcMain, "orvane.shell.main")

CMainWidget* g_pMainWidget = nullptr;

namespace {

constexpr int kDecodeChannels = 80;

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromLatin1(key));
}

}  // namespace

CMainWidget::CMainWidget(CLanguageManage* notifier, QWidget* parent)
    : CTranslationBase(notifier), m_notifier(notifier), m_dispatcher(CRuntimeState::Instance())
{
    if (parent)
        setParent(parent);
    g_pMainWidget = this;
    m_client.SetDialogParent(this);
    setObjectName(QStringLiteral("CMainWidget"));

    BuildForm();
    InitPages();
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(std::max(area.left(), area.left() + (area.width() - width()) / 2),
             std::max(area.top(), area.top() + (area.height() - height()) / 2));
    }

    ShellPages::ConnectDispatcher(this, m_dispatcher);
    // The pump runs before the engine, so no early reply waits in the queue unseen.
    m_pumpStop.store(false);
    m_pump.SetCallback(&CMainWidget::PumpThreadProc, this);
    m_pump.start(QThread::InheritPriority);

    StartUp();
    m_timerId = startTimer(1000);
    m_lastTick = QDateTime::fromMSecsSinceEpoch(CClock::Current().UtcMs());
    // The clock shows the time from the first frame, not an empty "0" until the first tick.
    ShowClock(m_lastTick);

    CAudioCollection::Instance();
    NewPlayer::Instance();
    ShellPages::CreateSingletons();
    ConnectSignals();

    StartBackup(CDataManager::Instance()->m_sysConfig.StartRecordPlan);
    // The local-recording index: without it no finished recording is ever indexed.
    CStorageInfoThread::Instance();

    PROCESS_MSG line = PROCESS_MSG::Make(NOTICE_LOG_LINE, MSG_KIND_NOTICE);
    line.Set(MsgLogLine::LineKind, MsgLogLine::kOperationLine);
    line.Set(MsgLogLine::Time, static_cast<int32_t>(CClock::Current().UtcSeconds()));
    line.SetText((Tr("Tip.Login System") + QStringLiteral("[%1]").arg(CDataManager::Instance()->GetCurrentUserName()))
                     .toUtf8()
                     .toStdString());
    InsertOperateLog(line);
    m_standing = true;
}

CMainWidget::~CMainWidget()
{
    m_standing = false;
    if (m_timerId)
        killTimer(m_timerId);
    if (!m_shutDown) {
        SendCloseCommands();
        Shutdown();
    }
    if (g_pMainWidget == this)
        g_pMainWidget = nullptr;
}

void CMainWidget::StartUp()
{
    CSdkManager::Instance()->LoadAll();
    if (!CDecodeChannelManage::Instance()->CreateChannels(kDecodeChannels))
        qCWarning(lcMain) << "the decode channels could not be created";
    CLogicMdl* router = CRuntimeState::Instance()->GetLogic();
    router->SetUiCallback(&CMainWidget::OnLogicMessage, this);
    // Every page and handle sends through this window from now on.
    CCommandBus::Install([this](PROCESS_MSG& msg) { return SendCommand(&msg); });
    m_engineUp = true;
}

void CMainWidget::ConnectSignals()
{
    connect(this, &CMainWidget::sig_showTipMessage, this, &CMainWidget::slot_showTipMessage);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &CMainWidget::SavePreview);
    connect(&m_client, &CClient::sig_BackStatusChange, this, &CMainWidget::sig_BackStatusChange);
    connect(&m_client, &CClient::sig_EndedWhileQuitting, this, [this] {
        on_closeBtn_clicked(CRuntimeState::Instance()->IsRestartOnExit());
    }, Qt::QueuedConnection);
    ShellPages::ConnectMainSignals(this);
}

// ---- One-second tick -------------------------------------------------------------------------

bool CMainWidget::TimeSyncDue(int isCheck, const QTime& checkTime, const QDateTime& previousTick,
                              const QDateTime& now, const QDate& lastSync)
{
    if (!(isCheck & 1) || !checkTime.isValid())
        return false;
    const QDate today = now.date();
    if (!(isCheck & (1 << today.dayOfWeek())) || lastSync == today)
        return false;
    const QDateTime due(today, checkTime);
    // Due once the check time has passed since the last look, whatever second the tick lands on.
    return previousTick < due && due <= now;
}

void CMainWidget::CheckTimeSync(const QDateTime& now)
{
    const SYSTEM_CONFIG& config = CDataManager::Instance()->m_sysConfig;
    const QDateTime previous = m_lastTick;
    m_lastTick = now;
    if (!TimeSyncDue(config.isCheck, config.CheckTime, previous, now, m_lastSync))
        return;
    m_lastSync = now.date();
    for (const CDataManager::DevicePtr& device : CDataManager::Instance()->GetDevices()) {
        if (!device || device->LoginHandle == 0)
            continue;
        qCInfo(lcMain) << "Time Checked!" << device->ID;
        // Each device's outcome goes into the operation log; no tip pops up unasked.
        CConfigureHandle::Instance()->SyncDeviceTime(device->ID, false);
    }
}

void CMainWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId) {
        CTranslationBase::timerEvent(event);
        return;
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(CClock::Current().UtcMs());
    ShowClock(now);
    CheckTimeSync(now);
}

void CMainWidget::ShowClock(const QDateTime& now)
{
    if (m_lcdNumber)
        m_lcdNumber->display(now.time().toString(QStringLiteral("hh:mm:ss")));
}

// ---- Close, restart and shutdown ------------------------------------------------------------

void CMainWidget::on_closeBtn_clicked(bool bExit)
{
    CRuntimeState* hub = CRuntimeState::Instance();
    switch (m_closeState) {
    case CloseState::Open:
        break;
    case CloseState::WaitingForBackup:
        // The backup program has ended (or the wait gave up): the close goes on.
        if (hub->GetBackupState() == BACKUP_STATE_STOPPED)
            FinishClose(hub->IsRestartOnExit());
        return;
    default:
        return;  // a close is already under way
    }
    hub->SetRestartOnExit(bExit);
    m_closeState = CloseState::StoppingRecordings;
    // From here on the program ends, however long its recordings or its backup program take: a
    // start meanwhile waits for that end instead of handing over to a window that is going.
    CMyApplication::CloseInstanceServer();
    SendCloseCommands();
    if (hub->GetBackupState() != BACKUP_STATE_STOPPED && m_client.IsRunning()) {
        m_closeState = CloseState::WaitingForBackup;
        hub->SetClosing(true);
        m_client.StopBackup();
        // The program ended during the wait.
        if (m_closeState == CloseState::WaitingForBackup && !m_client.IsRunning())
            FinishClose(hub->IsRestartOnExit());
        return;
    }
    FinishClose(bExit);
}

void CMainWidget::CloseFromOutside()
{
    // Whoever ends the program means it to end: a restart the operator asked for would start it
    // again behind their back.
    CRuntimeState::Instance()->SetRestartOnExit(false);
    on_closeBtn_clicked(false);
}

void CMainWidget::EndWithoutDisplay()
{
    if (!m_standing || m_shutDown)
        return;
    m_standing = false;
    CMyApplication::CloseInstanceServer();
    CRuntimeState* hub = CRuntimeState::Instance();
    hub->SetRestartOnExit(false);
    // A close under way (waiting for the backup program in its notice) never resumes: this end
    // takes it over.
    m_closeState = CloseState::Closed;
    SendCloseCommands();
    m_client.QuitAndWait();
    SavePreview();
    Shutdown();
}

void CMainWidget::FinishClose(bool bExit)
{
    if (m_closeState == CloseState::Closed)
        return;
    m_closeState = CloseState::Closed;
    CRuntimeState::Instance()->SetBackupState(BACKUP_STATE_STOPPED);
    QApplication::closeAllWindows();
    if (bExit)
        QCoreApplication::exit(773);
}

void CMainWidget::closeEvent(QCloseEvent* event)
{
    if (!m_shutDown && m_closeState != CloseState::Closed) {
        // Closed by the window manager (Alt+F4, the title bar's menu): the close button's
        // orderly path, so recordings stop and the backup program closes its files first; the
        // window closes at its end.
        event->ignore();
        if (m_closeState == CloseState::Open)
            QMetaObject::invokeMethod(this, [this] { on_closeBtn_clicked(false); }, Qt::QueuedConnection);
        return;
    }
    CTranslationBase::closeEvent(event);
    if (event->isAccepted())
        QApplication::closeAllWindows();
}

void CMainWidget::SendCloseCommands()
{
    if (!m_engineUp)
        return;
    m_closeStop.store(false);
    m_closeDeadline.store(CClock::Current().SteadyMs() + kCloseWaitMs);
    m_closeSender.SetCallback(&CMainWidget::CloseThreadProc, this);
    m_closeSender.start(QThread::InheritPriority);
    m_closeSender.wait();
}

int CMainWidget::CloseThreadProc(void* self)
{
    static_cast<CMainWidget*>(self)->CloseCommandLoop();
    return 0;
}

void CMainWidget::CloseCommandLoop()
{
    CDataManager* store = CDataManager::Instance();
    while (!m_closeStop.load()) {
        bool sent = false;
        uint8_t flag = 0;
        QByteArray key;
        for (int r = store->FirstManualRecord(&flag, &key); r == 0; r = store->NextManualRecord(&flag, &key)) {
            if (!flag)
                continue;
            QString device;
            QString channel;
            if (SplitHostPort(QString::fromLatin1(key), &device, &channel) != 0)
                continue;
            PROCESS_MSG msg = PROCESS_MSG::Make(CMD_LIVE_STOP_RECORD, MSG_KIND_REQUEST);
            msg.Set(MsgLiveChannel::DeviceId, static_cast<int32_t>(device.toLongLong()));
            msg.Set(MsgLiveChannel::Channel, channel.toInt());
            SendCommand(&msg);
            sent = true;
        }
        if (!sent)
            return;
        if (CClock::Current().SteadyMs() >= m_closeDeadline.load()) {
            qCWarning(lcMain) << "local recordings did not stop within" << kCloseWaitMs << "ms; closing anyway";
            return;
        }
        CMyThread::MSleep(1000);
    }
}

void CMainWidget::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    CMyApplication::CloseInstanceServer();
    CRuntimeState* hub = CRuntimeState::Instance();
    ShellPages::StopHandles();
    if (hub->IsTourRunning())
        CProjectCommandHandler::Instance()->Runner().Stop();
    CProjectCommandHandler::Release();
    // The engine stops before the pump, the pump before the handles, so no handler runs on a
    // released handle.
    CCommandBus::Install({});
    hub->ReleaseLogic();
    m_engineUp = false;
    StopMessageLoop();
    ShellPages::ReleaseHandles();
    CRealPlayHandle::Release();
    CDecodeChannelManage::Release();
    CRuntimeState::Release();
    // The storage index before the store it reads its settings from.
    CStorageInfoThread::Release();
    CSdkManager::Release();
    CDataManager::Release();
}

// ---- Backup program -------------------------------------------------------------------------

void CMainWidget::StartBackup(bool timeRecord)
{
    if (CRuntimeState::Instance()->GetBackupState() == BACKUP_STATE_STOPPED)
        m_client.StartBackup(timeRecord);
    emit sig_BackStatusChange();
}

void CMainWidget::PauseBackup()
{
    if (CRuntimeState::Instance()->GetBackupState() == BACKUP_STATE_RUNNING)
        m_client.PauseBackup();
    emit sig_BackStatusChange();
}

void CMainWidget::ResumeBackup()
{
    const int state = CRuntimeState::Instance()->GetBackupState();
    if (state != BACKUP_STATE_STOPPED && state != BACKUP_STATE_RUNNING)
        m_client.ResumeBackup();
    emit sig_BackStatusChange();
}

void CMainWidget::slot_SendBackUpProgress(int type)
{
    switch (type) {
    case 0:
    case 2:
        m_client.StartBackup(true);
        break;
    case 1:
        m_client.PauseBackup();
        break;
    case 3:
        m_client.StopBackup();
        break;
    case 4:
        m_client.RestartBackup();
        break;
    default:
        break;
    }
}

// ---- Tips and relays ------------------------------------------------------------------------

void CMainWidget::ShowTipMessage(const QString& text)
{
    emit sig_showTipMessage(text);
}

void CMainWidget::slot_showTipMessage(const QString& text)
{
    const QString stamp = QDateTime::fromMSecsSinceEpoch(CClock::Current().UtcMs()).toString(QStringLiteral("yyyyMMdd_hhmmss"));
    CPromptService::Instance().ShowTip(this, stamp + QStringLiteral("\r\n") + text);
}

void CMainWidget::SetWndMessage(int window, const QString& text)
{
    if (window < 0 || window >= CRuntimeState::kLiveWindows)
        return;
    CPlayWndInfo* record = CRuntimeState::Instance()->GetLiveWnd(window);
    const bool live = record && record->GetState() == WND_STATE_LIVE;
    emit sig_SetWndMessage(window, live ? text : QString());
}
