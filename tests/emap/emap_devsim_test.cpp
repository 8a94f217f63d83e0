// End to end against devsim: a motion alarm of a camera whose channel has a linkage with the map
// flag makes its hot point blink on the program's map window; a double click on the hot point
// opens the camera's live video in the active window.
#if defined(ORVANE_EMAP_E2E)

#include "alarms/video/CAlarmVideoDlg.h"
#include "core/formats/alarmlink/CAlarmLinkConfig.h"
#include "core/formats/alarmlink/CAlarmLinkPolicy.h"
#include "core/formats/alarmlink/CAlarmLinkSource.h"
#include "core/hub/AlarmRecords.h"
#include "core/hub/CRuntimeState.h"
#include "emap/edit/CEMapEditPage.h"
#include "emap/edit/CListWidgetWithDrag.h"
#include "emap/file/CHotPointKey.h"
#include "emap/scene/CMapLabelItem.h"
#include "emap/scene/CMapScene.h"
#include "emap/view/CMapView.h"
#include "emap/window/CEMapDlg.h"
#include "engine/render/CWndInfo.h"
#include "engine/render/NewPlayer.h"
#include "engine/sdk/CSdkManager.h"
#include "liveview/display/CDisplayWidget.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/page/CLiveMonitorPage.h"
#include "panelux/CPanelux.h"
#include "settings/business/CBusManagePage.h"
#include "shell/widgets/CMyToolBox.h"
#include "shell/CMainWidget.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "tests/support/DeviceLogin.h"
#include "tests/support/SimulatedDvr.h"
#include "tests/support/TestStore.h"
#include "tests/support/TestWait.h"
#include "tools/devsim/core/CDeviceSimulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr int kWaitMs = testwait::kLongWaitMs;
constexpr const char* kCamera = "dvr-emap";

// Runs the whole program window against a simulated camera. A test calls PrepareOperator first,
// then adopts an SDK manager and builds main, because the window has to find the camera, the
// linkage and the map already in place.
class EmapEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.Open(QStringLiteral("admin"), TestStore::KeyFrom::Installation));
        QDir(dir.path()).mkpath(QStringLiteral("User/admin/maps"));
        ASSERT_TRUE(AddSimulatedDvr(simulator, kCamera, "127.0.4.31", 4, {"admin", "emap-test"}));
        // A presenter that does nothing swallows the SDK's warnings, so no dialog can hold up the
        // run.
        CSdkManager::SetWarningPresenter([](const QString&, const QString&) {});
    }
    void TearDown() override
    {
        // The main window goes first, while the store its pages work on is still open.
        main.reset();
        CSdkManager::SetWarningPresenter(nullptr);
        dir.Close();
    }
    // The operator's files: the camera, its motion linkage with the map flag, and a map with
    // the camera's channel 2 on it.
    int PrepareOperator()
    {
        CDataManager* store = dir.Store();
        store->LoadAll();
        // The store gives out the id, and both the linkage and the map file below need it. The
        // function returns a value, which rules out gtest's ASSERT macros, so it notes failures
        // with EXPECT and the caller asserts that the id is above 0.
        const int id =
            AddTestDevice(TestDevice(kCamera, "127.0.4.31").Port(simulator.Port(kCamera)).Alarms(4).Password("emap-test"));
        EXPECT_GT(id, 0);
        // The linkage is edited under the store's lock. Channels count from 0: channel 1 here is
        // the camera's second, the same number the map's IDEV and RaiseAlarm use.
        store->Lock();
        CAlarmLinkSource* source = store->GetAlarmLinkConfig()->AddSource(static_cast<uint32_t>(id), 1, 0);
        CAlarmLinkPolicy* motion = source->AddPolicy(ALARM_KIND_MOTION);
        motion->Emap = 1;
        ALARM_LINK_TARGET target{};
        target.DevID = static_cast<uint32_t>(id);
        target.Channel = 1;
        target.stayTime = 10;
        target.DecoderChanner = -1;
        motion->AddTarget(target);
        store->Unlock();
        // Leaves the map window as the one pop-up; the test about window order turns the other on
        // after this call.
        store->m_sysConfig.PopDialog = false;
        store->m_sysConfig.PopEmap = true;

        const QString maps = dir.filePath(QStringLiteral("User/admin/maps"));
        QImage picture(800, 600, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        EXPECT_TRUE(picture.save(maps + "/site.png", "PNG"));
        QFile file(maps + "/map.info");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The id replaces %1, so the hot point belongs to the camera just stored. Its position,
        // 300 and 200, is the point the view is expected to centre on when the alarm comes.
        file.write(QStringLiteral("<EMAPDATA><GlobalID id=\"10001\"/><IMGINFO><IMG id=\"10001\" name=\"Site\" "
                                  "image=\"site.png\" desc=\"\"/></IMGINFO><MAPINFO><SCENE id=\"10001\">"
                                  "<IDEV id=\"%1\" channel=\"1\" channelType=\"1\" posx=\"300\" posy=\"200\"/>"
                                  "</SCENE></MAPINFO></EMAPDATA>")
                       .arg(id)
                       .toUtf8());
        file.close();
        return id;
    }
    // Looks for the player entry whose window handle is that of the grid window, and asks for at
    // least one drawn frame, so a stream that is open but still blank does not count. main must
    // exist.
    bool WindowShowsVideo(int window) const
    {
        CDisplayWidget* display = qobject_cast<CLiveMonitorPage*>(main->Page(MAIN_TAB_MONITOR))->Display();
        const QWidget* target = static_cast<QWidget*>(display->Grid()->GetHWND(window));
        for (const CWndInfo* w : NewPlayer::Instance()->findChildren<CWndInfo*>(Qt::FindDirectChildrenOnly)) {
            if (w->Key() && w->Key()->window == target && w->FramesDrawn() > 0)
                return true;
        }
        return false;
    }

    TestStore dir;
    devsim::CDeviceSimulator simulator;
    CScriptedPrompts prompts;
    std::unique_ptr<CMainWidget> main;
};

