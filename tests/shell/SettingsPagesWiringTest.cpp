// The settings pages in the main window: a saved storage plan and a changed backup setting reach
// the backup program as its restart line over the loopback control connection.
#include "core/hub/CRuntimeState.h"
#include "core/store/CDataManager.h"
#include "emap/edit/CEMapEditPage.h"
#include "engine/sdk/CSdkManager.h"
#include "settings/business/CBusManagePage.h"
#include "settings/storage/CStorePlanPage.h"
#include "settings/system/CSystemManagePage.h"
#include "shell/CMainWidget.h"
#include "shell/widgets/CMyToolBox.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "tests/support/TestStore.h"
#include "tests/support/TestWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSpinBox>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The backup program's side of the control wire: records every line and answers a restart as
// a recording program does.
class FakeBackupPeer : public QObject {
public:
    FakeBackupPeer()
    {
        // The socket sits in this object's own temporary folder, so two fixtures never share an
        // endpoint. The folder is declared before the server and so outlives it on destruction.
        m_server.listen(QStringLiteral("%1/backup-peer").arg(m_dir.path()));
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting clients, so the loop takes
            // them until the queue gives null.
            while (QLocalSocket* s = m_server.nextPendingConnection()) {
                connect(s, &QLocalSocket::readyRead, this, [this, s] {
                    // A read returns whatever bytes have arrived, which may be part of a line or
                    // several lines. Appending them lets a line split over two reads still be
                    // found whole in the record.
                    const QByteArray data = s->readAll();
                    lines += data;
                    // The answer goes out once per read, whatever the bytes say; nothing here
                    // parses the request.
                    s->write("qprocess::start\n");
                });
            }
        });
    }
    QString Endpoint() const { return m_server.fullServerName(); }
    QByteArray lines;

private:
    QTemporaryDir m_dir;
    QLocalServer m_server;
};

class SettingsWiringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.Open(QStringLiteral("admin"), TestStore::KeyFrom::Installation));
        QDir(dir.path()).mkpath(QStringLiteral("bin/SDK"));
        QDir(dir.path()).mkpath(QStringLiteral("home/.config"));
        // The old value is kept before the override so that TearDown can put it back for later
        // tests in the same process.
        oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("home/.config"))));
        // A stand-in backup program that only stays alive; the test's own server takes the lines.
        const QString program = dir.filePath(QStringLiteral("bin/backup-stand-in"));
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // With exec the sleep takes over the shell's process, so ending the started process ends
        // the sleep too and leaves no orphan.
        script.write("#!/bin/sh\nexec sleep 600\n");
        // Closing flushes the text and drops the write handle; Linux refuses to execute a file
        // that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        CSdkManager::SetWarningPresenter([](const QString&, const QString&) {});
        CSdkManager::Adopt(std::make_unique<CSdkManager>(dir.filePath(QStringLiteral("bin"))));
        CDataManager* store = dir.Store();
        store->LoadDevices();
        store->LoadBackupPlans();
        main = std::make_unique<CMainWidget>(nullptr);
        // Program and endpoint are set before StartBackup, and the peer has been listening since
        // the fixture was constructed, so the client has both ends ready when it starts.
        main->BackupClient().SetProgram(program);
        main->BackupClient().SetEndpoint(peer.Endpoint());
        main->StartBackup(true);
        ASSERT_TRUE(main->BackupClient().IsRunning());
        ASSERT_EQ(CRuntimeState::Instance()->GetBackupState(), BACKUP_STATE_RUNNING);
    }
    void TearDown() override
    {
        main.reset();  // ends the stand-in with the client; releases the engine, hub and store
        // The presenter is static state that outlasts this fixture, so the empty function from
        // SetUp is taken out again.
        CSdkManager::SetWarningPresenter(nullptr);
        qputenv("HOME", oldHome);
        qunsetenv("XDG_CONFIG_HOME");
        dir.Close();
    }

    TestStore dir;
    QByteArray oldHome;
    CScriptedPrompts prompts;
    FakeBackupPeer peer;
    std::unique_ptr<CMainWidget> main;
};

TEST_F(SettingsWiringTest, SavedStoragePlanRestartsTheBackupProgram)
{
    QTest::mouseClick(main->TabButton(MAIN_TAB_BUSINESS), Qt::LeftButton);
    auto* business = qobject_cast<CBusManagePage*>(main->Page(MAIN_TAB_BUSINESS));
    ASSERT_NE(business, nullptr);
    EXPECT_EQ(main->CurrentCenterWidget(), business);
    // Sections are opened by position below, so the position is checked first; a reordered tool
    // box fails here rather than on an unrelated page.
    ASSERT_EQ(business->SectionAt(0), BUS_SECTION_STORAGE);
    business->ToolBox()->setCurrentItem(0);
    ASSERT_NE(business->StoragePage(), nullptr);

    // The answer is queued before the click, because a modal message would open inside the click
    // and block the test until answered.
    prompts.AnswerMessage(QMessageBox::Ok);
    QTest::mouseClick(business->StoragePage()->SaveButton(), Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("User/admin/backup.xml"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("User/admin/backupPeriod.xml"))));
    // The files are checked straight after the click, but the line crosses a socket and needs the
    // event loop to run before the peer can record it.
    ASSERT_TRUE(testwait::SpinUntil([this] { return peer.lines.contains("qprocess::restart\n"); }))
        << peer.lines.constData();
    // Equality is stricter than the wait above: it also fails if start-up had sent a line or if
    // the save had recorded a second restart by now.
    EXPECT_EQ(peer.lines, QByteArray("qprocess::restart\n"));

    // The map section hosts the map editor.
    ASSERT_EQ(business->SectionAt(2), BUS_SECTION_EMAP);
    business->ToolBox()->setCurrentItem(2);
    EXPECT_NE(qobject_cast<CEMapEditPage*>(business->EMapEditor()), nullptr);
    EXPECT_EQ(business->CurrentPage(), business->EMapEditor());

    // Opening the tab again closes the open section.
    QTest::mouseClick(main->TabButton(MAIN_TAB_MONITOR), Qt::LeftButton);
    QTest::mouseClick(main->TabButton(MAIN_TAB_BUSINESS), Qt::LeftButton);
    EXPECT_EQ(business->CurrentPage(), nullptr);
}

TEST_F(SettingsWiringTest, ChangedBackupSettingRestartsTheBackupProgram)
{
    QTest::mouseClick(main->TabButton(MAIN_TAB_SYSTEM), Qt::LeftButton);
    auto* system = qobject_cast<CSystemManagePage*>(main->Page(MAIN_TAB_SYSTEM));
    ASSERT_NE(system, nullptr);
    // The new value must differ from the present one, or the spin box would report no change: 60
    // becomes 45, and any other value, such as 30, becomes 60.
    system->TimePackSpin()->setValue(system->TimePackSpin()->value() == 60 ? 45 : 60);
    prompts.AnswerMessage(QMessageBox::Ok);
    QTest::mouseClick(system->OkButton(), Qt::LeftButton);
    // Only the presence of the restart line is required here, so other lines around it would not
    // fail the test.
    ASSERT_TRUE(testwait::SpinUntil([this] { return peer.lines.contains("qprocess::restart\n"); }))
        << peer.lines.constData();
}

}  // namespace
