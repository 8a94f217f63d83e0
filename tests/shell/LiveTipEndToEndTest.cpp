// End to end against devsim: a manual recording that the engine stops because the recording disk
// is full ends with the tip that tells the operator so, in the main window; a time
// synchronisation asked from the device tree tells its outcome in a tip and the operation log.

#include "core/hub/CRuntimeState.h"
#include "core/lang/CInitLanguage.h"
#include "engine/modules/CRealPlayMdl.h"
#include "engine/router/CLogicMdl.h"
#include "engine/sdk/CSdkManager.h"
#include "liveview/page/CLiveMonitorPage.h"
#include "liveview/tree/CDeviceTreeWidget.h"
#include "shell/CMainWidget.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "tests/shell/ToolBarRecording.h"
#include "tests/support/SimulatedDvr.h"
#include "tests/support/TestStore.h"
#include "tests/support/TestWait.h"
#include "platform/korvanet/wire/KorvanetProtocol.h"
#include "tools/devsim/core/CDeviceSimulator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

constexpr int kWaitMs = testwait::kLongWaitMs;

// The administrator's data folder with a devsim DVR of 2 channels as its only device, device
// warnings kept off the screen, and the main window over them once the test has the DVR as it
// wants it.
class DvrEndToEnd : public ::testing::Test {
protected:
    void TearDown() override
    {
        main.reset();
        CSdkManager::SetWarningPresenter(nullptr);
        dir.Close();
    }
    void AddDvr(const char* name, const char* host, const char* password)
    {
        ASSERT_TRUE(AddSimulatedDvr(simulator, name, host, 2, {"admin", password}));
        ASSERT_TRUE(dir.Open(QStringLiteral("admin"), TestStore::KeyFrom::Installation));
        CSdkManager::SetWarningPresenter([](const QString&, const QString&) {});
        store = dir.Store();
        ASSERT_TRUE(StoreSimulatedDvr(simulator, name, host, 2, password, &deviceId));
    }
    void ShowMain()
    {
        CSdkManager::Adopt(std::make_unique<CSdkManager>(qEnvironmentVariable("ORVANE_RUN_DIR") + QStringLiteral("/bin")));
        main = std::make_unique<CMainWidget>(nullptr);
        main->resize(1200, 800);
        main->show();
    }

    TestStore dir;
    devsim::CDeviceSimulator simulator;
    CScriptedPrompts prompts;
    CDataManager* store = nullptr;
    int deviceId = 0;
    std::unique_ptr<CMainWidget> main;
};

class LiveTipEndToEnd : public DvrEndToEnd {};

TEST_F(LiveTipEndToEnd, ARecordingStoppedByAFullDiskTellsTheOperator)
{
    ASSERT_NO_FATAL_FAILURE(AddDvr("dvr-tip", "127.0.4.9", "tip-test"));
    ShowMain();
    prompts.ClearPrompts();
    CRuntimeState* hub = CRuntimeState::Instance();
    ASSERT_TRUE(RecordWindow0FromToolBar(*main, deviceId));
    const QByteArray key = MakeChannelKey(deviceId, 0);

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
}

struct SyncCase {
    const char* name;
    bool refused;             // the device refuses to have its clock set
    const char* outcomeKey;   // what the operator is told
};

class TimeSyncEndToEnd : public DvrEndToEnd, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(TimeSyncEndToEnd, SynchronisingADevicesTimeTellsTheOperatorHowItWent)
{
    const SyncCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(AddDvr("dvr-clock", "127.0.4.10", "clock-test"));
    const std::time_t wrong = QDateTime(QDate(2001, 1, 1), QTime(8, 0)).toSecsSinceEpoch();
    simulator.Device("dvr-clock")->SetClock(wrong);
    simulator.Device("dvr-clock")->SetConfigWriteRefused(korvanet::wire::kCfgDeviceTime, c.refused);
    ShowMain();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    QSignalSpy logLines(main.get(), &CMainWidget::sig_InsertOperateInfo);

    // The operator logs the device in with a double click, then picks the time
    // synchronisation from its menu with a right click.
    CDeviceTreeWidget* tree = qobject_cast<CLiveMonitorPage*>(main->Page(MAIN_TAB_MONITOR))->Tree();
    QTreeWidget* view = tree->View();
    const QPoint at = view->visualItemRect(tree->DeviceItem(deviceId)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(testwait::SpinUntil([&] { return store->GetDeviceState(deviceId) == DEVICE_STATE_LOGGED_IN; }, kWaitMs));
    prompts.ClearPrompts();
    prompts.AnswerMenu(CInitLanguage::Instance()->Translate(QStringLiteral("Dev.Sync time")));
    const QPoint inWindow = view->viewport()->mapTo(main.get(), view->visualItemRect(tree->DeviceItem(deviceId)).center());
    QTest::mouseClick(main->windowHandle(), Qt::RightButton, {}, inWindow);
    ASSERT_EQ(prompts.Count(CScriptedPrompts::Kind::Menu), 1) << "no device menu";

    const QString outcome = CInitLanguage::Instance()->Translate(QString::fromLatin1(c.outcomeKey));
    EXPECT_TRUE(testwait::SpinUntil([&] {
        for (const auto& p : prompts.Prompts())
            if (p.kind == CScriptedPrompts::Kind::Tip && p.text.contains(QStringLiteral("dvr-clock")) && p.text.endsWith(outcome))
                return true;
        return false;
    }, kWaitMs)) << "no tip: " << outcome.toStdString();
    EXPECT_TRUE(testwait::SpinUntil([&] {
        for (const QList<QVariant>& line : logLines)
            if (line.at(1).toString().contains(QStringLiteral("dvr-clock")) && line.at(1).toString().endsWith(outcome))
                return true;
        return false;
    }, kWaitMs)) << "no operation-log line: " << outcome.toStdString();
    const std::time_t deviceNow = simulator.Device("dvr-clock")->Now();
    if (c.refused)
        EXPECT_LT(deviceNow, wrong + 3600) << "the refused clock stays";
    else
        EXPECT_LT(std::abs(static_cast<long long>(deviceNow - QDateTime::currentSecsSinceEpoch())), 120) << "the clock was set";
}

INSTANTIATE_TEST_SUITE_P(Outcomes, TimeSyncEndToEnd,
    ::testing::Values(SyncCase{"Taken", false, "Tip.The device's time was synchronised"},
                      SyncCase{"Refused", true, "Tip.The device's time could not be synchronised"}),
    [](const ::testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.name); });

}  // namespace
