/*
 * Builds the playback window and ties its pages, its video cells and the playback handle together.
 * The tool box on the left decides which page fills the one large cell of the grid: the video
 * panel, one of two result lists, or the download list. Clicks in the video panel arrive at
 * OnButton, which checks the window's record in CRuntimeState and then drives CPlayBackHandle.
 * Reports from the handle come back as signals, which the dialog emits again as its own, so that
 * its slots update the panel in the dialog's thread. Devices are compared with the store once a
 * second, and picture downloads are tracked by task id under a mutex until they are shown.
 */
#include "playback/dialog/CPlayBackDlg.h"
#include "core/lang/CInitLanguage.h"

#include "core/hub/CRuntimeState.h"
#include "core/store/CDataManager.h"
#include "core/store/SystemConfig.h"
#include "core/task/CTaskParamManager.h"
#include "core/util/CIdRegistry.h"
#include "core/util/PrivateFiles.h"
#include "liveview/handles/CPlayBackHandle.h"
#include "panelux/CPanelux.h"
#include "playback/dialog/PlaybackNames.h"
#include "playback/dialog/PlaybackText.h"
#include "playback/download/CDownloadList.h"
#include "playback/search/CDevRecordSearchWidget.h"
#include "playback/search/CLocalRecordSearchWidget.h"
#include "playback/search/CSearchResultFrame.h"
#include "playback/view/CPictureView.h"
#include "shell/widgets/CMyToolBox.h"
#include "shell/widgets/CPromptService.h"
#include "shell/widgets/CTopMoveWiget.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QScreen>
#include <QTimerEvent>
#include <QToolButton>
#include <QTreeWidget>

#include <cstring>

namespace {
// Object names of the six tab buttons. The index is also the button's id in m_tabGroup and the
// page number sent with sig_changeMainPage, so this table and kTabKeys must keep the same order;
// index 1 is this window's own tab.
const char* const kTabNames[6] = {"tabpage_Monitor",  "tabpage_PlayBack",       "tabpage_PersonnelManage",
                                  "tabpage_DevManage", "tabpage_BusinessManage", "tabpage_SystemManage"};
const char* const kTabKeys[6] = {"Playback.Monitor", "Playback.Playback", "Playback.UserManage",
                                 "Playback.DeviceManage", "Playback.Business", "Playback.SystemManage"};

// The runtime record of a playback window. Callers test the result for null before they use it.
CPlayWndInfo* Record(int window) { return CRuntimeState::Instance()->GetPlaybackWnd(window); }
}  // namespace

