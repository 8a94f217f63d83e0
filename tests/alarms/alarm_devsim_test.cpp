// An alarm end to end through the operator program: devsim raises a motion alarm on a channel
// whose linkage pops up video and calls a preset; the main window's alarm handling opens the
// channel in the alarm video window, the preset reaches devsim, the notice list and the ticker
// show the alarm, the log database holds it, and the alarm ends after its hold.
#if defined(ORVANE_ENGINE_E2E)

#include "alarms/notice/CAlarmNoticeBar.h"
#include "alarms/notice/CAlarmNoticeWidget.h"
#include "alarms/video/CAlarmVideoDlg.h"
#include "core/db/CLogDatabase.h"
#include "core/formats/alarmlink/CAlarmLinkPolicy.h"
#include "core/formats/alarmlink/CAlarmLinkSource.h"
#include "core/hub/CRuntimeState.h"
#include "core/util/CClock.h"
#include "engine/sdk/CSdkManager.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "shell/CMainWidget.h"
#include "shell/widgets/CRollingSubtitles.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "tests/support/DeviceLogin.h"
#include "tests/support/SimulatedDvr.h"
#include "tests/support/TestStore.h"
#include "tests/support/TestWait.h"
#include "tools/devsim/core/CDeviceSimulator.h"
#include "tools/devsim/core/CSimDevice.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr int kWaitMs = testwait::kLongWaitMs;
constexpr int kAlarmChannel = 2;
constexpr int kPreset = 3;
constexpr int kStay = 10;

class AlarmDevsimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(AddSimulatedDvr(m_simulator, "dvr-alarm", "127.0.6.1", 4, {"admin", "alarm-test"}));
        ASSERT_TRUE(m_dir.Open(QStringLiteral("admin"), TestStore::KeyFrom::Installation));
        CSdkManager::SetWarningPresenter([](const QString&, const QString&) {});

        CDataManager* store = m_dir.Store();
        store->LoadAll();
        m_device = AddTestDevice(
            TestDevice("dvr-alarm", "127.0.6.1").Port(m_simulator.Port("dvr-alarm")).Alarms(4).Password("alarm-test"));
        ASSERT_GT(m_device, 0);
        // Motion on channel 3 pops up that channel in the first alarm cell and calls preset 3.
        store->Lock();
        CAlarmLinkSource* source = store->GetAlarmLinkConfig()->AddSource(static_cast<uint32_t>(m_device), kAlarmChannel, 0);
        CAlarmLinkPolicy* policy = source->AddPolicy(ALARM_KIND_MOTION);
        ALARM_LINK_TARGET target{};
        target.DevID = static_cast<uint32_t>(m_device);
        target.Channel = kAlarmChannel;
        target.Prepoint = kPreset;
        target.window = 0;
        target.stayTime = kStay;
        target.DecoderChanner = -1;
        policy->AddTarget(target);
        store->Unlock();
        store->m_sysConfig.PopDialog = true;

        CSdkManager::Adopt(std::make_unique<CSdkManager>(qEnvironmentVariable("ORVANE_RUN_DIR") + QStringLiteral("/bin")));
        m_main = std::make_unique<CMainWidget>(nullptr);
        m_main->resize(1200, 800);
        m_main->show();
    }
    void TearDown() override
    {
        m_main.reset();
        CSdkManager::SetWarningPresenter(nullptr);
        m_dir.Close();
    }
    // Moves the program's clock a second at a time, letting the threads and the GUI catch up.
    bool AdvanceUntil(const std::function<bool()>& done, int maxSeconds = 60)
    {
        return testwait::StepUntil([this] { m_clock.Advance(1000); }, done, maxSeconds);
    }
    bool PresetReachedDevice() const
    {
        for (const devsim::SimPtzCommand& c : m_simulator.Device("dvr-alarm")->PtzLog())
            if (c.channel == kAlarmChannel && (c.value1 == kPreset || c.value2 == kPreset || c.value3 == kPreset))
                return true;
        return false;
    }
    std::vector<ALARM_INFO> LoggedMotions()
    {
        std::vector<ALARM_INFO> out(16);
        ALARM_LOG_QUERY q;
        q.deviceId = m_device;
        q.channel = kAlarmChannel;
        q.kind = ALARM_KIND_MOTION;
        q.begin = 0;
        q.end = 4'000'000'000LL;
        q.limit = 16;
        q.out = out.data();
        const int n = CDataManager::Instance()->GetLogDatabase()->QueryAlarms(q);
        out.resize(static_cast<size_t>(std::max(n, 0)));
        return out;
    }

    TestStore m_dir;
    CManualClock m_clock;
    CClockOverride m_clockOverride{m_clock};
    devsim::CDeviceSimulator m_simulator;
    CScriptedPrompts m_prompts;
    int m_device = 0;
    std::unique_ptr<CMainWidget> m_main;
};

