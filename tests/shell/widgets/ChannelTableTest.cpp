#include "core/cipher/CCipherKey.h"
#include "core/formats/monitorscheme/XMLTask.h"
#include "core/store/CDataManager.h"
#include "core/store/DeviceInfo.h"
#include "core/store/FixedText.h"
#include "shell/widgets/CMytableWidget.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class ChannelTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkpath("bin"));
        ASSERT_TRUE(QDir(m_root.path()).mkpath("User/tester"));
        ASSERT_TRUE(CCipherKey::Set(QByteArray::fromHex("0123456789ABCDEF")));
        m_store = CDataManager::Instance();
        m_store->SetProgramDir(m_root.filePath("bin"));
        ASSERT_TRUE(m_store->SetOperator("tester", m_root.filePath("User")));
    }
    void TearDown() override
    {
        CDataManager::Release();
        CCipherKey::Clear();
    }
    int AddDevice(const char* name, const char* address)
    {
        DEVICE_INFO d{};
        CopyFixedText(d.DevName, name);
        CopyFixedText(d.Adress, address);
        CopyFixedText(d.UserName, "admin");
        d.Port = 8000;
        d.TotalChannel = 4;
        d.DevType = DEVICE_TYPE_DVR;
        d.bIp = DEVICE_LOGIN_IP;
        return m_store->AddDevice(&d);
    }

    QTemporaryDir m_root;
    CDataManager* m_store = nullptr;
};

TEST_F(ChannelTable, ListsTheChannelsOfStoredDevicesByWindow)
{
    const int gate = AddDevice("Gate", "127.0.0.10");
    const int yard = AddDevice("Yard", "127.0.0.11");
    ASSERT_GT(gate, 0);
    ASSERT_GT(yard, 0);
    XMLTask task(1, "Night", 0);
    ASSERT_EQ(task.ResizeWindows(4), 0);
    task.GetWindow(0)->AddChannel(gate, 0, 0, 10, -1);
    task.GetWindow(0)->AddChannel(9999, 1, 0, 10, -1); // a device the store no longer holds
    task.GetWindow(0)->AddChannel(yard, 3, 1, 20, -1);
    task.GetWindow(2)->AddChannel(gate, 2, 0, 30, -1);

    CMytableWidget table;
    table.SetMultiWindow(true);
    table.SetTask(&task, 4);
    ASSERT_EQ(table.rowCount(), 3);
    const QStringList first = {"1", "Gate", "0", "10", "0"};
    for (int c = 0; c < first.size(); ++c)
        EXPECT_EQ(table.item(0, c)->text(), first[c]);
    EXPECT_EQ(table.item(1, 1)->text(), QStringLiteral("Yard"));
    EXPECT_EQ(table.item(2, 0)->text(), QStringLiteral("3"));
    EXPECT_EQ(table.FirstRowOfWindow(0), 0);
    EXPECT_EQ(table.FirstRowOfWindow(2), 2);
    EXPECT_EQ(table.FirstRowOfWindow(1), -1);
    EXPECT_EQ(table.RowOfChannel(0, 1), 1);
    EXPECT_EQ(table.RowOfChannel(0, 2), -1);

    // At most two windows: the third window's channel is left out.
    table.SetTask(&task, 2);
    EXPECT_EQ(table.rowCount(), 2);

    table.SetMultiWindow(false);
    table.SetSelectedWindow(2);
    table.SetTask(&task, 4);
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.columnCount(), 4);
    EXPECT_EQ(table.item(0, 0)->text(), QStringLiteral("Gate"));
    EXPECT_EQ(table.item(0, 2)->text(), QStringLiteral("30"));
}
