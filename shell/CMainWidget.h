#pragma once

#include "core/hub/ProcessMsg.h"
#include "core/lang/CTranslationBase.h"
#include "core/thread/CMyThread.h"
#include "shell/CClient.h"
#include "shell/CMessageDispatcher.h"
#include "shell/MainTab.h"

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QRect>
#include <QTime>

#include <array>
#include <atomic>
#include <memory>

class CLanguageManage;
class CMyToolButton;
class QAction;
class QHBoxLayout;
class QLCDNumber;
class QLabel;
class QShortcut;
class QToolButton;
class QVBoxLayout;

// The one main window: a frameless frame with a title area, six tab buttons, an option area on
// the left, a centre area and a status bar. It is the user interface's one road to the engine
// (SendCommand, the reply pump and the dispatcher), owns the pages of every subsystem (created
// on first use under the operator's rights), the backup program's client, the one-second
// clock with the daily time synchronisation, and the orderly close and shutdown.
//
// Threads: a widget; everything runs on the GUI thread except SendCommand and the relay
// functions (any thread) and the dispatcher with the handlers it calls (the pump thread), which
// reach widgets only through this window's queued signals.
class CMainWidget : public CTranslationBase {
    Q_OBJECT
public:
    static constexpr int kCloseWaitMs = 10000;  // the longest the close waits for recordings to stop

    explicit CMainWidget(CLanguageManage* notifier, QWidget* parent = nullptr);
    ~CMainWidget() override;

    // ---- The message spine (any thread) --------------------------------------------------
    // Keeps a request (kind 0) for its reply and posts every record to the engine. A command the
    // operator has no right to is not sent: a request is answered with result -8 at once.
    int SendCommand(PROCESS_MSG* msg);
    static int OnLogicMessage(const struct MODULE_MSG* msg, void* user);
    int DispatchMessage(const PROCESS_MSG* msg);
    void StopMessageLoop();
    CMessageDispatcher& Dispatcher() { return m_dispatcher; }
    // Operation and alarm log lines (NOTICE_LOG_LINE), from the pump or the GUI thread.
    void InsertAlarmLog(PROCESS_MSG msg);
    void InsertOperateLog(PROCESS_MSG msg);
    // Whether the operator may send this command (the rights by command range).
    static bool MayCommand(const PROCESS_MSG& msg);

    // ---- Pages and rights ---------------------------------------------------------------
    // Whether the operator may open a tab.
    static bool MayOpenTab(int tab);
    QToolButton* TabButton(int tab) const;
    // The page shown for a tab (null until first opened).
    QWidget* Page(int tab) const;
    QWidget* CurrentCenterWidget() const { return m_currentCenter; }
    bool IsFullScreen() const { return m_fullScreen; }
    QWidget* TitleArea() const { return m_topWiget; }
    QWidget* OptionArea() const { return m_optionWidget; }
    // The status bar; the alarm ticker takes its left part.
    QWidget* StatusBar() const { return m_statusBar; }

    // ---- Window layout (preview.xml of the operator) ----------------------------------------
    void RestorePreview();

    // ---- Relays (any thread) ------------------------------------------------------------
    void ShowTipMessage(const QString& text);
    void SetWndMessage(int window, const QString& text);

    // ---- Backup program -----------------------------------------------------------------
    void StartBackup(bool timeRecord);
    void PauseBackup();
    void ResumeBackup();
    CClient& BackupClient() { return m_client; }