TEST_F(AlarmDevsimTest, AMotionAlarmWithALinkagePopsUpItsChannelCallsThePresetAndIsListedAndLogged)
{
    auto* video = m_main->findChild<CAlarmVideoDlg*>();
    auto* notices = m_main->findChild<CAlarmNoticeWidget*>();
    auto* ticker = m_main->findChild<CAlarmNoticeBar*>();
    ASSERT_TRUE(video && notices && ticker);
    EXPECT_EQ(ticker->parentWidget(), m_main->StatusBar());
    EXPECT_FALSE(video->isVisible());
    EXPECT_FALSE(notices->isVisible());
    ASSERT_TRUE(testlogin::LogIn(m_device));
    QSignalSpy linkEvents(CRealPlayHandle::Instance(), &CRealPlayHandle::sig_AlarmLinkEvent);

    ASSERT_TRUE(m_simulator.RaiseAlarm("dvr-alarm", devsim::kSimAlarmMotion, kAlarmChannel, true));
    CPlayWndInfo* cell = CRuntimeState::Instance()->GetAlarmWnd(0);
    ASSERT_TRUE(testwait::SpinUntil([&] { return cell->Get().alarmOpenTime != 0; }, kWaitMs))
        << "the alarm cell never opened";
    const PLAY_WND_STATE shown = cell->Get();
    EXPECT_EQ(shown.deviceId, m_device);
    EXPECT_EQ(shown.channel, kAlarmChannel);
    EXPECT_EQ(shown.source, WND_OPEN_ALARM);
    EXPECT_TRUE(video->isVisible()) << "the pop-up setting is on";
    EXPECT_TRUE(testwait::SpinUntil([&] { return PresetReachedDevice(); }, kWaitMs)) << "preset 3 never reached devsim";

    // The notice list (on its motion page) and the ticker show it; the log holds it.
    ASSERT_TRUE(testwait::SpinUntil([&] { return notices->AlarmListIds().size() == 1; }, kWaitMs));
    QTableWidget* table = notices->Table();
    ASSERT_GE(table->rowCount(), 1);
    EXPECT_TRUE(table->item(0, 1)->text().contains(QStringLiteral("dvr-alarm"))) << table->item(0, 1)->text().toStdString();
    EXPECT_TRUE(testwait::SpinUntil([&] { return ticker->Ring().Size() >= 1; }, kWaitMs));
    notices->FlushLog();
    ASSERT_EQ(LoggedMotions().size(), 1u);
    // A click on the ticker opens the notice list.
    QTest::mouseClick(ticker->Ticker(), Qt::LeftButton);
    EXPECT_TRUE(testwait::SpinUntil([&] { return notices->isVisible(); }, kWaitMs));

    // The device ends the alarm; the program ends it after the ten-second hold.
    ASSERT_TRUE(m_simulator.RaiseAlarm("dvr-alarm", devsim::kSimAlarmMotion, kAlarmChannel, false));
    const auto ended = [&] {
        for (const QList<QVariant>& e : linkEvents)
            if (e.at(4).toInt() == 0)
                return true;
        return false;
    };
    const int64_t offAt = m_clock.SteadyMs();
    ASSERT_TRUE(AdvanceUntil(ended, 30)) << "the alarm never ended";
    EXPECT_GE(m_clock.SteadyMs() - offAt, 9000) << "ended before its hold";
    notices->FlushLog();
    EXPECT_EQ(LoggedMotions().size(), 1u) << "the end is no new alarm line";

    // The cell closes once its stay has passed.
    ASSERT_TRUE(AdvanceUntil([&] {
        video->slot_timerOut();
        return cell->GetState() == WND_STATE_IDLE;
    }, kStay + 5));
}

}  // namespace

#endif