CPlayBackDlg::CPlayBackDlg(QWidget* parent) : QDialog(parent)
{
    // Qt must know the type by name before a signal can carry it through a queued connection.
    qRegisterMetaType<VG_Record_Result_Info>("VG_Record_Result_Info");
    BuildForm();
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    const QString language = CDataManager::Instance()->m_sysConfig.Language;
    m_logo->setStyleSheet(QStringLiteral("QWidget{background-image:url(%1/../Resources/VOREzarEriz_%2.png);}")
                              .arg(QCoreApplication::applicationDirPath(), language));
    // Installed after BuildForm, because eventFilter uses both m_topWidget and m_sysButton.
    m_topWidget->installEventFilter(this);
    InitTexts();

    // slot_switPage reads the tool box's index as a PLAYBACK_PAGE_ value, so the order in which
    // the four items are added (player, device, local, download) has to agree with those
    // constants. The player and download items get empty widgets: their content is shown in the
    // large cell alone.
    m_toolBox = new CMyToolBox(m_left);
    m_left->layout()->addWidget(m_toolBox);
    m_toolBox->AddItem(PbTr("Playback.Player Wnd"), new QWidget());
    // Each record page keeps its own results: the rows (and links) one page found never show
    // on the other, and neither page loses its rows while the other is searched.
    m_resultFrame = new CSearchResultFrame(this);
    m_resultFrame->setSearchMode(PLAYBACK_PAGE_DEVICE);
    m_resultFrame->hide();
    m_localResultFrame = new CSearchResultFrame(this);
    m_localResultFrame->setSearchMode(PLAYBACK_PAGE_LOCAL);
    m_localResultFrame->hide();
    m_devSearch = new CDevRecordSearchWidget(this);
    // The search page writes its rows into a table that belongs to the result frame, so the frame
    // has to exist before the page is given its table.
    m_devSearch->SetResultTable(m_resultFrame->TableWidget());
    m_toolBox->AddItem(PbTr("Playback.Device record"), m_devSearch);
    m_localSearch = new CLocalRecordSearchWidget(this);
    m_localSearch->SetResultTable(m_localResultFrame->TableWidget());
    m_toolBox->AddItem(PbTr("Playback.Local record"), m_localSearch);
    m_toolBox->AddItem(PbTr("Playback.Download list"), new QWidget());

    m_panelux = new CPanelux(this, WND_TYPE_PLAYBACK, kWindows);
    m_panelux->SetShowWndNo(kWindows);
    m_gridLayout->addWidget(m_panelux, 1, 1);
    // Remembers which widget occupies the large cell, so that slot_switPage can hide it and take
    // it out of the grid before it puts in another.
    m_cellWidget = m_panelux;

    m_downloadList = new CDownloadList(this);
    m_downloadList->hide();
    m_devSearch->SetPlaybackDlg(this);
    m_localSearch->SetPlaybackDlg(this);

    m_tabGroup = new QButtonGroup(this);
    m_tabGroup->setExclusive(true);
    for (int i = 0; i < 6; ++i)
        m_tabGroup->addButton(m_tabs[static_cast<size_t>(i)], i);
    // Tab 1 is the one tab made checkable here, so it stays marked as the current page whichever
    // tab is clicked.
    m_tabs[1]->setCheckable(true);
    m_tabs[1]->setChecked(true);
    ApplyRights();

    // Gives each window's record the widget to draw in. OnButton and OpenLocalFile later read it
    // back with GetWndHandle; a cell without a handle is skipped.
    for (int i = 0; i < kWindows; ++i)
        if (void* handle = m_panelux->GetHWND(i))
            CRuntimeState::Instance()->SetPlaybackWndHandle(static_cast<QWidget*>(handle), i);

    CPlayBackHandle* handle = CPlayBackHandle::Instance();
    // The handle reports to this window from now on (its signals carry ids only).
    connect(handle, &CPlayBackHandle::sig_ResetWndBtnStatus, this, &CPlayBackDlg::ResetWndBtnStatus, Qt::DirectConnection);
    connect(handle, &CPlayBackHandle::sig_DownloadStatus, this,
            [this](int taskId, int state, const QString& text) { EmitDownloadStatus(static_cast<unsigned long>(taskId), state, text); },
            Qt::DirectConnection);
    // Direct, so the dialog's own signal is emitted in whatever thread the handle reports from.
    // The second step, from that signal to slot_SetWndMessage, is an automatic connection: Qt
    // queues it when the emitting thread is not the dialog's, so the panel is touched in the
    // dialog's thread. The speed report below takes the same way.
    connect(handle, &CPlayBackHandle::sig_WindowMessage, this, &CPlayBackDlg::sig_SetWndMessage, Qt::DirectConnection);
    connect(handle, &CPlayBackHandle::sig_SpeedInfo, this, &CPlayBackDlg::sig_SetSpeedInfo, Qt::DirectConnection);
    // Queued: the handle says it while it holds its lock, and a prompt waits for the operator.
    connect(handle, &CPlayBackHandle::sig_PlayRefused, this,
            [this](int, const QString& text) { slot_Messagebox(PbTr("System.Prompt"), text); }, Qt::QueuedConnection);

    // Connected before the first setCurrentItem at the end of the constructor, so that a page
    // change made there already passes through slot_switPage.
    connect(m_toolBox, qOverload<int>(&CMyToolBox::currentItemChanged), this, &CPlayBackDlg::slot_switPage);
    connect(m_panelux, &CPanelux::sig_OnWndBtnClick, this, &CPlayBackDlg::slot_BtnClicked);
    connect(m_panelux, &CPanelux::sig_SliderMoved, this, &CPlayBackDlg::slot_SliderMoved);
    connect(m_panelux, &CPanelux::sig_activeWnd, this, &CPlayBackDlg::slot_onActiveWnd);
    connect(m_devSearch, &CDevRecordSearchWidget::sig_PlayeMode, m_toolBox, qOverload<int>(&CMyToolBox::setCurrentItem));
    connect(m_localSearch, &CLocalRecordSearchWidget::sig_PlayeMode, m_toolBox, qOverload<int>(&CMyToolBox::setCurrentItem));
    connect(this, &CPlayBackDlg::sig_wndPose, this, &CPlayBackDlg::slot_SetWndPose);
    connect(this, &CPlayBackDlg::sig_Messagebox, this, &CPlayBackDlg::slot_Messagebox);
    connect(this, &CPlayBackDlg::sig_ShowDevRecords, m_devSearch, &CDevRecordSearchWidget::slot_InsertRecords);
    connect(this, &CPlayBackDlg::sig_ResetWndBtnStatus, this, &CPlayBackDlg::slot_ResetWndBtnStatus);
    connect(this, &CPlayBackDlg::sig_SetSpeedInfo, this, &CPlayBackDlg::slot_SetSpeedInfo);
    connect(m_tabGroup, &QButtonGroup::idClicked, this, &CPlayBackDlg::slot_btnClicked);
    connect(this, &CPlayBackDlg::sig_SetWndMessage, this, &CPlayBackDlg::slot_SetWndMessage);
    connect(m_devSearch, &CDevRecordSearchWidget::sig_Searched, m_resultFrame, &CSearchResultFrame::onSearched);
    connect(m_localSearch, &CLocalRecordSearchWidget::sig_Searched, m_localResultFrame, &CSearchResultFrame::onSearched);
    connect(m_devSearch, &CDevRecordSearchWidget::sig_MultiChecked, m_resultFrame, &CSearchResultFrame::onMultiChecked);
    connect(m_resultFrame, &CSearchResultFrame::tableCellClicked, m_devSearch, &CDevRecordSearchWidget::slot_cellClicked);
    connect(m_resultFrame, &CSearchResultFrame::playAll, this, &CPlayBackDlg::slot_onPlay);
    connect(m_localResultFrame, &CSearchResultFrame::playAll, this, &CPlayBackDlg::slot_onPlay);
    connect(m_resultFrame, &CSearchResultFrame::dowloadAll, this, &CPlayBackDlg::slot_onDown);
    connect(this, &CPlayBackDlg::sig_FlushDownLoadStatus, this, &CPlayBackDlg::slot_FlushDownLoadStatus);
    // The picture is a temporary download: its file is removed after the attempt to show it,
    // whether or not it could be loaded. The view must therefore have read what it needs by the
    // time ShowPicture returns.
    connect(this, &CPlayBackDlg::sig_ShowPictureFile, this, [this](const QString& path) {
        ShowPicture(path);
        QFile::remove(path);
    });

    m_toolBox->setCurrentItem(PLAYBACK_PAGE_PLAYER);
    // Fills the device tree at once; without this call it would stay empty until the timer first
    // fires a second later.
    RefreshDeviceLogins();
    m_loginTimer = startTimer(1000);
}

