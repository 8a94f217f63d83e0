// End to end against devsim: the length of the files of a recording the operator starts by hand
// is the one System Management shows, for a new operator and after a typed change, and the one
// stored. The process clock is a manual one, so minutes of recording pass in moments.

#include "core/hub/CRuntimeState.h"
#include "core/util/CClock.h"
#include "engine/modules/CRealPlayMdl.h"
#include "engine/router/CLogicMdl.h"
#include "engine/sdk/CSdkManager.h"
#include "settings/system/CSystemManagePage.h"
#include "shell/CMainWidget.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "tests/shell/ToolBarRecording.h"
#include "tests/support/SimulatedDvr.h"
#include "tests/support/TestStore.h"
#include "tests/support/TestWait.h"
#include "tools/devsim/core/CDeviceSimulator.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kWaitMs = testwait::kLongWaitMs;

// The start times of the recordings in the folder, oldest first, as their names tell them.
QList<QDateTime> RecordingStarts(const QString& folder)
{
    static const QRegularExpression stamp(QStringLiteral("_(\\d{8}_\\d{6})\\.h264$"));
    QList<QDateTime> starts;
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch m = stamp.match(name);
        if (m.hasMatch())
            starts << QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd_hhmmss"));
    }
    std::sort(starts.begin(), starts.end());
    return starts;
}

TEST(ManualRecordLength, TheFileLengthShownIsStoredAndIsTheRecordersToo)
{
    TestStore dir;
    devsim::CDeviceSimulator simulator;
    ASSERT_TRUE(AddSimulatedDvr(simulator, "dvr-length", "127.0.4.11", 2, {"admin", "length-test"}));
    ASSERT_TRUE(dir.Open(QStringLiteral("admin"), TestStore::KeyFrom::Installation));
    CSdkManager::SetWarningPresenter([](const QString&, const QString&) {});
    CScriptedPrompts prompts;
    // The page's OK writes or removes the desktop autostart entry: in the test's folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    const auto restore = qScopeGuard([] {
        qunsetenv("XDG_CONFIG_HOME");
        CSdkManager::SetWarningPresenter(nullptr);
    });

    // A new operator's settings: no file length stored yet.
    CDataManager* store = dir.Store();
    int deviceId = 0;
    ASSERT_TRUE(StoreSimulatedDvr(simulator, "dvr-length", "127.0.4.11", 2, "length-test", &deviceId));
    const QString folder = store->GetSysConfig().Storage.HandleRecordPath;

    CManualClock clock;
    CClockOverride clockOverride(clock);
    CSdkManager::Adopt(std::make_unique<CSdkManager>(qEnvironmentVariable("ORVANE_RUN_DIR") + QStringLiteral("/bin")));
    auto main = std::make_unique<CMainWidget>(nullptr);
    // A window closed while it records waits for the recording to stop on the process clock: from
    // here on, on every way out, that clock runs by itself.
    const auto unblock = qScopeGuard([&] { clock.SetAutoAdvance(true); });
    main->resize(1200, 800);
    main->show();
    prompts.ClearPrompts();
    CRuntimeState* hub = CRuntimeState::Instance();
    auto* live = dynamic_cast<CRealPlayMdl*>(hub->GetLogic()->Module(MODULE_REALPLAY));
    ASSERT_NE(live, nullptr);

    // System Management shows the length.
    QTest::mouseClick(main->TabButton(MAIN_TAB_SYSTEM), Qt::LeftButton);
    auto* system = qobject_cast<CSystemManagePage*>(main->Page(MAIN_TAB_SYSTEM));
    ASSERT_NE(system, nullptr);
    QSpinBox* length = system->HandlePackSpin();
    ASSERT_TRUE(length->isVisible());
    ASSERT_EQ(length->value(), 5);

    // The operator records window 0 from the grid's tool bar.
    QTest::mouseClick(main->TabButton(MAIN_TAB_MONITOR), Qt::LeftButton);
    QToolButton* record = nullptr;
    ASSERT_TRUE(RecordWindow0FromToolBar(*main, deviceId, &record));
    const QByteArray key = MakeChannelKey(deviceId, 0);
    ASSERT_EQ(RecordingStarts(folder).size(), 1);

    // Each file of the recording is cut at the first pass of the recorder's watch (every 5 s)
    // after the length shown: none before, a new file then.
    const auto expectCutAfter = [&](int minutes) {
        const QDateTime start = RecordingStarts(folder).constLast();
        const int passes = live->WatchPasses();
        clock.Advance((minutes * 60 - 5) * 1000);
        ASSERT_TRUE(testwait::SpinUntil([&] { return live->WatchPasses() > passes; }, kWaitMs));
        const qsizetype files = RecordingStarts(folder).size();
        ASSERT_TRUE(testwait::StepUntil([&] { clock.Advance(1000); },
                                        [&] { return RecordingStarts(folder).size() > files; }, 30))
            << "no new file within " << minutes << " minutes and 25 s";
        const qint64 seconds = start.secsTo(RecordingStarts(folder).constLast());
        EXPECT_GE(seconds, minutes * 60) << "a file cut before " << minutes << " minutes";
        EXPECT_LE(seconds, minutes * 60 + 10) << "a file cut late, not at " << minutes << " minutes";
    };
    ASSERT_NO_FATAL_FAILURE(expectCutAfter(5));

    // A typed length is stored and the recording goes on by it at once.
    QTest::mouseClick(main->TabButton(MAIN_TAB_SYSTEM), Qt::LeftButton);
    length->setFocus();
    length->selectAll();
    QTest::keyClicks(length, QStringLiteral("7"));
    QTest::mouseClick(system->OkButton(), Qt::LeftButton);
    EXPECT_EQ(QSettings(dir.filePath(QStringLiteral("User/admin/Config.ini")), QSettings::IniFormat)
                  .value("Storage/HandlePackInterval")
                  .toInt(),
              7);
    QTest::mouseClick(main->TabButton(MAIN_TAB_MONITOR), Qt::LeftButton);
    QTest::mouseClick(main->TabButton(MAIN_TAB_SYSTEM), Qt::LeftButton);
    EXPECT_EQ(length->value(), 7);
    QTest::mouseClick(main->TabButton(MAIN_TAB_MONITOR), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(expectCutAfter(7));

    // The operator stops the recording.
    QTest::mouseClick(record, Qt::LeftButton);
    EXPECT_TRUE(testwait::SpinUntil([&] { return store->GetManualRecordFlag(key) == 0; }, kWaitMs))
        << "the recording did not stop";
    main.reset();
}

}  // namespace