TEST_F(EmapEndToEnd, AlarmBlinksTheCameraOnTheMapWindowAndADoubleClickOpensItsVideo)
{
    const int id = PrepareOperator();
    ASSERT_GT(id, 0);
    CSdkManager::Adopt(std::make_unique<CSdkManager>(qEnvironmentVariable("ORVANE_RUN_DIR") + QStringLiteral("/bin")));
    // Built after the operator's files are written, so the map's scene can be looked up as soon as
    // the window exists.
    main = std::make_unique<CMainWidget>(nullptr);
    main->resize(1200, 800);
    main->show();
    auto* window = main->findChild<CEMapDlg*>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(CEMapDlg::Shared(), window);
    EXPECT_FALSE(window->isVisible());
    CMapView* view = window->View();
    ASSERT_NE(view->Scene(10001), nullptr);
    // The key takes device, type and channel in that order: type 1 is video, and the last 1 is the
    // camera's second channel.
    CMapLabelItem* camera = view->Scene(10001)->Item(CHotPointKey::Channel(static_cast<uint32_t>(id), 1, 1));
    ASSERT_NE(camera, nullptr);

    // The device must be logged in for its alarms to come.
    ASSERT_TRUE(testlogin::LogIn(id));
    ASSERT_TRUE(simulator.RaiseAlarm(kCamera, devsim::kSimAlarmMotion, 1, true));
    // The alarm travels through the device connection, so the test spins until the item blinks or
    // the time runs out.
    ASSERT_TRUE(testwait::SpinUntil([&] { return camera->IsBlinking(); }, kWaitMs));
    EXPECT_TRUE(window->isVisible()) << "the pop-up setting shows the map window";
    ASSERT_NE(view->CurrentScene(), nullptr);
    EXPECT_EQ(view->CurrentScene()->Id(), 10001);
    EXPECT_EQ(view->CenterPoint(), QPoint(300, 200));
    EXPECT_EQ(view->CurrentScene()->AlarmCount(), 1);

    // The alarm's own video window opens the channel too; a double click still puts it on the
    // live grid.
    ASSERT_TRUE(testwait::SpinUntil([&] {
        // Waits until the alarm's own opening is done, so the channel is already open when the
        // double click comes.
        CHANNEL_STATUS status{};
        return CDataManager::Instance()->GetChannelStatus(MakeChannelKey(id, 1), &status) && status.open == 1;
    }, kWaitMs)) << "the alarm video window did not open the channel";
    // Taken before the click, so the checks stay with the window that was active then.
    const int active = CRuntimeState::Instance()->GetActiveLiveWnd();
    QGraphicsSceneMouseEvent click(QEvent::GraphicsSceneMouseDoubleClick);
    click.setButton(Qt::LeftButton);
    click.setButtons(Qt::LeftButton);
    view->CurrentScene()->sendEvent(camera, &click);
    ASSERT_TRUE(testwait::SpinUntil([&] { return WindowShowsVideo(active); }, kWaitMs));
    const PLAY_WND_STATE s = CRuntimeState::Instance()->GetLiveWnd(active)->Get();
    EXPECT_EQ(s.deviceId, id);
    EXPECT_EQ(s.channel, 1);
    // Tells an opening by the operator from one made by the alarm.
    EXPECT_EQ(s.source, WND_OPEN_OPERATOR);
    // The last argument, false, ends the alarm before the map is emptied.
    ASSERT_TRUE(simulator.RaiseAlarm(kCamera, devsim::kSimAlarmMotion, 1, false));

    // The map editor is the business page's map section. The operator clears the map and leaves
    // the section: asked, saves, and the map window shows the saved map.
    main->slot_ChangePage(MAIN_TAB_BUSINESS);
    auto* business = main->findChild<CBusManagePage*>();
    ASSERT_NE(business, nullptr);
    int emapSection = -1;
    int otherSection = -1;
    // The order of the sections is not assumed: the loop finds the map section and the first other
    // one. A negative SectionAt is passed over, and an index still at -1 fails the asserts below.
    for (int i = 0; i < 5; ++i) {
        if (business->SectionAt(i) == BUS_SECTION_EMAP)
            emapSection = i;
        else if (business->SectionAt(i) >= 0 && otherSection < 0)
            otherSection = i;
    }
    ASSERT_GE(emapSection, 0);
    ASSERT_GE(otherSection, 0);
    business->ToolBox()->setCurrentItem(emapSection);
    auto* editor = qobject_cast<CEMapEditPage*>(business->EMapEditor());
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->PictureStrip()->count(), 1);
    // A map has to be shown first, or Clear would have nothing to empty.
    editor->on_mapSourceList_itemActivated(editor->PictureStrip()->item(0));
    editor->findChild<QToolButton*>("clearBtn")->click();
    ASSERT_TRUE(editor->IsModified());
    // The answer is queued beforehand because the question comes up inside setCurrentItem.
    prompts.AnswerMessage(QMessageBox::Ok);
    business->ToolBox()->setCurrentItem(otherSection);
    EXPECT_FALSE(editor->IsModified());
    // The scene is looked up anew after the save; pointers taken before it, such as camera, are
    // not used from here on.
    ASSERT_NE(view->Scene(10001), nullptr);
    EXPECT_TRUE(view->Scene(10001)->Items().isEmpty());
    EXPECT_EQ(window->StructureTree()->topLevelItem(0)->childCount(), 0);
}

