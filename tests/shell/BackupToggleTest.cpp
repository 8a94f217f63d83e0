// The live page's "Time record" toggle in the main window against the real backup program: a
// click starts, pauses or resumes it, and the toggle shows the program's own state, also after
// the program ended by itself.

#include "core/hub/CRuntimeState.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "engine/sdk/CSdkManager.h"
#include "liveview/tools/CToolsMoreWidget.h"
#include "liveview/tools/CToolsWidget.h"
#include "shell/CMainWidget.h"
#include "shell/widgets/CScriptedPrompts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QTest>
#include <QToolButton>

#include "support/LocalEndpoint.h"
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

}  // namespace