CPlayBackDlg::~CPlayBackDlg()
{
    // The handle's connections end with this object; no singleton is touched here, since the
    // main window may already have released them.
    if (m_loginTimer)
        killTimer(m_loginTimer);
}

// Lays out a grid of three rows: the title bar over both columns, then the left column beside the
// large cell, then the status bar over both columns. The large cell (1, 1) is left empty here, and
// the constructor puts the video panel into it.
void CPlayBackDlg::BuildForm()
{
    setObjectName(QStringLiteral("CPlayBackDlg"));
    resize(1020, 768);
    setMinimumSize(0, 0);
    setStyleSheet(QStringLiteral("QDialog#CPlayBackDlg{background:rgb(174,177,185);}"));
    m_gridLayout = new QGridLayout(this);
    m_gridLayout->setSpacing(1);
    m_gridLayout->setContentsMargins(1, 1, 1, 1);

    m_topWiget = new QWidget(this);
    m_topWiget->setObjectName(QStringLiteral("topWiget"));
    m_topWiget->setFixedHeight(64);
    m_topWiget->setAttribute(Qt::WA_StyledBackground);
    m_topWiget->setStyleSheet(QStringLiteral("QWidget#topWiget{background:rgb(66, 66, 66);}"));
    auto* top = new QGridLayout(m_topWiget);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    m_logo = new QWidget(m_topWiget);
    m_logo->setObjectName(QStringLiteral("TextLogoWidget"));
    m_logo->setFixedSize(230, 40);
    m_topWidget = new CTopMoveWiget(m_topWiget);
    m_topWidget->setObjectName(QStringLiteral("m_topWidget"));
    m_topWidget->setFixedHeight(40);
    // Not placed in a layout: eventFilter moves it to the right edge whenever m_topWidget changes
    // size. Its width is the sum of its three buttons, 24 + 24 + 28 = 76, with no spacing between
    // them.
    m_sysButton = new QWidget(m_topWidget);
    m_sysButton->setObjectName(QStringLiteral("sysButton"));
    m_sysButton->setFixedSize(76, 16);
    auto* sys = new QHBoxLayout(m_sysButton);
    sys->setContentsMargins(0, 0, 0, 0);
    sys->setSpacing(0);
    m_miniBtn = new QToolButton(m_sysButton);
    m_miniBtn->setObjectName(QStringLiteral("Minibtn"));
    m_miniBtn->setFixedSize(24, 16);
    m_miniBtn->setEnabled(false);
    m_maxBtn = new QToolButton(m_sysButton);
    m_maxBtn->setObjectName(QStringLiteral("maxBtn"));
    m_maxBtn->setFixedSize(24, 16);
    // Checkable, so that clicked() hands on_maxBtn_clicked the new state: true to fill the screen,
    // false to go back.
    m_maxBtn->setCheckable(true);
    m_closeBtn = new QToolButton(m_sysButton);
    m_closeBtn->setObjectName(QStringLiteral("closeBtn"));
    m_closeBtn->setFixedSize(28, 16);
    m_miniBtn->setToolTip(CInitLanguage::Instance()->Translate(QStringLiteral("Tip.Minimize")));
    m_maxBtn->setToolTip(CInitLanguage::Instance()->Translate(QStringLiteral("Tip.Maximize")));
    m_closeBtn->setToolTip(CInitLanguage::Instance()->Translate(QStringLiteral("Tip.Close")));
    sys->addWidget(m_miniBtn);
    sys->addWidget(m_maxBtn);
    sys->addWidget(m_closeBtn);
    top->addWidget(m_logo, 0, 0);
    top->addWidget(m_topWidget, 0, 1);
    auto* tabBar = new QWidget(m_topWiget);
    tabBar->setMinimumSize(700, 20);
    auto* tabs = new QHBoxLayout(tabBar);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(2);
    for (int i = 0; i < 6; ++i) {
        auto* button = new QToolButton(tabBar);
        button->setObjectName(QString::fromLatin1(kTabNames[i]));
        button->setMinimumSize(130, 20);
        button->setMaximumHeight(22);
        button->setFocusPolicy(Qt::NoFocus);
        tabs->addWidget(button);
        m_tabs[static_cast<size_t>(i)] = button;
    }
    tabs->addStretch(1);
    top->addWidget(tabBar, 1, 0, 1, 2);
    m_gridLayout->addWidget(m_topWiget, 0, 0, 1, 2);

    m_left = new QWidget(this);
    m_left->setObjectName(QStringLiteral("left"));
    m_left->setMaximumWidth(250);
    auto* leftLayout = new QHBoxLayout(m_left);
    leftLayout->setObjectName(QStringLiteral("horizontalLayout"));
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->addWidget(m_left, 1, 0);

    m_statusBar = new QWidget(this);
    m_statusBar->setObjectName(QStringLiteral("statusBar"));
    m_statusBar->setFixedHeight(25);
    m_gridLayout->addWidget(m_statusBar, 2, 0, 1, 2);

    connect(m_maxBtn, &QToolButton::clicked, this, &CPlayBackDlg::on_maxBtn_clicked);
    connect(m_closeBtn, &QToolButton::clicked, this, &CPlayBackDlg::on_closeBtn_clicked);
    connect(m_miniBtn, &QToolButton::clicked, this, &CPlayBackDlg::on_Minibtn_clicked);
}

