// The live page's "Time record" toggle in the main window against the real backup program: a
// click starts, pauses or resumes it, and the toggle shows the program's own state, also after
// the program ended by itself. With the backup program reading the test's data folder: the
// timed file length of the settings page is the one it uses, and a plan saved while timed
// recording is off is the one it records by once switched on.

#include "core/hub/CRuntimeState.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "engine/sdk/CSdkManager.h"
#include "liveview/tools/CToolsMoreWidget.h"
#include "liveview/tools/CToolsWidget.h"
#include "settings/system/CSystemManagePage.h"
#include "shell/CMainWidget.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "tools/devsim/core/CDeviceSimulator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "support/BackupProgramLog.h"
#include "support/LocalEndpoint.h"
#include "support/SimulatedDvr.h"
#include "support/TestStore.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

namespace {

using testwait::Listening;
using testwait::SpinUntil;

class BackupToggleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.Open(QStringLiteral("admin"), TestStore::KeyFrom::Installation));
        QDir(dir.path()).mkpath(QStringLiteral("bin/SDK"));
        CSdkManager::SetWarningPresenter([](const QString&, const QString&) {});
        CSdkManager::Adopt(std::make_unique<CSdkManager>(dir.filePath(QStringLiteral("bin"))));
        dir.Store()->LoadDevices();
        // The window starts its backup program beside the test, where there is none; the toggle
        // then finds it stopped and starts the real one.
        main = std::make_unique<CMainWidget>(nullptr);
        main->BackupClient().SetProgram(QStringLiteral(VAULTRY3_PROGRAM));
        prompts.ClearPrompts();
        main->resize(1200, 800);
        main->show();
        auto* tools = main->findChild<CToolsWidget*>();
        ASSERT_NE(tools, nullptr);
        QTest::mouseClick(tools->MoreTab(), Qt::LeftButton);
        ASSERT_NE(tools->MorePage(), nullptr);
        toggle = tools->MorePage()->StoragePlanButton();
        ASSERT_TRUE(toggle->isEnabled());
    }
    void TearDown() override
    {
        main.reset();
        CSdkManager::SetWarningPresenter(nullptr);
        dir.Close();
    }
    static int State() { return CRuntimeState::Instance()->GetBackupState(); }
    int Breakdowns() const
    {
        const QString text = CInitLanguage::Instance()->Translate(QStringLiteral("Tip.The backup progress brake down!"));
        int n = 0;
        for (const auto& p : prompts.Prompts())
            n += p.kind == CScriptedPrompts::Kind::Message && p.text.startsWith(text);
        return n;
    }

    TestStore dir;
    CScriptedPrompts prompts;
    std::unique_ptr<CMainWidget> main;
    QToolButton* toggle = nullptr;
};

TEST_F(BackupToggleTest, ClicksDriveTheBackupProgramAndTheToggleShowsItsState)
{
    ASSERT_EQ(State(), BACKUP_STATE_STOPPED);
    EXPECT_FALSE(toggle->isChecked());

    // Stopped: a click starts it with timed recording on.
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(main->BackupClient().IsRunning()) << "the backup program was not started";
    EXPECT_EQ(State(), BACKUP_STATE_RUNNING);
    EXPECT_TRUE(toggle->isChecked());
    ASSERT_TRUE(SpinUntil([this] { return Listening(main->BackupClient().Endpoint()); })) << "the program never listened";

    // Running: a click pauses it; the toggle goes off once the program answered.
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([] { return State() == BACKUP_STATE_PAUSED; })) << "the program was not paused";
    EXPECT_TRUE(SpinUntil([&] { return !toggle->isChecked(); }));

    // Paused: a click resumes it.
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([] { return State() == BACKUP_STATE_RUNNING; })) << "the program was not resumed";
    EXPECT_TRUE(SpinUntil([&] { return toggle->isChecked(); }));

    // The program ends on its own: the toggle goes off with the state, and the operator is told.
    const qint64 pid = main->BackupClient().ProcessId();
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(SpinUntil([&] { return !main->BackupClient().IsRunning(); }));
    EXPECT_EQ(State(), BACKUP_STATE_STOPPED);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(Breakdowns(), 1);

    // And a click starts it again.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(main->BackupClient().IsRunning());
    EXPECT_TRUE(toggle->isChecked());
}

