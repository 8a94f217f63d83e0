#include "core/hub/CRuntimeState.h"
#include "core/util/CClock.h"
#include "core/hub/ProcessCmd.h"
#include "engine/sdk/CSdkManager.h"
#include "shell/CMainWidget.h"
#include "shell/CScreenshotTour.h"
#include "core/cipher/CCipherKey.h"
#include "core/formats/monitorscheme/XMLMonitorScheme.h"
#include "shell/widgets/CMyToolButton.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "liveview/display/CDisplayWidget.h"
#include "liveview/handles/CAlarmHandle.h"
#include "liveview/page/CLiveMonitorPage.h"
#include "panelux/CPanelux.h"
#include "settings/business/CBusManagePage.h"
#include "settings/storage/CStorePlanPage.h"
#include "shell/widgets/CMyToolBox.h"
#include "shell/widgets/CToolBoxItem.h"
#include "support/BackupProgramLog.h"
#include "support/LocalEndpoint.h"
#include "support/TestWait.h"
#include "tests/support/TestStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QWindow>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QLCDNumber>
#include <QRegularExpression>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A main window over an empty run tree (no device libraries) for an operator of the test's
// choosing.
class MainWindowTest : public ::testing::Test {
protected:
    void Open(const QString& name, int rights)
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("bin/SDK"));
        QDir(dir.path()).mkpath(QStringLiteral("User/") + name.toLower());
        CSdkManager::SetWarningPresenter([](const QString&, const QString&) {});
        CSdkManager::Adopt(std::make_unique<CSdkManager>(dir.filePath(QStringLiteral("bin"))));
        CDataManager* store = CDataManager::Instance();
        store->SetProgramDir(dir.filePath(QStringLiteral("bin")));
        ASSERT_TRUE(store->SetOperator(name, dir.filePath(QStringLiteral("User"))));
        store->LoadDevices();
        store->GetUserInfo()->UserPower = rights;
        main = std::make_unique<CMainWidget>(nullptr);
    }
    void TearDown() override
    {
        main.reset();  // its shutdown releases the engine, the hub and the store
        CSdkManager::SetWarningPresenter(nullptr);
    }
    std::vector<int> VisibleTabs() const
    {
        std::vector<int> tabs;
        for (int tab = 0; tab < MAIN_TAB_COUNT; ++tab) {
            if (!main->TabButton(tab)->isHidden())
                tabs.push_back(tab);
        }
        return tabs;
    }

    void ExpectClosedInOrder(const std::function<void()>& close);

    QTemporaryDir dir;
    CScriptedPrompts prompts;
    std::unique_ptr<CMainWidget> main;
};

struct RightsCase {
    const char* name;
    int rights;
    std::vector<int> visible;
};

class RightsMatrix : public MainWindowTest, public ::testing::WithParamInterface<RightsCase> {};

TEST_P(RightsMatrix, TabsFollowTheRightsAndPagesCheckThemToo)
{
    const RightsCase& c = GetParam();
    Open(QString::fromLatin1(c.name), c.rights);
    EXPECT_EQ(VisibleTabs(), c.visible);
    for (int tab = 0; tab < MAIN_TAB_COUNT; ++tab) {
        const bool allowed = std::find(c.visible.begin(), c.visible.end(), tab) != c.visible.end();
        main->slot_ChangePage(tab);
        // A hidden tab's page is not opened by any road.
        EXPECT_EQ(main->Page(tab) != nullptr, allowed) << "tab " << tab;
    }
}

INSTANTIATE_TEST_SUITE_P(Operators, RightsMatrix,
    ::testing::Values(RightsCase{"Admin", 0, {0, 1, 2, 3, 4, 5}},
                      RightsCase{"ADMIN", 0, {0, 1, 2, 3, 4, 5}},
                      RightsCase{"guard", 0b10000, {0, 3, 4, 5}},
                      RightsCase{"guard", 0b00010, {0, 1, 4, 5}},
                      RightsCase{"guard", 0, {0, 4, 5}},
                      RightsCase{"guard", -1, {0, 1, 3, 4, 5}}));

