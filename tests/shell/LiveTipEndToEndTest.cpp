// End to end against devsim: a manual recording that the engine stops because the recording disk
// is full ends with the tip that tells the operator so, in the main window.

#include "core/hub/CRuntimeState.h"
#include "core/lang/CInitLanguage.h"
#include "engine/modules/CRealPlayMdl.h"
#include "engine/router/CLogicMdl.h"
#include "engine/sdk/CSdkManager.h"
#include "liveview/display/CDisplayWidget.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/page/CLiveMonitorPage.h"
#include "panelux/CPanelux.h"
#include "shell/CMainWidget.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "tests/support/TestStore.h"
#include "tests/support/TestWait.h"
#include "tools/devsim/core/CDeviceSimulator.h"

#include <QCoreApplication>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr int kWaitMs = testwait::kLongWaitMs;

TEST(LiveTipEndToEnd, ARecordingStoppedByAFullDiskTellsTheOperator)
{
    TestStore dir;
    devsim::CDeviceSimulator simulator;
    devsim::DeviceSpec spec;
    spec.name = "dvr-tip";
    spec.host = "127.0.4.9";
    spec.channels = 2;
    spec.accounts.push_back({"admin", "tip-test"});
    std::string error;
    ASSERT_TRUE(simulator.AddDevice(spec, error)) << error;
    ASSERT_TRUE(dir.Open(QStringLiteral("admin"), TestStore::KeyFrom::Installation));
    CSdkManager::SetWarningPresenter([](const QString&, const QString&) {});
    CScriptedPrompts prompts;

    CDataManager* store = dir.Store();
    store->LoadAll();
    const int deviceId = AddTestDevice(
        TestDevice("dvr-tip", "127.0.4.9").Port(simulator.Port("dvr-tip")).Channels(2).Password("tip-test"));
    ASSERT_GT(deviceId, 0);
    ASSERT_EQ(store->SaveDeviceFile(), 0);

    CSdkManager::Adopt(std::make_unique<CSdkManager>(qEnvironmentVariable("ORVANE_RUN_DIR") + QStringLiteral("/bin")));
    auto main = std::make_unique<CMainWidget>(nullptr);
    main->resize(1200, 800);
    main->show();
    prompts.ClearPrompts();
    CRuntimeState* hub = CRuntimeState::Instance();
    CRealPlayHandle::Instance()->StartRealPlay(deviceId, 0, 1, 0, WND_OPEN_OPERATOR, true);
    ASSERT_TRUE(testwait::SpinUntil([&] { return hub->GetLiveWnd(0)->Get().state == WND_STATE_LIVE; }, kWaitMs));

    // The operator records the active window from the grid's tool bar.
    CDisplayWidget* display = qobject_cast<CLiveMonitorPage*>(main->Page(MAIN_TAB_MONITOR))->Display();
    display->slot_setActiveWnd(0);
    auto* bar = display->Grid()->findChild<QWidget*>(QStringLiteral("monitorToolBar"));
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar->findChild<QToolButton*>(QStringLiteral("recordButton")), Qt::LeftButton);
    const QByteArray key = MakeChannelKey(deviceId, 0);
    ASSERT_TRUE(testwait::SpinUntil([&] { return store->GetManualRecordFlag(key) != 0; }, kWaitMs))
        << "the recording did not start";

    // The recording disk fills up: the engine's watch stops the recording.
    auto* live = dynamic_cast<CRealPlayMdl*>(hub->GetLogic()->Module(MODULE_REALPLAY));
    ASSERT_NE(live, nullptr);
    live->SetDiskSpaceProbe([](const QString&, unsigned* freeMb) {
        *freeMb = 0;
        return true;
    });
    ASSERT_TRUE(testwait::SpinUntil([&] { return store->GetManualRecordFlag(key) == 0; }, kWaitMs))
        << "the recording was not stopped";
    const QString tip = CInitLanguage::Instance()->Translate(
        QStringLiteral("Tip.The disk is full,so all the handle record is stoped,please remove the files in the disk!"));
    EXPECT_TRUE(testwait::SpinUntil([&] {
        for (const auto& p : prompts.Prompts())
            if (p.kind == CScriptedPrompts::Kind::Tip && p.text.endsWith(tip))
                return true;
        return false;
    }, kWaitMs)) << "the operator was not told";

    main.reset();
    CSdkManager::SetWarningPresenter(nullptr);
    dir.Close();
}

}  // namespace