// The backup program the toggle starts reads this test's data folder, as it reads the program's.
class BackupPlanTest : public BackupToggleTest {
protected:
    void SetUp() override
    {
        savedDataRoot = qgetenv("ORVANE_DATA_ROOT");
        qputenv("ORVANE_DATA_ROOT", QFile::encodeName(dir.path()));
        // The settings page's OK writes or removes the desktop autostart entry: in the test's folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        BackupToggleTest::SetUp();
    }
    void TearDown() override
    {
        BackupToggleTest::TearDown();
        qputenv("ORVANE_DATA_ROOT", savedDataRoot);
        qunsetenv("XDG_CONFIG_HOME");
    }
    QString Log() const { return BackupProgramLog(dir.path()); }
    QString Backup() const { return dir.filePath(QStringLiteral("backup")); }
    QVariant OperatorSetting(const char* key) const
    {
        return QSettings(dir.filePath(QStringLiteral("User/admin/Config.ini")), QSettings::IniFormat).value(QLatin1String(key));
    }
    void ClickTab(int tab) { QTest::mouseClick(main->TabButton(tab), Qt::LeftButton); }

    QByteArray savedDataRoot;
};

TEST_F(BackupPlanTest, TheTimedFileLengthShownIsStoredAndIsTheBackupProgramsToo)
{
    // A new operator's settings: no timed file length stored yet.
    {
        QSettings ini(dir.filePath(QStringLiteral("User/admin/Config.ini")), QSettings::IniFormat);
        ini.setValue("Storage/BackupRecordPath", Backup());
    }
    dir.Store()->ReadConfig();
    ClickTab(MAIN_TAB_SYSTEM);
    auto* system = qobject_cast<CSystemManagePage*>(main->Page(MAIN_TAB_SYSTEM));
    ASSERT_NE(system, nullptr);
    QSpinBox* length = system->TimePackSpin();
    ASSERT_TRUE(length->isVisible());
    EXPECT_EQ(length->value(), 5);
    QTest::mouseClick(system->OkButton(), Qt::LeftButton);
    EXPECT_EQ(OperatorSetting("Storage/TimePackInterval").toInt(), 5);

    ClickTab(MAIN_TAB_MONITOR);
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(main->BackupClient().IsRunning());
    ASSERT_TRUE(SpinUntil([this] { return Log().contains(QStringLiteral("5 minutes per file")); }, testwait::kLongWaitMs))
        << Log().toStdString();

    // A typed length is stored, and the restart the page offers brings it to the backup program.
    ClickTab(MAIN_TAB_SYSTEM);
    length->setFocus();
    length->selectAll();
    QTest::keyClicks(length, QStringLiteral("20"));
    prompts.AnswerMessage(QMessageBox::Ok);
    QTest::mouseClick(system->OkButton(), Qt::LeftButton);
    EXPECT_EQ(length->value(), 20);
    EXPECT_EQ(OperatorSetting("Storage/TimePackInterval").toInt(), 20);
    EXPECT_TRUE(SpinUntil([this] { return Log().contains(QStringLiteral("20 minutes per file")); }, testwait::kLongWaitMs))
        << Log().toStdString();
}

TEST_F(BackupPlanTest, APlanSavedWhileTimedRecordingIsOffIsTheOneRecordedOnceItIsSwitchedOn)
{
    devsim::CDeviceSimulator simulator;
    ASSERT_TRUE(
        AddSimulatedDvr(simulator, "dvr-plan", "127.0.6.2", 4, {"admin", "plan-device"}, SubStreamSize{176, 144}));
    const int gate = AddTestDevice(TestDevice("Gate", "127.0.6.2").Port(simulator.Port("dvr-plan")).Password("plan-device"),
                                   dir.Store());
    ASSERT_GT(gate, 0);
    {
        QSettings ini(dir.filePath(QStringLiteral("User/admin/Config.ini")), QSettings::IniFormat);
        ini.setValue("Storage/BackupRecordPath", Backup());
        ini.setValue("Storage/TimePackInterval", 15);
    }

    // On with no plan yet, then off.
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(main->BackupClient().IsRunning());
    ASSERT_TRUE(SpinUntil([this] { return Log().contains(QStringLiteral("the plan holds 0 channels")); }, testwait::kLongWaitMs))
        << Log().toStdString();
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([] { return State() == BACKUP_STATE_PAUSED; })) << "the program was not paused";

    // Saved while off: channel 2 of the device, all week.
    CDataManager* store = dir.Store();
    store->LoadBackupPlans();
    store->GetBackupManager()->AddChannel(gate, 1, "Channel1", 2);
    for (int day = 0; day < 7; ++day)
        store->GetBackupPeriodManager()->AddWeek(day)->AddPeriod(0, 2, 0, 86400);
    ASSERT_EQ(store->GetBackupManager()->SaveFile(), 0);
    ASSERT_EQ(store->GetBackupPeriodManager()->SaveFile(), 0);

    // Switched on: the channel is recorded.
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([] { return State() == BACKUP_STATE_RUNNING; }));
    const auto recorded = [this] {
        for (const QFileInfo& f : QDir(Backup()).entryInfoList(QDir::Files))
            if (f.size() >= 20000)
                return true;
        return false;
    };
    EXPECT_TRUE(SpinUntil(recorded, testwait::kLongWaitMs)) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("the plan holds 1 channels"))) << Log().toStdString();
    EXPECT_TRUE(toggle->isChecked());
}

