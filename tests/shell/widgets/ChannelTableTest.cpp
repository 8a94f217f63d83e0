/*
 * Checks how a table lists a task's channels, using devices kept in a temporary store. The fixture
 * opens the store, the test adds two devices and refers to them by id from the task's windows, and
 * the table turns those ids into names.
 */
#include "core/formats/monitorscheme/XMLTask.h"
#include "core/store/DeviceInfo.h"
#include "shell/widgets/CMytableWidget.h"
#include "tests/support/TestStore.h"


#include <gtest/gtest.h>

class ChannelTable : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running without a store.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.Open());
        m_store = m_root.Store();
    }
    void TearDown() override
    {
        m_root.Close();
    }
    int AddDevice(const char* name, const char* address)
    {
        return AddTestDevice(TestDevice(name, address).Port(8000));
    }

    TestStore m_root;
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
    // Four channels are added but three rows are expected, because this one is skipped.
    task.GetWindow(0)->AddChannel(9999, 1, 0, 10, -1); // a device the store no longer holds
    task.GetWindow(0)->AddChannel(yard, 3, 1, 20, -1);
    task.GetWindow(2)->AddChannel(gate, 2, 0, 30, -1);

    CMytableWidget table;
    table.SetMultiWindow(true);
    table.SetTask(&task, 4);
    ASSERT_EQ(table.rowCount(), 3);
    // Windows are counted from one on screen and from zero in calls, so window 0 shows as "1".
    const QStringList first = {"1", "Gate", "0", "10", "0"};
    for (int c = 0; c < first.size(); ++c)
        EXPECT_EQ(table.item(0, c)->text(), first[c]);
    EXPECT_EQ(table.item(1, 1)->text(), QStringLiteral("Yard"));
    EXPECT_EQ(table.item(2, 0)->text(), QStringLiteral("3"));
    EXPECT_EQ(table.FirstRowOfWindow(0), 0);
    EXPECT_EQ(table.FirstRowOfWindow(2), 2);
    EXPECT_EQ(table.FirstRowOfWindow(1), -1);
    // Yard is the third channel added to window 0 but sits in row 1, since the skipped one leaves
    // no gap.
    EXPECT_EQ(table.RowOfChannel(0, 1), 1);
    EXPECT_EQ(table.RowOfChannel(0, 2), -1);

    // At most two windows: the third window's channel is left out.
    table.SetTask(&task, 2);
    EXPECT_EQ(table.rowCount(), 2);

    table.SetMultiWindow(false);
    table.SetSelectedWindow(2);
    table.SetTask(&task, 4);
    ASSERT_EQ(table.rowCount(), 1);
    // Without the window column everything moves one to the left: the value seen in column 3 above
    // is now in column 2.
    EXPECT_EQ(table.columnCount(), 4);
    EXPECT_EQ(table.item(0, 0)->text(), QStringLiteral("Gate"));
    EXPECT_EQ(table.item(0, 2)->text(), QStringLiteral("30"));
}