void CPlayBackDlg::InitTexts()
{
    for (int i = 0; i < 6; ++i)
        m_tabs[static_cast<size_t>(i)]->setText(PbTr(kTabKeys[i]));
}

// An administrator keeps all tabs. For anyone else tab 2 is hidden whatever their rights are, tabs
// 1 and 3 follow the playback and device management rights, and tabs 0, 4 and 5 are left as they
// are.
void CPlayBackDlg::ApplyRights()
{
    const CDataManager* store = CDataManager::Instance();
    if (store->IsAdmin())
        return;
    m_tabs[2]->hide();
    m_tabs[1]->setVisible(store->HasRight(RIGHT_PLAYBACK));
    m_tabs[3]->setVisible(store->HasRight(RIGHT_DEVICE_MANAGE));
}

// Null for an id outside 0 to 5.
QToolButton* CPlayBackDlg::TabButton(int id) const { return id >= 0 && id < 6 ? m_tabs[static_cast<size_t>(id)] : nullptr; }

// ---- Title bar ---------------------------------------------------------------------------------

bool CPlayBackDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Keeps the window buttons one pixel from the right edge: with m_topWidget 790 wide, they move
    // to x = 790 - 76 - 1 = 713. The event is then passed on, so the title bar still handles its
    // own resize.
    if (watched == m_topWidget && event->type() == QEvent::Resize)
        m_sysButton->move(m_topWidget->width() - m_sysButton->width() - 1, 0);
    return QDialog::eventFilter(watched, event);
}

void CPlayBackDlg::on_maxBtn_clicked(bool checked)
{
    if (checked) {
        // Saved before the geometry changes, since it is what the next click restores. The window
        // fills the available area of the primary screen, which leaves out space reserved by the
        // desktop, such as panels.
        m_normalGeometry = geometry();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            setGeometry(screen->availableGeometry());
    } else {
        setGeometry(m_normalGeometry);
    }
}

void CPlayBackDlg::on_closeBtn_clicked() { hide(); }

// Turns the window into a page inside another one: its own title bar, status bar and margins go,
// and m_hostFrame makes keyPressEvent leave Escape to the host. Changing the window flags hides a
// widget in Qt, so the host has to show the page afterwards.
void CPlayBackDlg::UseHostFrame()
{
    m_hostFrame = true;
    setWindowFlags(Qt::Widget);
    m_topWiget->hide();
    m_statusBar->hide();
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
}