// Switching timed recording on with nothing the backup program can record: the switch shows the
// program's state (on), and the operator is told that nothing is recorded and why.
TEST_F(BackupPlanTest, SwitchingOnWithNothingPlannedTellsTheOperator)
{
    const QString noChannel = QStringLiteral("Tip.Timed recording is on, but the storage plan holds no channel it can record: plan channels under %1 > %2.");
    const QString noTime = QStringLiteral("Tip.Timed recording is on, but the storage plan's timetable holds no time: plan times under %1 > %2.");
    struct Case {
        const char* name;
        int channelType;  // of the one planned channel of a stored device; 0 plans no channel
        bool allWeek;     // the timetable plans every hour of the week
        bool fromPaused;  // switched on from paused rather than from stopped
        QString expected;
    };
    const Case cases[] = {
        {"no storage plan saved", 0, false, false, noChannel},
        {"only an alarm input, which has no video", 3, true, false, noChannel},
        {"a channel but no time", 2, false, false, noTime},
        {"no storage plan saved, switched on from paused", 0, false, true, noChannel},
    };
    CDataManager* store = dir.Store();
    const int gate = AddTestDevice(TestDevice("Gate", "127.0.6.3"), store);
    ASSERT_GT(gate, 0);
    const QString configDir = store->m_configDir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(configDir + QStringLiteral("/backup.xml"));
        QFile::remove(configDir + QStringLiteral("/backupPeriod.xml"));
        if (c.channelType != 0 || c.allWeek) {
            store->LoadBackupPlans();
            store->GetBackupManager()->ClearChannels();
            store->GetBackupPeriodManager()->ClearWeeks();
            if (c.channelType != 0)
                store->GetBackupManager()->AddChannel(gate, 0, "Channel0", c.channelType);
            for (int day = 0; c.allWeek && day < 7; ++day)
                store->GetBackupPeriodManager()->AddWeek(day)->AddPeriod(0, 2, 0, 86400);
            ASSERT_EQ(store->GetBackupManager()->SaveFile(), 0);
            ASSERT_EQ(store->GetBackupPeriodManager()->SaveFile(), 0);
        }
        if (c.fromPaused) {
            QTest::mouseClick(toggle, Qt::LeftButton);
            ASSERT_TRUE(SpinUntil([this] { return Listening(main->BackupClient().Endpoint()); }));
            QTest::mouseClick(toggle, Qt::LeftButton);
            ASSERT_TRUE(SpinUntil([] { return State() == BACKUP_STATE_PAUSED; }));
        }
        prompts.ClearPrompts();

        QTest::mouseClick(toggle, Qt::LeftButton);
        ASSERT_TRUE(main->BackupClient().IsRunning());
        EXPECT_TRUE(SpinUntil([] { return State() == BACKUP_STATE_RUNNING; })) << "the program's timed recording is on";
        EXPECT_TRUE(SpinUntil([&] { return toggle->isChecked(); })) << "the switch shows the program's state";
        ASSERT_EQ(prompts.Count(CScriptedPrompts::Kind::Message), 1);
        const QString expected = CInitLanguage::Instance()->Translate(c.expected).arg(
            CInitLanguage::Instance()->Translate(QStringLiteral("Tab.Business")),
            CInitLanguage::Instance()->Translate(QStringLiteral("busm.storagemanage")));
        EXPECT_EQ(prompts.Last(CScriptedPrompts::Kind::Message).text, expected);

        ASSERT_TRUE(SpinUntil([this] { return Listening(main->BackupClient().Endpoint()); }));
        prompts.AnswerDialog([&](QDialog&) { SpinUntil([&] { return !main->BackupClient().IsRunning(); }); });
        main->BackupClient().StopBackup();
        ASSERT_FALSE(main->BackupClient().IsRunning());
    }
}

// The backup program ends without being asked: the warning says in words how it ended, shows its
// own last message and never a library's, and says that timed recording is off and how to turn it
// on again, which then works. The backup program reads an operator folder without a storage plan.
class BackupEndTest : public BackupPlanTest {
protected:
    // A stand-in backup program: a shell script in the test's folder.
    QString FakeProgram(const char* name, const QByteArray& script)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("#!/bin/sh\n") + script);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    static QString Tr(const char* key) { return CInitLanguage::Instance()->Translate(QString::fromLatin1(key)); }
};