TEST_F(MainWindowTest, CommandsAreCheckedByRightWhereTheyAreSent)
{
    Open(QStringLiteral("guard"), 0);
    PROCESS_MSG ptz = PROCESS_MSG::Make(CMD_PTZ_MOVE, MSG_KIND_REQUEST);
    EXPECT_FALSE(CMainWidget::MayCommand(ptz));
    PROCESS_MSG close = PROCESS_MSG::Make(CMD_LIVE_CLOSE_WINDOW, MSG_KIND_REQUEST);
    EXPECT_TRUE(CMainWidget::MayCommand(close)) << "what is open can always be closed";
    PROCESS_MSG open = PROCESS_MSG::Make(CMD_LIVE_OPEN, MSG_KIND_NOTICE);
    EXPECT_FALSE(CMainWidget::MayCommand(open));
    CDataManager::Instance()->GetUserInfo()->UserPower = 1 << RIGHT_PTZ;
    EXPECT_TRUE(CMainWidget::MayCommand(ptz));
}

TEST_F(MainWindowTest, APageIsCreatedOnceAndKeptBetweenVisits)
{
    Open(QStringLiteral("admin"), 0);
    EXPECT_EQ(main->Page(MAIN_TAB_DEVICE), nullptr);
    QTest::mouseClick(main->TabButton(MAIN_TAB_DEVICE), Qt::LeftButton);
    QWidget* page = main->Page(MAIN_TAB_DEVICE);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(main->CurrentCenterWidget(), page);
    EXPECT_TRUE(main->TabButton(MAIN_TAB_DEVICE)->isChecked());
    EXPECT_TRUE(main->OptionArea()->isHidden());

    QTest::mouseClick(main->TabButton(MAIN_TAB_MONITOR), Qt::LeftButton);
    EXPECT_FALSE(main->TabButton(MAIN_TAB_DEVICE)->isChecked());
    EXPECT_FALSE(main->OptionArea()->isHidden());
    main->slot_ChangePage(MAIN_TAB_DEVICE);
    EXPECT_EQ(main->Page(MAIN_TAB_DEVICE), page);
    EXPECT_EQ(main->CurrentCenterWidget(), page);

    main->slot_ChangePage(6);
    EXPECT_EQ(main->CurrentCenterWidget(), page);
}

// Business > Storage plan is laid out in the main window as it is, at the size the program opens
// with: opening it by its header leaves the window's width, and the width the window may be made
// as narrow as, where they were.
TEST_F(MainWindowTest, TheStoragePlanFitsTheWindowItIsShownIn)
{
    Open(QStringLiteral("admin"), 0);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    QTest::mouseClick(main->TabButton(MAIN_TAB_BUSINESS), Qt::LeftButton);
    QCoreApplication::processEvents();
    const int width = main->width();
    ASSERT_EQ(width, 1022) << "the program's first size";
    auto* business = qobject_cast<CBusManagePage*>(main->Page(MAIN_TAB_BUSINESS));
    ASSERT_NE(business, nullptr);
    CMyToolBox* sections = business->findChild<CMyToolBox*>();
    ASSERT_NE(sections, nullptr);
    ASSERT_EQ(business->StoragePage(), nullptr);
    QTest::mouseClick(sections->Header(0), Qt::LeftButton);  // the first section: the storage plan
    ASSERT_NE(business->StoragePage(), nullptr);
    ASSERT_TRUE(business->StoragePage()->isVisible());
    // Layouts settle through posted events, as after a person's click.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(main->width(), width);
    EXPECT_LE(main->minimumSizeHint().width(), width);
    EXPECT_LE(main->minimumWidth(), width);
    // The week grid is whole, or can be scrolled to.
    EXPECT_LE(business->StoragePage()->geometry().right(), business->width());
}

// Moves the pointer to a point of the window as a person does: the move lands on the child
// under that point, never on the window itself. Returns that child.
QWidget* PointAt(QWidget* window, const QPoint& at)
{
    QWidget* under = window->childAt(at);
    QWidget* target = under ? under : window;
    QTest::mouseMove(target, target->mapFrom(window, at));
    return under;
}