void CPlayBackDlg::keyPressEvent(QKeyEvent* event)
{
    // As a page, Escape would hide the page and leave the host's centre blank.
    if (m_hostFrame && event->key() == Qt::Key_Escape) {
        // An ignored key event goes on to the parent widget, so the host can still act on Escape.
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CPlayBackDlg::on_Minibtn_clicked() {}

void CPlayBackDlg::slot_btnClicked(int id)
{
    // Tab 1 is this window itself. For any other tab the window hides, tells the main window which
    // page to open, and marks its own tab again, so that it is right the next time this window is
    // shown.
    if (id == 1)
        return;
    hide();
    emit sig_changeMainPage(id);
    m_tabs[1]->setChecked(true);
}

// ---- Tool box and large cell -----------------------------------------------------------------

void CPlayBackDlg::slot_switPage(int index)
{
    // Swaps the widget in the large cell. The old page is hidden and taken out of the grid but not
    // deleted, so it keeps its rows and state for the next visit.
    QWidget* next = nullptr;
    switch (index) {
    case PLAYBACK_PAGE_PLAYER:
        next = m_panelux;
        break;
    case PLAYBACK_PAGE_DEVICE:
        next = m_resultFrame;
        break;
    case PLAYBACK_PAGE_LOCAL:
        next = m_localResultFrame;
        break;
    case PLAYBACK_PAGE_DOWNLOAD:
        next = m_downloadList;
        break;
    default:
        break;
    }
    if (m_cellWidget) {
        m_cellWidget->hide();
        m_gridLayout->removeWidget(m_cellWidget);
    }
    // An index without a page leaves the cell empty. m_cellWidget still names the hidden page
    // then; hiding and removing it again at the next change does no harm.
    if (!next)
        return;
    m_gridLayout->addWidget(next, 1, 1);
    next->show();
    m_cellWidget = next;
}

// Both result frames send playAll here, so the tool box's current page decides which search is
// meant. The row -1 stands for no single row.
void CPlayBackDlg::slot_onPlay()
{
    switch (m_toolBox->CurrentIndex()) {
    case PLAYBACK_PAGE_DEVICE:
        m_devSearch->slot_btnPlay(-1);
        break;
    case PLAYBACK_PAGE_LOCAL:
        m_localSearch->slot_btnPlay(-1);
        break;
    default:
        break;
    }
}

// Only the device page's result frame is connected to this slot, and the check on the current page
// keeps any other page from starting downloads.
void CPlayBackDlg::slot_onDown()
{
    if (m_toolBox->CurrentIndex() == PLAYBACK_PAGE_DEVICE)
        m_devSearch->slot_btnDown(-1);
}

// ---- Device lists ------------------------------------------------------------------------------

void CPlayBackDlg::slot_InsertDev(long lDev, int nType)
{
    // Type 0 is the device record page; any other value is the local record page. slot_DelDev
    // makes the same choice.
    if (nType == 0)
        m_devSearch->AddDevice(static_cast<int>(lDev));
    else
        m_localSearch->AddDevice(lDev);
}

void CPlayBackDlg::slot_DelDev(long lDev, int nType)
{
    if (nType == 0)
        m_devSearch->RemoveDevice(static_cast<int>(lDev));
    else
        m_localSearch->RemoveDevice(lDev);
}

void CPlayBackDlg::slot_UpDateDevice(long lDevID) { m_localSearch->UpdateDevice(lDevID); }

// Brings the device tree into line with the store: a device that is logged in but not listed is
// added, and one that is listed but no longer logged in is removed. Where both agree nothing is
// touched, so running this every second does not disturb the tree.
void CPlayBackDlg::RefreshDeviceLogins()
{
    CDataManager* store = CDataManager::Instance();
    for (const auto& device : store->GetDevices()) {
        const bool online = store->GetDeviceState(device->ID) == DEVICE_STATE_LOGGED_IN;
        const bool listed = m_devSearch->HasDevice(device->ID);
        if (online && !listed)
            slot_InsertDev(device->ID, 0);
        else if (!online && listed)
            slot_DelDev(device->ID, 0);
    }
    // Devices that left the store leave the tree too.
    QTreeWidget* tree = m_devSearch->DeviceTree();
    // Runs from the last row to the first, because a removal moves the later rows up: with rows 0,
    // 1 and 2, removing row 1 turns row 2 into row 1, and a loop counting up would skip it. The id
    // is read from the role Qt::UserRole + 1, which has to match what the search page stores
    // there.
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i) {
        const int id = tree->topLevelItem(i)->data(0, Qt::UserRole + 1).toInt();
        if (!store->GetDevice(id))
            slot_DelDev(id, 0);
    }
}

void CPlayBackDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_loginTimer)
        RefreshDeviceLogins();
    else
        QDialog::timerEvent(event);
}

