// End to end against devsim: the operator quits with nine windows open and a tour running; the
// next start shows the same nine windows with video and runs the tour again.

#include "core/hub/CRuntimeState.h"
#include "engine/render/CWndInfo.h"
#include "engine/render/NewPlayer.h"
#include "engine/sdk/CSdkManager.h"
#include "liveview/display/CDisplayWidget.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/option/CRTMonitorOption.h"
#include "liveview/page/CLiveMonitorPage.h"
#include "liveview/tour/CProjectCommandHandler.h"
#include "panelux/CPanelux.h"
#include "shell/CMainWidget.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "tests/support/SimulatedDvr.h"
#include "tests/support/TestStore.h"
#include "tests/support/TestWait.h"
#include "tools/devsim/core/CDeviceSimulator.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr int kWaitMs = testwait::kLongWaitMs;
constexpr int kWindows = 9;

QString RunBin()
{
    return qEnvironmentVariable("ORVANE_RUN_DIR") + QStringLiteral("/bin");
}

class LayoutEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(AddSimulatedDvr(simulator, "dvr-layout", "127.0.4.1", kWindows, {"admin", "layout-test"}));
        ASSERT_TRUE(dir.Open(QStringLiteral("admin"), TestStore::KeyFrom::Installation));
        CSdkManager::SetWarningPresenter([](const QString&, const QString&) {});
    }
    void TearDown() override
    {
        main.reset();
        CSdkManager::SetWarningPresenter(nullptr);
        dir.Close();
    }
    // What the login does: the operator's files into the store.
    void LogIn()
    {
        ASSERT_TRUE(dir.UseOperator(QStringLiteral("admin")));
        CDataManager* store = dir.Store();
        store->LoadAll();
        store->m_sysConfig.RecoverPreview = true;
    }
    void StartMainWindow()
    {
        CSdkManager::Adopt(std::make_unique<CSdkManager>(RunBin()));
        main = std::make_unique<CMainWidget>(nullptr);
        main->resize(1200, 800);
        main->show();
    }
    CDisplayWidget* Display() const
    {
        return qobject_cast<CLiveMonitorPage*>(main->Page(MAIN_TAB_MONITOR))->Display();
    }
    int WindowsWithVideo() const
    {
        const QList<CWndInfo*> drawn = NewPlayer::Instance()->findChildren<CWndInfo*>(Qt::FindDirectChildrenOnly);
        int n = 0;
        for (int i = 0; i < kWindows; ++i) {
            const QWidget* target = static_cast<QWidget*>(Display()->Grid()->GetHWND(i));
            for (const CWndInfo* w : drawn) {
                if (w->Key() && w->Key()->window == target && w->FramesDrawn() > 0) {
                    ++n;
                    break;
                }
            }
        }
        return n;
    }

    TestStore dir;
    devsim::CDeviceSimulator simulator;
    CScriptedPrompts prompts;
    std::unique_ptr<CMainWidget> main;
};

TEST_F(LayoutEndToEnd, NineWindowsAndTheTourComeBackAfterARestart)
{
    int deviceId = 0;
    {
        LogIn();
        CDataManager* store = CDataManager::Instance();
        deviceId = AddTestDevice(TestDevice("dvr-layout", "127.0.4.1")
                                     .Port(simulator.Port("dvr-layout"))
                                     .Channels(kWindows)
                                     .Password("layout-test"));
        ASSERT_GT(deviceId, 0);
        ASSERT_EQ(store->SaveDeviceFile(), 0);
        // A tour of one window; it leaves alone a window the operator holds.
        XMLMonitorScheme* scheme = store->GetMonitorScheme();
        XMLTask* tour = scheme->NewTask("night round", 0);
        ASSERT_NE(tour, nullptr);
        ASSERT_EQ(tour->ResizeWindows(1), 0);
        tour->GetWindow(0)->AddChannel(deviceId, 3, 1, 5, 0);
        ASSERT_EQ(scheme->SaveFile(), 0);
    }
    StartMainWindow();
    CRuntimeState* hub = CRuntimeState::Instance();
    qobject_cast<CLiveMonitorPage*>(main->Page(MAIN_TAB_MONITOR))->Option()->ChangeWndNum(kWindows);
    for (int w = 0; w < kWindows; ++w)
        CRealPlayHandle::Instance()->StartRealPlay(deviceId, w, 2, w, WND_OPEN_OPERATOR, true);
    ASSERT_TRUE(testwait::SpinUntil([&] { return WindowsWithVideo() == kWindows; }, kWaitMs)) << WindowsWithVideo();
    XMLMonitorScheme* scheme = CDataManager::Instance()->GetMonitorScheme();
    CProcessMonitorProject& runner = CProjectCommandHandler::Instance()->Runner();
    runner.SetTask(scheme->FindTaskByName("night round"), false);
    runner.Start();
    hub->SetTourRunning(true);
    hub->SetTourName(QStringLiteral("night round"));
    EXPECT_EQ(hub->GetLiveWndCount(), kWindows);

    // Quit: the layout is saved, everything is shut down.
    main->SavePreview();
    main.reset();
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("User/admin/preview.xml"))));

    // Start again.
    LogIn();
    StartMainWindow();
    main->RestorePreview();
    hub = CRuntimeState::Instance();
    EXPECT_EQ(hub->GetLiveWndCount(), kWindows);
    EXPECT_TRUE(testwait::SpinUntil([&] { return WindowsWithVideo() == kWindows; }, kWaitMs)) << WindowsWithVideo();
    for (int w = 0; w < kWindows; ++w) {
        const PLAY_WND_STATE s = hub->GetLiveWnd(w)->Get();
        EXPECT_EQ(s.deviceId, deviceId) << w;
        EXPECT_EQ(s.channel, w) << w;
        EXPECT_EQ(s.source, WND_OPEN_OPERATOR) << w;
    }
    EXPECT_TRUE(hub->IsTourRunning());
    EXPECT_EQ(hub->GetTourName(), QStringLiteral("night round"));
    CProcessMonitorProject& again = CProjectCommandHandler::Instance()->Runner();
    EXPECT_TRUE(again.HasTask());
    EXPECT_TRUE(again.isRunning());
}

}  // namespace