TEST_F(BackupEndTest, TheWarningSaysHowTheBackupProgramEndedAndHowToTurnTimedRecordingOnAgain)
{
    // Its own lines, then a library's warning as the last line of its error output.
    const char* ownThenLibrary =
        "printf 'Vaultry3: the storage index did not open\\n' >&2\n"
        "printf 'QIODevice::read (QFile, \"/data/User/admin/backup.xml\"): device not open\\n' >&2\n";
    struct Case {
        const char* name;
        QString program;         // empty: the real backup program
        bool paused;             // timed recording switched off before the end
        int signal;              // sent to it; 0: it ends by itself
        QString how;
        QString lastMessage;     // empty: not checked
    };
    const Case cases[] = {
        {"ended from outside by SIGTERM", QString(), false, SIGTERM,
         Tr("Tip.The backup program was ended from outside by the signal %1.").arg(QStringLiteral("SIGTERM")),
         QStringLiteral("backup program ended by SIGTERM")},
        {"killed while paused", QString(), true, SIGKILL,
         Tr("Tip.The backup program was ended from outside by the signal %1.").arg(QStringLiteral("SIGKILL")), QString()},
        {"crashed", FakeProgram("crashing", QByteArray(ownThenLibrary).append("ulimit -c 0\nkill -SEGV $$\n")), false, 0,
         Tr("Tip.The backup program crashed (%1).").arg(QStringLiteral("SIGSEGV")),
         QStringLiteral("the storage index did not open")},
        {"ended with an error code", FakeProgram("failing", QByteArray(ownThenLibrary).append("exit 3\n")), false, 0,
         Tr("Tip.The backup program ended with the error code %1.").arg(3), QStringLiteral("the storage index did not open")},
    };
    const QString turnOn = Tr("Tip.To turn timed recording on again, switch on %1 under %2 > %3 on the %4 page.")
                               .arg(Tr("Tools.TimeRecord"), Tr("Right.Tools"), Tr("Tools.More"), Tr("Tab.Monitor"));
    QFile::remove(dir.Store()->m_configDir + QStringLiteral("/backup.xml"));
    QFile::remove(dir.Store()->m_configDir + QStringLiteral("/backupPeriod.xml"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main->BackupClient().SetProgram(c.program.isEmpty() ? QStringLiteral(VAULTRY3_PROGRAM) : c.program);
        prompts.ClearPrompts();
        QTest::mouseClick(toggle, Qt::LeftButton);
        if (c.program.isEmpty()) {
            ASSERT_TRUE(SpinUntil([this] { return Listening(main->BackupClient().Endpoint()); }));
            if (c.paused) {
                QTest::mouseClick(toggle, Qt::LeftButton);
                ASSERT_TRUE(SpinUntil([] { return State() == BACKUP_STATE_PAUSED; }));
            }
            ASSERT_TRUE(SpinUntil([this] { return Log().contains(QStringLiteral("the plan holds 0 channels")); }));
            ASSERT_EQ(::kill(static_cast<pid_t>(main->BackupClient().ProcessId()), c.signal), 0);
        }
        ASSERT_TRUE(SpinUntil([&] { return Breakdowns() == 1; })) << "no warning";
        EXPECT_EQ(State(), BACKUP_STATE_STOPPED);
        EXPECT_FALSE(toggle->isChecked());

        QString text;
        for (const auto& p : prompts.Prompts())
            if (p.text.startsWith(Tr("Tip.The backup progress brake down!")))
                text = p.text;
        const QStringList lines = text.split(QLatin1Char('\n'));
        EXPECT_TRUE(lines.contains(c.how)) << text.toStdString();
        if (!c.lastMessage.isEmpty()) {
            EXPECT_TRUE(lines.contains(Tr("Tip.The backup program's last message: %1").arg(c.lastMessage)))
                << text.toStdString();
        }
        EXPECT_TRUE(lines.contains(Tr(c.paused ? "Tip.Timed recording was off already." : "Tip.Timed recording is off now.")))
            << text.toStdString();
        EXPECT_EQ(lines.last(), turnOn);
        for (const char* raw : {"QIODevice", "device not open", "exit code"})
            EXPECT_FALSE(text.contains(QLatin1String(raw))) << raw << " in " << text.toStdString();

        // As the warning says: the switch turns timed recording on again.
        main->BackupClient().SetProgram(QStringLiteral(VAULTRY3_PROGRAM));
        QTest::mouseClick(toggle, Qt::LeftButton);
        ASSERT_TRUE(main->BackupClient().IsRunning());
        EXPECT_EQ(State(), BACKUP_STATE_RUNNING);
        EXPECT_TRUE(toggle->isChecked());
        ASSERT_TRUE(SpinUntil([this] { return Listening(main->BackupClient().Endpoint()); }));
        prompts.AnswerDialog([&](QDialog&) { SpinUntil([&] { return !main->BackupClient().IsRunning(); }); });
        main->BackupClient().StopBackup();
        ASSERT_FALSE(main->BackupClient().IsRunning());
    }
}

}  // namespace