TEST_F(MainWindowTest, FullScreenHidesTheTitleAndTheEdgeRevealsIt)
{
    Open(QStringLiteral("admin"), 0);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    auto* fullScreen = main->findChild<QToolButton*>(QStringLiteral("m_btnFullScreen"));
    ASSERT_NE(fullScreen, nullptr);
    QTest::mouseClick(fullScreen, Qt::LeftButton);
    ASSERT_TRUE(main->IsFullScreen());
    EXPECT_TRUE(main->TitleArea()->isHidden());
    EXPECT_TRUE(main->OptionArea()->isHidden());

    auto* live = qobject_cast<CLiveMonitorPage*>(main->Page(MAIN_TAB_MONITOR));
    ASSERT_NE(live, nullptr);
    QWidget* grid = live->Display()->Grid();
    QWidget* toolBar = grid->findChild<QWidget*>(QStringLiteral("monitorToolBar"));
    ASSERT_NE(toolBar, nullptr);
    auto inside = [](QWidget* area, QWidget* w) { return w && (w == area || area->isAncestorOf(w)); };

    // The top edge, over the video grid: the title area comes back; leaving it hides it again.
    const QPoint top(main->width() / 2, 1);
    ASSERT_TRUE(inside(grid, main->childAt(top))) << "the grid lies under the top edge";
    PointAt(main.get(), QPoint(main->width() / 2, 200));
    PointAt(main.get(), top);
    EXPECT_FALSE(main->TitleArea()->isHidden()) << "over the video grid at y = 1";
    PointAt(main.get(), QPoint(main->width() / 2, main->TitleArea()->height() + 100));
    EXPECT_TRUE(main->TitleArea()->isHidden());

    // The left edge, over the grid's tool bar: the side panel comes back.
    const QPoint left(2, toolBar->mapTo(main.get(), toolBar->rect().center()).y());
    ASSERT_TRUE(inside(toolBar, main->childAt(left))) << "the tool bar lies under the left edge";
    PointAt(main.get(), left);
    EXPECT_FALSE(main->OptionArea()->isHidden()) << "over the tool bar at x = 2";

    // Escape, to whichever widget has the keyboard, leaves full screen.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : main.get(), Qt::Key_Escape);
    EXPECT_FALSE(main->IsFullScreen());
    EXPECT_FALSE(main->TitleArea()->isHidden());
    EXPECT_FALSE(main->OptionArea()->isHidden()) << "the monitor page shows its option area again";
    EXPECT_FALSE(fullScreen->isChecked());
}

// The close button's orderly path, however the window is closed: the backup program (the real
// one, its log in the test's folder) is asked to quit and waited for, and the window closes.
void MainWindowTest::ExpectClosedInOrder(const std::function<void()>& close)
{
    CClient& client = main->BackupClient();
    client.SetProgram(QStringLiteral(VAULTRY3_PROGRAM));
    const QByteArray runRoot = qgetenv("ORVANE_DATA_ROOT");
    qputenv("ORVANE_DATA_ROOT", QFile::encodeName(dir.path()));
    main->StartBackup(true);
    qputenv("ORVANE_DATA_ROOT", runRoot);
    ASSERT_TRUE(client.IsRunning());
    ASSERT_TRUE(testwait::SpinUntil([&] { return testwait::Listening(client.Endpoint()); }));
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));

    bool waitedForTheQuit = false;
    prompts.AnswerDialog([&](QDialog&) { waitedForTheQuit = testwait::SpinUntil([&] { return !client.IsRunning(); }); });
    close();
    ASSERT_TRUE(testwait::SpinUntil([&] { return main->isHidden(); }));
    EXPECT_TRUE(waitedForTheQuit) << "the backup program was asked to quit and waited for";
    EXPECT_FALSE(client.IsRunning());
    const QString log = BackupProgramLog(dir.path());
    EXPECT_TRUE(log.contains(QStringLiteral("backup program ended"))) << log.toStdString();
    EXPECT_EQ(CRuntimeState::Instance()->GetBackupState(), BACKUP_STATE_STOPPED);
}

TEST_F(MainWindowTest, ClosingThroughTheWindowManagerTakesTheCloseButtonsOrderlyPath)
{
    Open(QStringLiteral("admin"), 0);
    ExpectClosedInOrder([&] {
        // What the window manager sends on Alt+F4.
        QCloseEvent close;
        QCoreApplication::sendEvent(main->windowHandle(), &close);
    });
}

