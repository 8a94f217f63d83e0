// A device delete the operator confirmed survives the program being killed a second later: the
// device file is on disk by then, not half a minute later.
#include "tests/support/TestStore.h"
#include "tests/support/TestWait.h"

#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = testwait::kLongWaitMs;

}  // namespace

TEST(DeviceDeleteKill, ADeleteConfirmedASecondBeforeAKillIsThereAfterARestart)
{
    // The child program reads the operator's files itself: the key is the installation's own.
    TestStore root;
    ASSERT_TRUE(root.Open(QStringLiteral("admin"), TestStore::KeyFrom::Installation));
    {
        CDataManager* store = root.Store();
        store->DeviceFile().Clear();
        store->DeviceFile().SetPath(root.filePath(QStringLiteral("User/admin/data.xml")));
        ASSERT_GT(AddTestDevice(TestDevice("gate", "127.0.5.1").Password("pw"), store), 0);
        ASSERT_GT(AddTestDevice(TestDevice("yard", "127.0.5.2").Password("pw"), store), 0);
        ASSERT_EQ(store->SaveDeviceFile(), 0);
        CDataManager::Release();
    }

    QProcess child;
    child.start(QStringLiteral(DEVICES_TEST_CHILD), {QStringLiteral("delete"), root.path(), QStringLiteral("gate")});
    ASSERT_TRUE(child.waitForStarted(kWaitMs));
    QByteArray out;
    ASSERT_TRUE(testwait::ReadUntil(child, "deleted\n", out, kWaitMs))
        << "exit " << child.exitCode() << ": " << child.readAllStandardError().toStdString();
    // The scenario itself, not a wait for something: the power goes a second after the confirm.
    QThread::msleep(1000);
    child.kill();  // SIGKILL: no clean exit writes anything
    ASSERT_TRUE(child.waitForFinished(kWaitMs));

    // The next start reads what is on disk.
    ASSERT_TRUE(root.UseOperator(QStringLiteral("admin")));
    CDataManager* store = root.Store();
    store->LoadDevices();
    EXPECT_FALSE(store->GetDeviceByName("gate")) << "the confirmed delete was lost";
    EXPECT_TRUE(store->GetDeviceByName("yard"));
}
