// A device delete the operator confirmed survives the program being killed a second later: the
// device file is on disk by then, not half a minute later.
#include "core/cipher/CCipherKey.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "tests/support/TestWait.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <string>

#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = testwait::kLongWaitMs;

void LogIn(CDataManager* store, const QTemporaryDir& root)
{
    store->SetProgramDir(root.filePath(QStringLiteral("bin")));
    ASSERT_TRUE(store->SetOperator(QStringLiteral("admin"), root.filePath(QStringLiteral("User"))));
}

}  // namespace

TEST(DeviceDeleteKill, ADeleteConfirmedASecondBeforeAKillIsThereAfterARestart)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("User/admin")));
    ASSERT_TRUE(CCipherKey::LoadOrCreate(root.filePath(QStringLiteral("User/Config.ini"))));
    {
        CDataManager* store = CDataManager::Instance();
        LogIn(store, root);
        store->DeviceFile().Clear();
        store->DeviceFile().SetPath(root.filePath(QStringLiteral("User/admin/data.xml")));
        for (const char* name : {"gate", "yard"}) {
            DEVICE_INFO d{};
            CopyFixedText(d.DevName, name);
            CopyFixedText(d.Adress, name == std::string("gate") ? "127.0.5.1" : "127.0.5.2");
            CopyFixedText(d.UserName, "admin");
            CopyFixedText(d.PassWord, "pw");
            d.Port = 37777;
            d.TotalChannel = 4;
            d.DevType = DEVICE_TYPE_DVR;
            ASSERT_GT(store->AddDevice(&d), 0);
        }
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
    CDataManager* store = CDataManager::Instance();
    LogIn(store, root);
    store->LoadDevices();
    EXPECT_FALSE(store->GetDeviceByName("gate")) << "the confirmed delete was lost";
    EXPECT_TRUE(store->GetDeviceByName("yard"));
    CDataManager::Release();
    CCipherKey::Clear();
}