TEST_F(MainWindowTest, LoggingOutTakesTheCloseButtonsOrderlyPath)
{
    Open(QStringLiteral("admin"), 0);
    QSignalSpy operations(main.get(), &CMainWidget::sig_InsertOperateInfo);
    ExpectClosedInOrder([&] { main->slot_closeMainDlg(); });
    bool loggedOut = false;
    for (const QList<QVariant>& line : operations)
        loggedOut = loggedOut || line.value(1).toString().contains(QStringLiteral("[admin]"));
    EXPECT_TRUE(loggedOut) << "the log-out line names the operator";
}

TEST_F(MainWindowTest, AnAlarmArrivingAfterTheAlarmHandleWasReleasedIsDropped)
{
    Open(QStringLiteral("admin"), 0);
    ASSERT_TRUE(CAlarmHandle::Exists());
    // The close releases the alarm handle before the engine and the pump stop.
    CAlarmHandle::Release();
    PROCESS_MSG alarm = PROCESS_MSG::Make(NOTICE_ALARM, MSG_KIND_NOTICE);
    main->DispatchMessage(&alarm);
    EXPECT_FALSE(CAlarmHandle::Exists()) << "no new handle, no thread that nothing ends";
}

TEST_F(MainWindowTest, ThePlaybackTabKeepsTheMainWindowsFrameLikeEveryOtherTab)
{
    Open(QStringLiteral("admin"), 0);
    main->resize(1280, 800);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    QTest::mouseClick(main->TabButton(MAIN_TAB_PLAYBACK), Qt::LeftButton);
    QWidget* page = main->Page(MAIN_TAB_PLAYBACK);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(main->CurrentCenterWidget(), page);
    EXPECT_FALSE(page->isWindow()) << "a page of the main window, not a window over it";
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(main->TabButton(MAIN_TAB_PLAYBACK)->isChecked());

    // The frame stays: title with its clock and window buttons, the tabs, Full Screen, the
    // status bar with the notice bar.
    QWidget* title = main->TitleArea();
    std::vector<QWidget*> frame = {title, main->StatusBar(), title->findChild<QLCDNumber*>()};
    for (const char* name : {"Minibtn", "maxBtn", "closeBtn", "m_btnFullScreen"})
        frame.push_back(title->findChild<QToolButton*>(QString::fromLatin1(name)));
    frame.push_back(main->StatusBar()->findChild<QWidget*>(QStringLiteral("m_alarmNoticeBar")));
    for (int tab = 0; tab < MAIN_TAB_COUNT; ++tab)
        frame.push_back(main->TabButton(tab));
    for (QWidget* w : frame) {
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    }
    // The page lies between the title area and the status bar, and draws no title or tabs of
    // its own.
    const QRect area(page->mapTo(main.get(), QPoint(0, 0)), page->size());
    EXPECT_GE(area.top(), title->geometry().bottom());
    EXPECT_LE(area.bottom(), main->StatusBar()->geometry().top());
    for (const QToolButton* own : page->findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^tabpage_"))))
        EXPECT_FALSE(own->isVisible()) << own->objectName().toStdString();

    // Escape leaves the page where it is; another tab takes its place and gives it back.
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_TRUE(page->isVisible());
    QTest::mouseClick(main->TabButton(MAIN_TAB_SYSTEM), Qt::LeftButton);
    EXPECT_FALSE(page->isVisible());
    EXPECT_FALSE(main->TabButton(MAIN_TAB_PLAYBACK)->isChecked());
    QTest::mouseClick(main->TabButton(MAIN_TAB_PLAYBACK), Qt::LeftButton);
    EXPECT_EQ(main->CurrentCenterWidget(), page);
    EXPECT_TRUE(main->OptionArea()->isHidden());

    // Full screen works on it as on every tab.
    QTest::mouseClick(title->findChild<QToolButton*>(QStringLiteral("m_btnFullScreen")), Qt::LeftButton);
    EXPECT_TRUE(main->IsFullScreen());
    EXPECT_TRUE(page->isVisible());
    main->on_m_btnFullScreen_clicked(false);
}

// The segments a clock of the title bar's shape lights for `text`: white on black, as a mask.
QImage LitSegments(const QLCDNumber& clock, const QString& text)
{
    QLCDNumber shape(clock.digitCount());
    shape.setSegmentStyle(clock.segmentStyle());
    shape.setFrameStyle(clock.frameStyle());
    shape.setStyleSheet(clock.styleSheet());
    shape.setFixedSize(clock.size());
    shape.display(text);
    QImage image(clock.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    shape.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
}

// The time of day the clock shows: the candidate whose segments it lights, else empty.
QString ShownTime(QLCDNumber& clock, const QStringList& candidates)
{
    QImage image(clock.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    clock.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QImage lit = image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    for (const QString& text : candidates)
        if (LitSegments(clock, text) == lit)
            return text;
    return QString();
}

TEST_F(MainWindowTest, TheTitleClockShowsTheTimeFromTheFirstFrame)
{
    // The program reads the time through its clock; this one stands at a known time of day.
    const QDateTime start(QDate(2026, 3, 14), QTime(13, 47, 25));
    CManualClock time(start.toMSecsSinceEpoch());
    CClockOverride useTime(time);
    struct CloseFirst {  // the window goes while its clock is still installed
        std::unique_ptr<CMainWidget>& main;
        CManualClock& time;
        ~CloseFirst()
        {
            time.SetAutoAdvance(true);
            main.reset();
        }
    } closeFirst{main, time};
    Open(QStringLiteral("admin"), 0);
    main->resize(1280, 800);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    QLCDNumber* clock = main->TitleArea()->findChild<QLCDNumber*>();
    ASSERT_NE(clock, nullptr);
    ASSERT_TRUE(clock->isVisible());
    const QDateTime later = start.addSecs(3661);
    const QStringList candidates = {QStringLiteral("00:00:00"), start.time().toString(QStringLiteral("hh:mm:ss")),
                                    later.time().toString(QStringLiteral("hh:mm:ss"))};
    ASSERT_FALSE(LitSegments(*clock, candidates[1]) == LitSegments(*clock, candidates[2])) << "the two times look alike";

    // From the first frame, before any tick: the time of day.
    EXPECT_EQ(ShownTime(*clock, candidates).toStdString(), "13:47:25");
    // It moves with the time: an hour, a minute and a second later, shown at the next tick.
    time.Advance(3661 * 1000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShownTime(*clock, candidates) == candidates[2]; }, testwait::kWaitMs))
        << "the clock shows \"" << ShownTime(*clock, candidates).toStdString() << "\"";
}

TEST_F(MainWindowTest, TheScreenshotTourSavesEveryTabItsSectionsAndTheMainDialogs)
{
    Open(QStringLiteral("guard"), 0b10010);  // playback and device management, no users page
    main->resize(1280, 800);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    const QString folder = dir.filePath(QStringLiteral("pictures"));
    CScreenshotTour tour(main.get(), folder, dir.filePath(QStringLiteral("User")), 0);
    QSignalSpy finished(&tour, &CScreenshotTour::finished);
    tour.Start(0);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(finished.at(0).at(0).toBool()) << tour.Failed().join(", ").toStdString();

    QStringList names = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    EXPECT_EQ(names.size(), tour.Saved().size());
    for (QString& name : names) {
        const QImage picture(QDir(folder).filePath(name));
        EXPECT_FALSE(picture.isNull()) << name.toStdString();
        name.remove(QRegularExpression(QStringLiteral("^\\d+-|\\.png$")));
    }
    // Every tab the operator may open, each section of the playback and device tabs, the dialogs.
    for (const char* expected : {"monitor", "playback", "devmanage", "businessmanage", "systemmanage", "login",
                                 "alarm-video", "alarm-notices", "map", "monitor-tours", "monitor-full-screen"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(expected))) << expected << " in " << names.join(" ").toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("personnelmanage"))) << "a tab the operator may not open";
    EXPECT_GE(names.filter(QRegularExpression(QStringLiteral("^playback-"))).size(), 3);
    EXPECT_GE(names.filter(QRegularExpression(QStringLiteral("^devmanage-"))).size(), 2);
    // The pages are left as they were: the monitor tab, out of full screen.
    EXPECT_EQ(main->CurrentCenterWidget(), main->Page(MAIN_TAB_MONITOR));
    EXPECT_FALSE(main->IsFullScreen());
}

