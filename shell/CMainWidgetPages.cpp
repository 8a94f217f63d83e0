// The main window's form, its pages and tabs under the operator's rights, and its window moves.

#include "shell/CMainWidget.h"

#include "core/hub/CRuntimeState.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "shell/CPreviewFile.h"
#include "shell/ShellPages.h"
#include "shell/widgets/CTopMoveWiget.h"
#include "shell/widgets/CPromptService.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The test is strictly less than, so window coordinates 0, 1 and 2 reveal and 3 does not.
constexpr int kEdgeReveal = 3;  // pixels from the screen edge that reveal a hidden area in full screen

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromLatin1(key));
}

// The name is more than a label: the style sheet selectors and connectSlotsByName in BuildForm
// both find widgets by it. The parent owns the button.
QToolButton* MakeButton(const char* name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

}  // namespace

// Must run once, before InitPages: translation, MarkCurrentTab and ApplyRights use the buttons
// made here without testing them for null.
void CMainWidget::BuildForm()
{
    resize(1022, 700);
    setMinimumHeight(700);

    m_topWiget = new QWidget(this);
    m_topWiget->setObjectName(QStringLiteral("topWiget"));
    // The title bar takes 40 of these 64 pixels and leaves 24 for the tab row, whose buttons are
    // at most 22 high.
    m_topWiget->setFixedHeight(64);
    m_titleBar = new CTopMoveWiget(m_topWiget);
    m_titleBar->setObjectName(QStringLiteral("m_topWidget"));
    m_titleBar->setFixedHeight(40);
    // The title bar's children sit in no layout: the logo stays at the left corner, while
    // eventFilter places the clock and the window buttons at each resize.
    m_logo = new QWidget(m_titleBar);
    m_logo->setObjectName(QStringLiteral("TextLogoWidget"));
    m_logo->setFixedSize(230, 40);
    m_logoText = new QLabel(m_logo);
    m_logoText->setObjectName(QStringLiteral("m_lbLogo"));
    m_logoText->setGeometry(12, 0, 218, 40);
    m_lcdNumber = new QLCDNumber(8, m_titleBar);
    m_lcdNumber->setObjectName(QStringLiteral("lcdNumber"));
    m_lcdNumber->setSegmentStyle(QLCDNumber::Flat);
    m_lcdNumber->setFixedSize(81, 21);
    m_lcdNumber->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_sysButton = new QWidget(m_titleBar);
    m_sysButton->setObjectName(QStringLiteral("sysButton"));
    m_sysButton->setFixedSize(76, 16);
    m_miniBtn = MakeButton("Minibtn", m_sysButton);
    m_maxBtn = MakeButton("maxBtn", m_sysButton);
    // Checkable, so that clicked carries the new state: the first click reaches on_maxBtn_clicked
    // with true and fills the screen, the next with false and restores.
    m_maxBtn->setCheckable(true);
    m_closeBtn = MakeButton("closeBtn", m_sysButton);
    m_miniBtn->setText(QStringLiteral("_"));
    m_maxBtn->setText(QStringLiteral("\u25a1"));
    m_closeBtn->setText(QStringLiteral("\u00d7"));
    m_miniBtn->setToolTip(CInitLanguage::Instance()->Translate(QStringLiteral("Tip.Minimize")));
    m_maxBtn->setToolTip(CInitLanguage::Instance()->Translate(QStringLiteral("Tip.Maximize")));
    m_closeBtn->setToolTip(CInitLanguage::Instance()->Translate(QStringLiteral("Tip.Close")));
    auto* sysLayout = new QHBoxLayout(m_sysButton);
    sysLayout->setContentsMargins(0, 0, 0, 0);
    sysLayout->setSpacing(2);
    sysLayout->addWidget(m_miniBtn);
    sysLayout->addWidget(m_maxBtn);
    sysLayout->addWidget(m_closeBtn);

    auto* tabRow = new QWidget(m_topWiget);
    tabRow->setObjectName(QStringLiteral("tabWidget"));
    auto* tabLayout = new QHBoxLayout(tabRow);
    tabLayout->setContentsMargins(4, 0, 4, 0);
    tabLayout->setSpacing(2);
    for (int tab = 0; tab < MAIN_TAB_COUNT; ++tab) {
        QToolButton* button = MakeButton(ShellPages::TabButtonName(tab), tabRow);
        button->setMinimumSize(130, 20);
        button->setMaximumHeight(22);
        button->setCheckable(true);
        tabLayout->addWidget(button);
        // The tab number is the index here, in m_pages and in the ShellPages calls, so all three
        // must keep the same order.
        m_tabButtons[static_cast<size_t>(tab)] = button;
    }
    tabLayout->addStretch();
    m_btnFullScreen = MakeButton("m_btnFullScreen", tabRow);
    m_btnFullScreen->setCheckable(true);
    tabLayout->addWidget(m_btnFullScreen);

    auto* topLayout = new QVBoxLayout(m_topWiget);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    topLayout->addWidget(m_titleBar);
    topLayout->addWidget(tabRow);

    m_optionWidget = new QWidget(this);
    m_optionWidget->setObjectName(QStringLiteral("OptionWidget"));
    m_optionWidget->setFixedWidth(243);
    m_optionLayout = new QVBoxLayout(m_optionWidget);
    m_optionLayout->setObjectName(QStringLiteral("vLayout_option"));
    m_optionLayout->setContentsMargins(0, 0, 0, 0);
    m_centerWidget = new QWidget(this);
    m_centerWidget->setObjectName(QStringLiteral("CenterWidget"));
    m_centerLayout = new QVBoxLayout(m_centerWidget);
    m_centerLayout->setObjectName(QStringLiteral("CenterLayout"));
    m_centerLayout->setContentsMargins(0, 0, 0, 0);

    m_statusBar = new QWidget(this);
    m_statusBar->setObjectName(QStringLiteral("statusBar"));
    m_statusBar->setFixedHeight(25);
    auto* statusLayout = new QHBoxLayout(m_statusBar);
    statusLayout->setContentsMargins(4, 0, 4, 0);
    statusLayout->addStretch();

    auto* body = new QWidget(this);
    m_bodyLayout = new QHBoxLayout(body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    m_bodyLayout->addWidget(m_optionWidget);
    // Only the centre stretches: of a body 1022 wide the option column keeps 243 and the centre
    // gets 779, or the full width when the column is hidden.
    m_bodyLayout->addWidget(m_centerWidget, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_topWiget);
    layout->addWidget(body, 1);
    layout->addWidget(m_statusBar);

    // The selectors match object names, so renaming a widget drops its style without any error.
    setStyleSheet(QStringLiteral(
        "QFrame#CMainWidget{background:#f3f6fa;}"
        "QWidget#topWiget{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #1d4f91,stop:1 #0c3a73);}"
        "QWidget#tabWidget QToolButton{color:white;background:transparent;border:none;padding:2px 10px;}"
        "QWidget#tabWidget QToolButton:checked{background:#f3f6fa;color:#0c3a73;border-top-left-radius:4px;"
        "border-top-right-radius:4px;}"
        "QWidget#sysButton QToolButton{color:white;background:transparent;border:none;}"
        "QWidget#OptionWidget{background:#e6ecf4;border-right:1px solid #c3cfdf;}"
        "QWidget#statusBar{background:#dfe6f0;border-top:1px solid #c3cfdf;}"
        "QLabel#m_lbPageTitle{color:#55657a;}"
        "QLabel#m_lbLogo{color:white;font-size:15px;font-weight:bold;}"
        "QWidget#m_alarmNoticeBar QLabel{color:#33445a;}"));

    // Binds slots named on_<object>_<signal> to the children that exist at this moment, so it must
    // follow the creation and naming of the buttons. Connecting those slots by hand as well would
    // run them twice per click.
    QMetaObject::connectSlotsByName(this);
    // Needed in every mode, since the title bar's Resize event is what positions the clock and the
    // window buttons.
    m_titleBar->installEventFilter(this);

    // A mode that hides the window's own buttons needs a way out from the keyboard too.
    m_leaveFullScreen = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_leaveFullScreen->setContext(Qt::WindowShortcut);
    // Enabled only during full screen, so that Escape otherwise stays with whatever widget has the
    // focus.
    m_leaveFullScreen->setEnabled(false);
    connect(m_leaveFullScreen, &QShortcut::activated, this, [this] {
        if (m_fullScreen)
            on_m_btnFullScreen_clicked(false);
    });
}

// Fills the form built by BuildForm: captions and logo, window title, the monitor page, then the
// tab connections and rights. Call it once, because a second call would connect every tab button
// again.
void CMainWidget::InitPages()
{
    translation();
    const QString language = CDataManager::Instance()->m_sysConfig.Language;
    const QString logo = QStringLiteral("%1/../Resources/VOREzarEriz_%2.png").arg(QCoreApplication::applicationDirPath(), language);
    if (QFile::exists(logo))  // else the logo text stands alone
        m_logo->setStyleSheet(QStringLiteral("QWidget{background-image:url(%1);}").arg(logo));
    const QString userIni = CDataManager::Instance()->ProgramConfigPath();
    // Leaving here means no page is opened, the tab buttons stay unconnected and no rights are
    // applied; only captions and logo are set.
    if (userIni.isEmpty()) {
        CPromptService::Instance().Message(this, QMessageBox::Warning, Tr("System.Prompt"),
                                           Tr("Tip.Can't find the user!"), QMessageBox::Ok);
        return;
    }
    setWindowTitle(QSettings(userIni, QSettings::IniFormat).value(QStringLiteral("Basic/Title")).toString());
    setWindowIcon(QIcon(QStringLiteral(":/resources/icon/icon.png")));

    m_currentTab = MAIN_TAB_MONITOR;
    // Opened without a rights check, which agrees with MayOpenTab: the monitor tab is granted to
    // everyone.
    intPageMonitor();

    for (int tab = 0; tab < MAIN_TAB_COUNT; ++tab) {
        QToolButton* button = m_tabButtons[static_cast<size_t>(tab)];
        // The tab number is captured by value, so each button keeps its own and not the loop's
        // last one.
        connect(button, &QToolButton::clicked, this, [this, tab] { slot_ChangePage(tab); });
    }
    ApplyRights();
}

// The one rule for both showing a tab button (ApplyRights) and opening its page (slot_ChangePage,
// OpenCenterTab). A number without a case is refused, so a new tab stays hidden until it is added
// here.
bool CMainWidget::MayOpenTab(int tab)
{
    const CDataManager* store = CDataManager::Instance();
    switch (tab) {
    case MAIN_TAB_PLAYBACK:
        return store->HasRight(RIGHT_PLAYBACK);
    case MAIN_TAB_PERSONNEL:
        return store->IsAdmin();
    case MAIN_TAB_DEVICE:
        return store->HasRight(RIGHT_DEVICE_MANAGE);
    case MAIN_TAB_MONITOR:
    case MAIN_TAB_BUSINESS:
    case MAIN_TAB_SYSTEM:
        return true;
    default:
        return false;
    }
}

// Works from the rights held at the time of the call and touches the buttons only; a page that is
// already open stays open.
void CMainWidget::ApplyRights()
{
    for (int tab = 0; tab < MAIN_TAB_COUNT; ++tab)
        m_tabButtons[static_cast<size_t>(tab)]->setVisible(MayOpenTab(tab));
}

QToolButton* CMainWidget::TabButton(int tab) const
{
    return tab >= 0 && tab < MAIN_TAB_COUNT ? m_tabButtons[static_cast<size_t>(tab)] : nullptr;
}

// Null for a number out of range, and also for a page not yet created or already destroyed, since
// the slots are QPointers.
QWidget* CMainWidget::Page(int tab) const
{
    return tab >= 0 && tab < MAIN_TAB_COUNT ? m_pages[static_cast<size_t>(tab)].data() : nullptr;
}

// The full screen caption depends on m_fullScreen, so that flag must be up to date before this is
// called.
void CMainWidget::translation()
{
    for (int tab = 0; tab < MAIN_TAB_COUNT; ++tab)
        m_tabButtons[static_cast<size_t>(tab)]->setText(Tr(ShellPages::TabTitleKey(tab)));
    m_btnFullScreen->setText(Tr(m_fullScreen ? "Tab.ExitFullScreen" : "Tab.FullScreen"));
    m_logoText->setText(Tr("Main.Video Monitoring System"));
}

// Ignores the language passed and only marks the current tab again; the captions are set by the
// overload without arguments.
void CMainWidget::translation(LanguageType)
{
    MarkCurrentTab(m_currentTab);
}

// Sets every button, because the tabs are independent checkable buttons: a click toggles just the
// one clicked, and a click on the current tab would even uncheck it. setChecked does not emit
// clicked, so slot_ChangePage is not entered again.
void CMainWidget::MarkCurrentTab(int tab)
{
    for (int i = 0; i < MAIN_TAB_COUNT; ++i) {
        QToolButton* button = m_tabButtons[static_cast<size_t>(i)];
        QFont font = button->font();
        font.setBold(i == tab);
        button->setFont(font);
        button->setChecked(i == tab && button->isCheckable());
    }
    m_currentTab = tab;
}

void CMainWidget::slot_ChangePage(int tab)
{
    // The right is checked where the page opens, not only by the hidden button.
    if (tab < 0 || tab >= MAIN_TAB_COUNT || !MayOpenTab(tab)) {
        // The click has already toggled the refused button; marking the old tab again undoes that.
        MarkCurrentTab(m_currentTab);
        return;
    }
    // Monitor and playback have their own steps for getting a page; the other tabs need only the
    // common path.
    switch (tab) {
    case MAIN_TAB_MONITOR: intPageMonitor(); break;
    case MAIN_TAB_PLAYBACK: intPlayback(); break;
    default: OpenCenterTab(tab); break;
    }
}

// Keeps one page at a time in the centre layout. The page replaced is hidden, not deleted, so it
// still has its state when its tab is opened again. The page passed must not be null.
void CMainWidget::ShowCenterPage(QWidget* page)
{
    // Already in the layout, so it is only shown, not added a second time.
    if (m_currentCenter == page) {
        page->show();
        return;
    }
    if (m_currentCenter) {
        // removeWidget only ends the layout's control of the page; without hide it would stay
        // visible at its old place.
        m_centerLayout->removeWidget(m_currentCenter);
        m_currentCenter->hide();
    }
    m_centerLayout->addWidget(page);
    page->show();
    m_currentCenter = page;
}

void CMainWidget::OpenCenterTab(int tab)
{
    // Checked again because this can be reached without slot_ChangePage. It also refuses numbers
    // outside the known tabs, before the number is used as an index below.
    if (!MayOpenTab(tab))
        return;
    // The option column belongs to the monitor page; intPageMonitor brings it back.
    m_optionWidget->hide();
    // A reference, so that a page created below is stored in the array. If the page was destroyed
    // the QPointer reads null and a new one is made.
    QPointer<QWidget>& page = m_pages[static_cast<size_t>(tab)];
    if (!page)
        page = ShellPages::CreateCenterPage(tab, this);
    ShowCenterPage(page);
    MarkCurrentTab(tab);
    if (tab == MAIN_TAB_BUSINESS)
        emit sig_ShowbusPage();
}

void CMainWidget::intPageMonitor(bool)
{
    QPointer<QWidget>& display = m_pages[MAIN_TAB_MONITOR];
    if (!display)
        display = ShellPages::CreateCenterPage(MAIN_TAB_MONITOR, this);
    if (!m_optionPage) {
        m_optionPage = ShellPages::CreateOptionPage(this);
        // The option page may be null; the column then stays empty and creation is tried again at
        // the next visit.
        if (m_optionPage)
            m_optionLayout->addWidget(m_optionPage);
    }
    ShowCenterPage(display);
    MarkCurrentTab(MAIN_TAB_MONITOR);
    // In full screen the column stays hidden until RevealEdgeAreas sees the pointer at the left
    // edge.
    m_optionWidget->setVisible(!m_fullScreen);
}

void CMainWidget::intPlayback(bool)
{
    if (!MayOpenTab(MAIN_TAB_PLAYBACK)) {
        MarkCurrentTab(m_currentTab);
        return;
    }
    // A page of the centre area like the others: the title, clock, tabs and notice bar stay.
    if (QWidget* playback = ShellPages::PlaybackPage(this))
        m_pages[MAIN_TAB_PLAYBACK] = playback;
    // Finds the page stored just above and creates none; if PlaybackPage gave null and no earlier
    // page is left, it falls back to CreateCenterPage.
    OpenCenterTab(MAIN_TAB_PLAYBACK);
}

// This page is no tab: it lives in m_remoteConfig and m_currentTab is left alone, so the tab last
// opened stays marked and a click on it leads back.
void CMainWidget::intPageRemoteCfg(long deviceId)
{
    // Configuring a device is device management.
    if (!CDataManager::Instance()->HasRight(RIGHT_DEVICE_MANAGE))
        return;
    m_optionWidget->hide();
    if (!m_remoteConfig)
        m_remoteConfig = ShellPages::CreateRemoteConfigHost(this);
    ShowCenterPage(m_remoteConfig);
    ShellPages::ShowRemoteConfig(m_remoteConfig, deviceId);
}

// This and the three slots below go through slot_ChangePage, so the rights check applies to them
// as it does to a click.
void CMainWidget::intPagePersManage(bool)
{
    slot_ChangePage(MAIN_TAB_PERSONNEL);
}

void CMainWidget::intPageDevManage(bool)
{
    slot_ChangePage(MAIN_TAB_DEVICE);
}

void CMainWidget::intPageBusManage(bool)
{
    slot_ChangePage(MAIN_TAB_BUSINESS);
}

void CMainWidget::intPageSysManage(bool)
{
    slot_ChangePage(MAIN_TAB_SYSTEM);
}

// ---- Window moves ---------------------------------------------------------------------------

void CMainWidget::on_Minibtn_clicked()
{
    showMinimized();
}

void CMainWidget::on_maxBtn_clicked(bool checked)
{
    if (checked) {
        // Saved before the window is resized; the unchecked branch returns to this rectangle.
        m_normalGeometry = geometry();
        // The available geometry leaves out areas such as the task bar. The window state itself
        // never becomes maximized, which changeEvent relies on.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            setGeometry(screen->availableGeometry());
    } else if (m_normalGeometry.isValid()) {
        setGeometry(m_normalGeometry);
    }
}

// Serves both the button and the Escape shortcut; the argument is the mode wanted, not a toggle.
void CMainWidget::on_m_btnFullScreen_clicked(bool checked)
{
    setMouseTracking(checked);
    m_centerWidget->setMouseTracking(checked);
    m_topWiget->setVisible(!checked);
    m_maxBtn->setEnabled(!checked);
    m_leaveFullScreen->setEnabled(checked);
    if (checked) {
        // These two filters catch the Leave events by which eventFilter hides a revealed area
        // again.
        m_topWiget->installEventFilter(this);
        m_optionWidget->installEventFilter(this);
        // The pointer's moves go to the child under it (video cells, the tool bar), never to
        // this window: the edges are watched for every widget of the window.
        qApp->installEventFilter(this);
        // When called again while already in full screen, the saved rectangle must not be
        // overwritten by the screen-sized one.
        if (!m_fullScreen)
            m_normalGeometry = geometry();
        // Without a window manager (a virtual display) full screen is the screen's geometry.
        showFullScreen();
        if (const QScreen* s = this->screen())
            setGeometry(s->geometry());
        m_fullScreen = true;
        m_bodyLayout->setContentsMargins(1, 1, 1, 1);
        m_optionWidget->hide();
    } else {
        // The application-wide filter sees the events of every object in the main thread, so it is
        // kept only as long as full screen lasts.
        qApp->removeEventFilter(this);
        m_topWiget->removeEventFilter(this);
        m_optionWidget->removeEventFilter(this);
        showNormal();
        if (m_normalGeometry.isValid())
            setGeometry(m_normalGeometry);
        // Cleared after showNormal, so changeEvent ignores the state change that causes, and
        // before translation, which picks the caption by it.
        m_fullScreen = false;
        m_bodyLayout->setContentsMargins(0, 0, 0, 0);
        // Compares the page shown, not m_currentTab: with remote configuration opened from the
        // monitor tab, that tab is still current but the column must stay hidden.
        m_optionWidget->setVisible(m_currentCenter && m_currentCenter == m_pages[MAIN_TAB_MONITOR]);
    }
    // On the Escape path no click has changed the button, so it is brought into line here;
    // setChecked emits no clicked and does not call this slot again.
    m_btnFullScreen->setChecked(checked);
    translation();
}

void CMainWidget::changeEvent(QEvent* event)
{
    // A maximise asked by the desktop (a double click on the task bar entry) goes the way of the
    // window's own maximise button.
    if (event->type() == QEvent::WindowStateChange && !m_fullScreen && (windowState() & Qt::WindowMaximized)) {
        // Clearing the flag can raise another WindowStateChange, which no longer has the maximized
        // bit and so fails the test above.
        setWindowState(windowState() & ~Qt::WindowMaximized);
        // Toggled rather than set, so a second request from the desktop restores the window. The
        // slot is called by hand because setChecked does not emit clicked.
        m_maxBtn->setChecked(!m_maxBtn->isChecked());
        on_maxBtn_clicked(m_maxBtn->isChecked());
    }
    CTranslationBase::changeEvent(event);
}

void CMainWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_fullScreen)
        RevealEdgeAreas(event->globalPosition().toPoint());
    CTranslationBase::mouseMoveEvent(event);
}