// ---- Active window and the cells' own slots --------------------------------------------------

void CPlayBackDlg::slot_onActiveWnd(int nIndex)
{
    // The active window is held in three places, the runtime state and both search pages, and all
    // are set together so that a search plays into the window the operator picked.
    CRuntimeState::Instance()->SetActivePlaybackWnd(nIndex);
    m_devSearch->SetActiveWindow(nIndex);
    m_localSearch->SetActiveWindow(nIndex);
}

void CPlayBackDlg::slot_SetWndPose(int nWndNo, int nPose) { m_panelux->SetProgressValue(nWndNo, nPose); }
void CPlayBackDlg::slot_SetSpeedInfo(int nWndNo, int nSpeed) { m_panelux->SetSpeedInfo(nWndNo, nSpeed); }
void CPlayBackDlg::slot_ResetWndBtnStatus(int nWndNo) { m_panelux->ResetWnd(nWndNo); }
void CPlayBackDlg::slot_SetWndMessage(int nWndIndex, QString msg) { m_panelux->SetMessage(nWndIndex, msg); }

void CPlayBackDlg::slot_Messagebox(QString strTitle, QString strMsg)
{
    CPromptService::Instance().Message(this, QMessageBox::Warning, strTitle, strMsg, QMessageBox::Ok);
}

void CPlayBackDlg::slot_FlushDownLoadStatus(unsigned long lPlayID, int nType, QString strinfo)
{
    m_downloadList->SetTaskStatus(lPlayID, nType, strinfo);
}

bool CPlayBackDlg::AddDownloadTask(DOWNLOAD_JOB* job) { return m_downloadList->AddTask(job); }

// ---- Window buttons ---------------------------------------------------------------------------

void CPlayBackDlg::slot_BtnClicked(int nWndNo, Btn_type_EX nType) { OnButton(nWndNo, nType); }

void CPlayBackDlg::OnButton(int window, Btn_type_EX type)
{
    CPlayWndInfo* rec = Record(window);
    // A click may already have changed how the button looks; in a window with nothing to play the
    // buttons are put back to their resting state.
    if (!rec || rec->GetState() == WND_STATE_IDLE)
        m_panelux->ResetWnd(window);
    int partnerIndex = -1;
    QWidget* partnerHandle = nullptr;
    SVAC_WND_INFO svac;
    // With show type 3 the next window takes the second picture. The modulo wraps around, so the
    // last window is paired with window 0.
    if (CTaskParamManager::Instance()->GetSvacInfo(window, &svac) == 0 && svac.showType == 3) {
        partnerIndex = (window + 1) % kWindows;
        if (CPlayWndInfo* partner = Record(partnerIndex))
            partnerHandle = partner->GetWndHandle();
    }
    // Handled before the state check below, because opening a file must also work in an idle
    // window, where the other buttons do nothing.
    if (type == WND_BTN_OPEN) {
        if (rec)
            OpenLocalFile(window, partnerIndex, partnerHandle);
        return;
    }
    if (!rec)
        return;
    // A copy of the record's state, taken before any command goes out. The code below relies on
    // that where it uses s.playStatus.
    const PLAY_WND_STATE s = rec->Get();
    if (s.state != WND_STATE_PLAYBACK && s.state != WND_STATE_LOCAL_FILE)
        return;
    CPlayBackHandle* handle = CPlayBackHandle::Instance();
    const bool multi = handle->IsMultiPlay();
    const int partner = s.partner ? s.partner->GetIndex() : -1;
    // Commands for a pair go to its first window. With windows 2 and 3 paired and 2 the first, a
    // click in 3 gives partner 2 and target 2, while a click in 2 gives partner 3 and target 2.
    // Without a partner the target is the clicked window, and partner is -1, which setButton
    // ignores.
    const int target = s.partner && !s.firstOfPair ? partner : window;
    auto setButton = [this](int cell, Btn_type_EX button, int state) {
        if (cell >= 0 && cell < kWindows)
            m_panelux->SetWndBtnState(cell, button, state);
    };

    switch (type) {
    case WND_BTN_STOP:
        if (multi) {
            handle->StopAll();
            for (int i = 0; i < kWindows; ++i)
                ResetWndBtnStatus(i);
        } else {
            handle->StopWindow(target);
            ResetWndBtnStatus(window);
            ResetWndBtnStatus(partner);
        }
        break;
    case WND_BTN_PLAY:
        if (multi) {
            // The status is read after Pause has run, whereas the single case below uses the copy
            // taken before it. That is why the tests are opposite: a window that had status 1
            // before the click shows button state 1 in both cases.
            for (int i = 0; i < kWindows; ++i) {
                handle->Pause(i);
                if (CPlayWndInfo* r = Record(i); r && r->GetState() != WND_STATE_IDLE)
                    setButton(i, WND_BTN_PLAY, r->GetPlayStatus() != 1 ? 1 : 0);
            }
        } else {
            const int state = s.playStatus == 1 ? 1 : 0;
            setButton(partner, WND_BTN_PLAY, state);
            setButton(window, WND_BTN_PLAY, state);
            handle->Pause(target);
        }
        break;
    case WND_BTN_FAST:
    case WND_BTN_SLOW: {
        // One step faster or slower. The speed display is refreshed only where the handle reports
        // that the step was made.
        auto step = [&](int w) { return type == WND_BTN_FAST ? handle->Fast(w) : handle->Slow(w); };
        if (multi) {
            for (int i = 0; i < kWindows; ++i)
                if (step(i))
                    if (CPlayWndInfo* r = Record(i))
                        emit sig_SetSpeedInfo(i, r->GetSpeed());
        } else if (step(target)) {
            // Read from the record after the step; the copy in s is older. Both cells of a pair
            // show this one value.
            const int speed = rec->GetSpeed();
            emit sig_SetSpeedInfo(window, speed);
            if (partner >= 0)
                emit sig_SetSpeedInfo(partner, speed);
        }
        break;
    }
    case WND_BTN_CAPTURE:
        Capture(window);
        break;
    case WND_BTN_RECORD:
        ToggleClip(window);
        break;
    default:
        break;
    }
}