TEST_F(MainWindowTest, RemoteConfigurationNamesItsDeviceAndLeadsBackToTheLiveView)
{
    Open(QStringLiteral("admin"), 0);
    // The test's own data folder has no installation key yet: a device's password needs one.
    ASSERT_TRUE(CCipherKey::Set(QByteArray::fromHex(TestStore::kKeyHex)));
    const int id = AddTestDevice(TestDevice("gate-dvr", "127.0.9.9"));
    CCipherKey::Clear();
    ASSERT_GT(id, 0);
    main->resize(1280, 800);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));

    main->intPageRemoteCfg(id);  // the device tree's menu entry
    QWidget* page = main->CurrentCenterWidget();
    ASSERT_NE(page, nullptr);
    auto* title = page->findChild<QLabel*>(QStringLiteral("m_lbRemoteCfgTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isVisible());
    EXPECT_TRUE(title->text().contains(QStringLiteral("gate-dvr"))) << title->text().toStdString();
    auto* back = page->findChild<QToolButton*>(QStringLiteral("m_btnBackToLive"));
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(main->CurrentCenterWidget(), main->Page(MAIN_TAB_MONITOR));
    EXPECT_TRUE(main->TabButton(MAIN_TAB_MONITOR)->isChecked());
    EXPECT_FALSE(main->OptionArea()->isHidden());
}

TEST_F(MainWindowTest, DailyTimeSyncIsDueOncePerDayWhenItsTimeHasPassed)
{
    const QTime three(3, 0, 0);
    const int mondays = 0b11;
    const QDate monday(2026, 12, 14);
    const QDate tuesday = monday.addDays(1);
    auto at = [](const QDate& d, int h, int m, int s) { return QDateTime(d, QTime(h, m, s)); };
    // The tick landing on the second, or skipping it: due either way.
    EXPECT_TRUE(CMainWidget::TimeSyncDue(mondays, three, at(monday, 2, 59, 59), at(monday, 3, 0, 0), QDate()));
    EXPECT_TRUE(CMainWidget::TimeSyncDue(mondays, three, at(monday, 2, 59, 59), at(monday, 3, 0, 2), QDate()));
    // Once a day, on its days, when enabled, and not for a time that passed before the start.
    EXPECT_FALSE(CMainWidget::TimeSyncDue(mondays, three, at(monday, 2, 59, 59), at(monday, 3, 0, 0), monday));
    EXPECT_FALSE(CMainWidget::TimeSyncDue(mondays, three, at(tuesday, 2, 59, 59), at(tuesday, 3, 0, 0), QDate()));
    EXPECT_FALSE(CMainWidget::TimeSyncDue(0b10, three, at(monday, 2, 59, 59), at(monday, 3, 0, 0), QDate()));
    EXPECT_FALSE(CMainWidget::TimeSyncDue(mondays, three, at(monday, 3, 0, 0), at(monday, 3, 0, 1), QDate()));
    EXPECT_FALSE(CMainWidget::TimeSyncDue(mondays, three, at(monday, 14, 0, 0), at(monday, 14, 0, 1), QDate()));
}

}  // namespace

