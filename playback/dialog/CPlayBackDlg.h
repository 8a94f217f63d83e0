#pragma once

#include "core/hub/ProcessMsg.h"
#include "core/task/TaskRecords.h"
#include "panelux/PaneluxTypes.h"
#include "playback/view/CPictureView.h"

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <array>
#include <map>
#include <mutex>

class CDevRecordSearchWidget;
class CDownloadList;
class CLocalRecordSearchWidget;
class CMyToolBox;
class CPanelux;

class CSearchResultFrame;
class CTopMoveWiget;
class QButtonGroup;
class QGridLayout;
class QToolButton;
struct DOWNLOAD_JOB;

// The tool-box sections of the playback window.
enum PLAYBACK_PAGE {
    PLAYBACK_PAGE_PLAYER = 0,
    PLAYBACK_PAGE_DEVICE = 1,
    PLAYBACK_PAGE_LOCAL = 2,
    PLAYBACK_PAGE_DOWNLOAD = 3,
};

// The playback screen: a frameless window with the main window's title bar and tab buttons, a
// side tool box (player, device record search, local record search, download list) and one
// large cell showing the four playback cells, the result frame of the record page that is open
// or the download list.
// It turns the cells' buttons and sliders into calls of the playback handle and keeps the cells
// in step with the playback window records; it also takes the engine's replies and events
// about playback (OnPlaybackMessage, OnRecordStatusMessage, OnWindowMessage).
//
// Threads: widgets on the GUI thread. The reply handlers run on the reply pump and reach
// widgets only through the window's own queued signals; the record-query replies, which drive
// the device search's sequence, are handed over to the GUI thread whole, so the search state
// has one thread.
class CPlayBackDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWindows = 4;

    explicit CPlayBackDlg(QWidget* parent = nullptr);
    ~CPlayBackDlg() override;

    // Takes the job when the download list accepts it.
    bool AddDownloadTask(DOWNLOAD_JOB* job);
    // Downloads a device picture into a private file and shows it once the download ended.
    bool StartPictureView(FILE_PLAY_TASK* task);
    // Shows a picture file inside the program; false when it is no readable picture.
    bool ShowPicture(const QString& path);

    // ---- Replies and events (reply pump) ----------------------------------------------------
    int OnPlaybackMessage(const PROCESS_MSG& request, const PROCESS_MSG& reply);
    int OnQueryResult(const PROCESS_MSG& request, const PROCESS_MSG& reply);
    int OnRecordStatusMessage(const PROCESS_MSG& notice);
    int OnPlayPosition(const PROCESS_MSG& notice);
    void OnWindowMessage(int window, const QString& text);
    void EmitDownloadStatus(unsigned long lPlayID, int nType, const QString& strinfo);
    void ResetWndBtnStatus(int window);

    // Snapshot (kind 1) or clip (kind 2) file of a window; false when no name can be made.
    bool MakeCaptureFileName(int kind, int window, QString& path, int format);

    // Follows the logins: the device record tab lists exactly the logged-in devices.
    void RefreshDeviceLogins();

    // Makes the window a page of a host window that has its own title, tabs and status bar
    // (the main window's centre area): its own title bar and status bar go, and Escape no
    // longer hides it.
    void UseHostFrame();
    bool UsesHostFrame() const { return m_hostFrame; }

    CPanelux* Panelux() const { return m_panelux; }
    CMyToolBox* ToolBox() const { return m_toolBox; }
    // The results of the device record page and of the local record page.
    CSearchResultFrame* ResultFrame() const { return m_resultFrame; }
    CSearchResultFrame* LocalResultFrame() const { return m_localResultFrame; }
    CDownloadList* DownloadList() const { return m_downloadList; }
    CDevRecordSearchWidget* DevSearch() const { return m_devSearch; }
    CLocalRecordSearchWidget* LocalSearch() const { return m_localSearch; }
    QWidget* CellWidget() const { return m_cellWidget; }
    QToolButton* TabButton(int id) const;
    CPictureView* PictureView() const { return m_pictureView; }

signals:
    void sig_wndPose(int nWndNo, int nPose);
    void sig_Messagebox(QString strTitle, QString strMsg);
    void sig_ShowDevRecords(VG_Record_Result_Info info);
    void sig_ResetWndBtnStatus(int nWndNo);
    void sig_SetSpeedInfo(int nWndNo, int nSpeed);
    void sig_changeMainPage(int page);
    void sig_SetWndMessage(int nWndNo, QString msg);
    void sig_FlushDownLoadStatus(unsigned long lPlayID, int nType, QString strinfo);
    void sig_ShowPictureFile(QString path);

public slots:
    void slot_BtnClicked(int nWndNo, Btn_type_EX nType);
    void slot_SliderMoved(int nWndNo, int nValue);
    void slot_onActiveWnd(int nIndex);
    void slot_switPage(int index);
    void slot_onPlay();
    void slot_onDown();
    void slot_btnClicked(int id);
    void slot_InsertDev(long lDev, int nType);
    void slot_DelDev(long lDev, int nType);
    void slot_UpDateDevice(long lDevID);
    void slot_SetWndPose(int nWndNo, int nPose);
    void slot_SetSpeedInfo(int nWndNo, int nSpeed);
    void slot_ResetWndBtnStatus(int nWndNo);
    void slot_SetWndMessage(int nWndIndex, QString msg);
    void slot_Messagebox(QString strTitle, QString strMsg);
    void slot_FlushDownLoadStatus(unsigned long lPlayID, int nType, QString strinfo);
    void on_maxBtn_clicked(bool checked);
    void on_closeBtn_clicked();
    void on_Minibtn_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildForm();
    void InitTexts();
    void ApplyRights();
    void OnButton(int window, Btn_type_EX type);
    void Capture(int window);
    void ToggleClip(int window);
    void OpenLocalFile(int window, int partner, QWidget* partnerHandle);
    void ShowPictureOfTask(int taskId);

    QWidget* m_topWiget = nullptr;
    QWidget* m_logo = nullptr;
    CTopMoveWiget* m_topWidget = nullptr;
    QWidget* m_sysButton = nullptr;
    QToolButton* m_miniBtn = nullptr;
    QToolButton* m_maxBtn = nullptr;
    QToolButton* m_closeBtn = nullptr;
    std::array<QToolButton*, 6> m_tabs{};
    QWidget* m_left = nullptr;
    QWidget* m_statusBar = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    bool m_hostFrame = false;

    CDevRecordSearchWidget* m_devSearch = nullptr;
    CLocalRecordSearchWidget* m_localSearch = nullptr;
    CPanelux* m_panelux = nullptr;
    CSearchResultFrame* m_resultFrame = nullptr;
    CSearchResultFrame* m_localResultFrame = nullptr;
    CDownloadList* m_downloadList = nullptr;
    QRect m_normalGeometry;
    QButtonGroup* m_tabGroup = nullptr;
    CMyToolBox* m_toolBox = nullptr;
    QWidget* m_cellWidget = nullptr;
    QPointer<CPictureView> m_pictureView;
    int m_loginTimer = 0;

    // Picture views: task id -> the private file it downloads into (pump and GUI thread).
    QTemporaryDir m_pictureDir;
    std::mutex m_pictureMutex;
    std::map<int, QString> m_pictures;
    int m_pictureCount = 0;
};