void CPlayBackDlg::Capture(int window)
{
    const int format = CDataManager::Instance()->GetCaptureFormat();
    QString path;
    // The capture sign appears only when a file name could be made and the handle took the
    // picture; otherwise nothing is shown.
    if (MakeCaptureFileName(1, window, path, format) && CPlayBackHandle::Instance()->Capture(window, path, format))
        m_panelux->ShowCaptureSign(window);
}

void CPlayBackDlg::ToggleClip(int window)
{
    CPlayWndInfo* rec = Record(window);
    if (!rec)
        return;
    CPlayWndInfo* partner = rec->GetPartner();
    // Keeps the record's flag and the cell's button in step. The cell number is checked because a
    // partner's record may carry an index outside the panel.
    auto mark = [this](CPlayWndInfo* r, bool on) {
        r->SetRecording(on);
        const int cell = r->GetIndex();
        if (cell >= 0 && cell < kWindows)
            m_panelux->SetWndBtnState(cell, WND_BTN_RECORD, on ? 1 : 0);
    };
    // The record's own flag decides whether this click starts or stops a clip. Stopping needs no
    // file name, and the flags of both windows of a pair are cleared whatever the handle returns.
    if (rec->IsRecording()) {
        CPlayBackHandle::Instance()->ClipRecord(window, QString(), 0, false);
        mark(rec, false);
        if (partner)
            mark(partner, false);
        return;
    }
    QString path;
    // Nothing is marked until the handle has accepted the clip, so a failed start leaves both
    // records as not recording and the next click tries again.
    if (!MakeCaptureFileName(2, window, path, 0) || !CPlayBackHandle::Instance()->ClipRecord(window, path, 0, true))
        return;
    mark(rec, true);
    if (partner)
        mark(partner, true);
}

// Builds the full path for a picture (kind 1) or a clip (kind 2) in the folder configured for that
// kind. `path` is written only on success, so after false the caller still has its old value.
bool CPlayBackDlg::MakeCaptureFileName(int kind, int window, QString& path, int format)
{
    if (kind != 1 && kind != 2)
        return false;
    CPlayWndInfo* rec = Record(window);
    if (!rec)
        return false;
    const PLAY_WND_STATE s = rec->Get();
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    QString deviceName;
    // A window playing from a device needs that device in the store, since its name goes into the
    // file name. For a local file the name stays empty, and CaptureName is told of that case by
    // its second argument.
    if (s.state == WND_STATE_PLAYBACK) {
        const auto device = CDataManager::Instance()->GetDevice(s.deviceId);
        if (!device)
            return false;
        deviceName = QString::fromUtf8(device->DevName);
    }
    STORAGE_CONFIG storage;
    CDataManager::Instance()->GetStorageConfig(&storage);
    const QString folder = kind == 1 ? storage.PicturePath : storage.HandleRecordPath;
    if (folder.isEmpty())
        return false;
    MakeFolder(folder);
    const QString name =
        PlaybackNames::CaptureName(kind, s.state == WND_STATE_LOCAL_FILE, window, deviceName, s.channel, now, format);
    // The name is built partly from the device name, so joining it to the folder can be refused;
    // an empty result then fails the whole call.
    const QString joined = PlaybackNames::JoinInside(folder, name);
    if (joined.isEmpty())
        return false;
    path = joined;
    return true;
}