// Which of some windows last came to the top: by being shown or raised.
class TopRecorder : public QObject {
public:
    // Watching starts here, so whatever was shown or raised earlier does not count, and Last is
    // null until the first such event.
    explicit TopRecorder(std::initializer_list<QWidget*> windows)
    {
        for (QWidget* w : windows)
            w->installEventFilter(this);
    }
    QObject* Last() const { return m_last; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Raising a window that is already visible sends no Show, so a change in stacking order
        // counts too. The latest event wins: map shown, then video raised, gives video.
        if (event->type() == QEvent::Show || event->type() == QEvent::ZOrderChange)
            m_last = watched;
        // False passes the event on, so the window still handles it.
        return false;
    }

private:
    QObject* m_last = nullptr;
};

TEST_F(EmapEndToEnd, TheMapWindowAnAlarmPopsUpNeverHidesTheAlarmVideoWindow)
{
    const int id = PrepareOperator();
    ASSERT_GT(id, 0);
    // PrepareOperator turned this off. With both pop-ups on, the two windows compete for the top.
    CDataManager::Instance()->m_sysConfig.PopDialog = true;
    CSdkManager::Adopt(std::make_unique<CSdkManager>(qEnvironmentVariable("ORVANE_RUN_DIR") + QStringLiteral("/bin")));
    main = std::make_unique<CMainWidget>(nullptr);
    main->resize(1200, 800);
    main->show();
    auto* map = main->findChild<CEMapDlg*>();
    auto* video = main->findChild<CAlarmVideoDlg*>();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(video, nullptr);
    // Created after main->show(), so the events of the program's start are not recorded.
    TopRecorder top{map, video};

    ASSERT_TRUE(testlogin::LogIn(id));
    ASSERT_TRUE(simulator.RaiseAlarm(kCamera, devsim::kSimAlarmMotion, 1, true));
    ASSERT_TRUE(testwait::SpinUntil([&] { return map->isVisible() && video->isVisible(); }, kWaitMs));
    // Whatever else the alarm still had queued has run.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(top.Last(), video) << "the map window came over the alarm video window";
    ASSERT_TRUE(simulator.RaiseAlarm(kCamera, devsim::kSimAlarmMotion, 1, false));
}

} // namespace

#endif