    // The daily time synchronisation is due when its day is enabled and the check time fell
    // between the previous tick and this one, and it has not run today.
    static bool TimeSyncDue(int isCheck, const QTime& checkTime, const QDateTime& previousTick,
                            const QDateTime& now, const QDate& lastSync);

signals:
    void sig_BackStatusChange();
    void sig_AddDevice(long id);
    void sig_DelDevice(long id, int type);
    void sig_UpdateDevice(long id);
    void sig_InsertAlarmInfo(long id);
    void sig_InsertOperateInfo(long id, QString text);
    void sig_SetAudioVoice(int volume);
    void sig_SetWndMessage(int window, QString text);
    void sig_showTipMessage(QString text);
    void sig_freshRtMonitor(int window);
    void sig_refreshWnd(int window);
    // Each opening of the Business tab, after its page has been placed.
    void sig_ShowbusPage();

public slots:
    void on_closeBtn_clicked(bool bExit);
    // The program is ended from outside (a termination signal, the window destroyed by another
    // program): the close button's orderly path, and never a restart, even one under way.
    void CloseFromOutside();
    // The end when the display is gone (Qt's display plugin ends the program with exit(), see
    // CEndAtExit): what CloseFromOutside does, without drawing, a dialog or an event loop. The
    // local recordings stopped, the backup program asked to quit over its socket and waited for,
    // the layout saved, the devices logged out and every service stopped with its threads joined.
    // Nothing before the window stands, nor once its own end has begun.
    void EndWithoutDisplay();
    void SavePreview();
    void slot_ChangePage(int tab);
    void intPageMonitor(bool = false);
    void intPlayback(bool = false);
    void intPagePersManage(bool = false);
    void intPageDevManage(bool = false);
    void intPageBusManage(bool = false);
    void intPageSysManage(bool = false);
    // The remote-configuration host with a device's pages (from the device tree's menu).
    void intPageRemoteCfg(long deviceId = 0);
    // Tour menu: a checked button stops the running tour; otherwise the stored tasks pop up and
    // the chosen one runs, closing the windows first.
    void slot_TourTaskChanged(CMyToolButton* pbtn);
    void slot_MenuTrigger(QAction* pAction);
    // Log out: the operation line, then the close button's orderly path.
    void slot_closeMainDlg();
    void on_Minibtn_clicked();
    void on_maxBtn_clicked(bool checked);
    void on_m_btnFullScreen_clicked(bool checked);
    void slot_SendBackUpProgress(int type);
    void slot_showTipMessage(const QString& text);
    void translation();
    void translation(LanguageType type) override;

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    enum class CloseState { Open, StoppingRecordings, WaitingForBackup, Closed };

    // Construction steps.
    void BuildForm();
    void InitPages();
    void StartUp();
    void ConnectSignals();
    // The pump.
    static int PumpThreadProc(void* self);
    void MessageLoop();
    // Close.
    void SendCloseCommands();
    static int CloseThreadProc(void* self);
    void CloseCommandLoop();
    void Shutdown();
    void FinishClose(bool bExit);
    // One tick's time synchronisation.
    void CheckTimeSync(const QDateTime& now);
    void ShowClock(const QDateTime& now);
    // Pages.
    void ShowCenterPage(QWidget* page);
    void MarkCurrentTab(int tab);
    void OpenCenterTab(int tab);
    void ApplyRights();
    // Full screen: the title area shows while the pointer is at the top edge, the option area
    // at the left edge, whatever widget of this window is under it.
    void RevealEdgeAreas(const QPoint& globalPos);
    bool IsOwnPointerEvent(QObject* receiver) const;

    CLanguageManage* m_notifier = nullptr;
    // The form.
    QWidget* m_topWiget = nullptr;
    QWidget* m_titleBar = nullptr;
    QWidget* m_logo = nullptr;
    QLabel* m_logoText = nullptr;
    QLCDNumber* m_lcdNumber = nullptr;
    QWidget* m_sysButton = nullptr;
    QToolButton* m_miniBtn = nullptr;
    QToolButton* m_maxBtn = nullptr;
    QToolButton* m_closeBtn = nullptr;
    std::array<QToolButton*, MAIN_TAB_COUNT> m_tabButtons{};
    QToolButton* m_btnFullScreen = nullptr;
    QShortcut* m_leaveFullScreen = nullptr;  // Escape, enabled only in full screen
    QWidget* m_optionWidget = nullptr;
    QVBoxLayout* m_optionLayout = nullptr;
    QWidget* m_centerWidget = nullptr;
    QVBoxLayout* m_centerLayout = nullptr;
    QHBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_statusBar = nullptr;
    // Pages (written once, on the GUI thread).
    std::array<QPointer<QWidget>, MAIN_TAB_COUNT> m_pages{};
    QPointer<QWidget> m_optionPage;
    QPointer<QWidget> m_remoteConfig;
    QPointer<QWidget> m_currentCenter;
    QPointer<CMyToolButton> m_tourButton;  // the button whose tour menu opened last
    int m_currentTab = MAIN_TAB_MONITOR;
    // The spine.
    CMessageDispatcher m_dispatcher;
    CMyThread m_pump;
    std::atomic<bool> m_pumpStop{false};
    bool m_engineUp = false;
    // Close.
    CMyThread m_closeSender;
    std::atomic<bool> m_closeStop{false};
    std::atomic<int64_t> m_closeDeadline{0};
    CloseState m_closeState = CloseState::Open;
    bool m_shutDown = false;
    bool m_standing = false;  // from the constructor's end to the destructor's start
    // Window moves.
    QRect m_normalGeometry;
    bool m_fullScreen = false;
    // Backup program.
    CClient m_client;
    // Clock.
    int m_timerId = 0;
    QDateTime m_lastTick;
    QDate m_lastSync;
};

// The one main window; set by its constructor, cleared by its destructor. Only the shell uses it.
extern CMainWidget* g_pMainWidget;