// While several windows play together, one slider moves them all to the same value; otherwise only
// the window whose slider was moved seeks.
void CPlayBackDlg::slot_SliderMoved(int nWndNo, int nValue)
{
    CPlayBackHandle* handle = CPlayBackHandle::Instance();
    if (handle->IsMultiPlay()) {
        for (int i = 0; i < kWindows; ++i)
            handle->Seek(i, nValue);
        return;
    }
    handle->Seek(nWndNo, nValue);
}

void CPlayBackDlg::OpenLocalFile(int window, int partner, QWidget* partnerHandle)
{
    // Asked before the file dialog opens, so the operator does not pick a file that would then be
    // refused.
    if (CPlayBackHandle::Instance()->IsMultiPlay()) {
        PbWarn(this, "System.Prompt", "Tip.Multiplaying now,please first close multiplay!");
        return;
    }
    const QString file = CPromptService::Instance().OpenFileName(this, PbTr("Select Files"), QDir::currentPath(),
                                                                 QStringLiteral("records (*.dav *.h264 *.264)"));
    if (file.isEmpty())
        return;
    FILE_PLAY_TASK task;
    RECORD_FILE_INFO entry{};
    // The limit counts UTF-8 bytes, not characters: a letter outside ASCII takes two to four. The
    // test with >= keeps one byte free, and as `entry` starts zeroed, that byte ends the string
    // although memcpy copies no terminator.
    const QByteArray utf8 = file.toUtf8();
    // A name cut short would open another file: a path that does not fit is refused.
    if (static_cast<size_t>(utf8.size()) >= sizeof entry.filePath) {
        PbWarn(this, "System.Prompt", "Tip.The file path is too long!");
        return;
    }
    std::memcpy(entry.filePath, utf8.constData(), static_cast<size_t>(utf8.size()));
    task.files.push_back(entry);
    CPlayWndInfo* rec = Record(window);
    task.window = window;
    // The task carries registered numbers instead of widget pointers, and 0 says that there is no
    // partner window. OnButton calls this only for a window that has a record, so `rec` is used
    // here without another check.
    task.windowHandle = static_cast<int32_t>(CIdRegistry::Instance().RegisterWindow(rec->GetWndHandle()));
    task.partnerWindow = partner;
    task.partnerWindowHandle = partnerHandle ? static_cast<int32_t>(CIdRegistry::Instance().RegisterWindow(partnerHandle)) : 0;
    task.decoderValue = 2;
    CPlayBackHandle::Instance()->OpenLocalFile(task, true);
}

// ---- Pictures ---------------------------------------------------------------------------------

bool CPlayBackDlg::StartPictureView(FILE_PLAY_TASK* task)
{
    if (!task || !m_pictureDir.isValid())
        return false;
    int n = 0;
    {
        // The lock covers the counter alone and is released before the download starts, so it is
        // not held while the handle works. The number rises even when the start fails, so no two
        // views share a file: view_1.jpg, then view_2.jpg.
        std::lock_guard lock(m_pictureMutex);
        n = ++m_pictureCount;
    }
    const QString path = m_pictureDir.filePath(QStringLiteral("view_%1.jpg").arg(n));
    if (!CPlayBackHandle::Instance()->StartDownloadByFile(task, path))
        return false;
    // Only a download that has started is noted, under the task id by which ShowPictureOfTask
    // finds its file.
    std::lock_guard lock(m_pictureMutex);
    m_pictures[task->taskId] = path;
    return true;
}

bool CPlayBackDlg::ShowPicture(const QString& path)
{
    // Created at the first picture and reused for later ones; as a child of this dialog it is
    // deleted with it. A file that does not load does not bring the view up.
    if (!m_pictureView)
        m_pictureView = new CPictureView(this);
    if (!m_pictureView->Load(path))
        return false;
    m_pictureView->show();
    m_pictureView->raise();
    return true;
}

void CPlayBackDlg::ShowPictureOfTask(int taskId)
{
    QString path;
    {
        // The entry is looked up and removed under one lock, so a second report for the same task
        // finds nothing and the picture is shown once. A task that is not a picture view has no
        // entry and is ignored.
        std::lock_guard lock(m_pictureMutex);
        auto it = m_pictures.find(taskId);
        if (it == m_pictures.end())
            return;
        path = it->second;
        m_pictures.erase(it);
    }
    // Emitted after the lock is released. Going through a signal rather than calling ShowPicture
    // lets Qt move the work to the dialog's thread when the caller runs in another one, as widgets
    // require.
    emit sig_ShowPictureFile(path);
}