TEST_F(MainWindowTest, TheTourMenuStartsTheChosenTaskAndACheckedButtonStopsIt)
{
    Open(QStringLiteral("admin"), 0);
    CMyToolButton button;
    main->slot_TourTaskChanged(&button);
    EXPECT_EQ(prompts.Count(CScriptedPrompts::Kind::Menu), 0) << "no tasks, no menu";
    main->slot_TourTaskChanged(nullptr);

    XMLMonitorScheme* scheme = CDataManager::Instance()->GetMonitorScheme();
    scheme->NewTask("Night", 4);
    scheme->NewTask("Day", 4);
    prompts.AnswerMenu(QStringLiteral("Day"));
    main->slot_TourTaskChanged(&button);
    ASSERT_EQ(prompts.Count(CScriptedPrompts::Kind::Menu), 1);
    EXPECT_EQ(prompts.Last(CScriptedPrompts::Kind::Menu).choices, (QStringList{QStringLiteral("Night"), QStringLiteral("Day")}));
    CRuntimeState* hub = CRuntimeState::Instance();
    EXPECT_TRUE(button.isChecked());
    EXPECT_TRUE(hub->IsTourRunning());
    EXPECT_EQ(hub->GetTourName(), QStringLiteral("Day"));

    main->slot_TourTaskChanged(&button);
    EXPECT_EQ(prompts.Count(CScriptedPrompts::Kind::Menu), 1) << "a checked button stops, it asks nothing";
    EXPECT_FALSE(button.isChecked());
    EXPECT_FALSE(hub->IsTourRunning());
    EXPECT_TRUE(hub->GetTourName().isEmpty());
}