// Takes global coordinates because callers receive events from different widgets. Window point
// (500, 2) shows the top area only, (2, 2) shows both. Repeated calls do nothing once an area is
// shown.
void CMainWidget::RevealEdgeAreas(const QPoint& globalPos)
{
    const QPoint p = mapFromGlobal(globalPos);
    if (p.y() < kEdgeReveal && m_topWiget->isHidden())
        m_topWiget->show();
    if (p.x() < kEdgeReveal && m_optionWidget->isHidden())
        m_optionWidget->show();
}

// The application filter also sees moves over dialogs and menus. Those are windows of their own,
// so window() differs from this one even when this window is their parent; the native window
// handle is no QWidget and is tested first.
bool CMainWidget::IsOwnPointerEvent(QObject* receiver) const
{
    if (receiver == static_cast<QObject*>(windowHandle()))
        return true;
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    return widget && widget->window() == this;
}

bool CMainWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (m_fullScreen && event->type() == QEvent::MouseMove && IsOwnPointerEvent(watched)) {
        RevealEdgeAreas(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        // False lets the move go on to its widget, so the video cells and buttons still work.
        return false;
    }
    if (watched == m_titleBar && event->type() == QEvent::Resize) {
        const QSize size = m_titleBar->size();
        // In a title bar 1022 wide and 40 high the buttons go to x = 1022 - 76 - 1 = 945 and the
        // clock to x = 1022 - 76 - 81 - 3 = 862, y = 40 - 21 - 3 = 16.
        m_sysButton->move(size.width() - m_sysButton->width() - 1, 0);
        m_lcdNumber->move(size.width() - m_sysButton->width() - m_lcdNumber->width() - 3,
                          size.height() - m_lcdNumber->height() - 3);
    } else if (m_fullScreen && event->type() == QEvent::Leave) {
        // Only in full screen: an area revealed at the edge goes away once the pointer leaves it.
        if (watched == m_topWiget)
            m_topWiget->hide();
        else if (watched == m_optionWidget)
            m_optionWidget->hide();
    }
    return CTranslationBase::eventFilter(watched, event);
}

// ---- Window layout --------------------------------------------------------------------------

void CMainWidget::SavePreview()
{
    CPreviewFile::Save(CPreviewFile::DefaultPath());
}

void CMainWidget::RestorePreview()
{
    // The callback applies the window count to this window's live page, and it must not be called
    // after the window is gone.
    CPreviewFile::Restore(CPreviewFile::DefaultPath(), [this](int n) { ShellPages::SetLiveWindowCount(this, n); });
}
