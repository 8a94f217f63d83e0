/*
 * Follows a backup plan from the selected half hours to the two XML files that store it, and back.
 * The StorePlanGrid tests check the conversion between cells and seconds without a page; the
 * StorePlanTest ones click in the tree, the table and the buttons, then compare the camera list,
 * the store, the files and the prompts. Open loads the stored plans before it builds the page, so
 * a test that starts from a stored plan writes its files before calling it. The backup state and
 * the message queue are shared by the whole process, and TearDown resets them for the next test.
 */
#include "SettingsFixture.h"

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/store/CDeviceEvents.h"
#include "devices/tree/CMyDeviceListModel.h"
#include "devices/tree/Tree_Item_Node.h"
#include "settings/storage/CCameraItem.h"
#include "settings/storage/CStorePlanPage.h"
#include "settings/storage/CStorePlanTable.h"
#include "shell/widgets/CMyFilterTreeView.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "support/TestWait.h"

#include <QListWidget>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <tinyxml2.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Kind = CScriptedPrompts::Kind;
using StorePlanGrid::Period;

TEST(StorePlanGrid, SelectedHalfHoursBecomePeriods)
{
    StorePlanGrid::Day monday{};
    for (int c : {16, 17, 18, 24})
        monday[static_cast<size_t>(c)] = true;
    // A cell is 1800 seconds and a run of neighbours becomes one period that ends where its last
    // cell ends: cells 16 to 18 give 16 * 1800 = 28800 to 19 * 1800 = 34200, and cell 24 alone
    // gives 43200 to 45000.
    EXPECT_EQ(StorePlanGrid::PeriodsOfDay(monday), (std::vector<Period>{{28800, 34200}, {43200, 45000}}));
    StorePlanGrid::Day sunday;
    sunday.fill(true);
    EXPECT_EQ(StorePlanGrid::PeriodsOfDay(sunday), (std::vector<Period>{{0, 86400}}));
    EXPECT_TRUE(StorePlanGrid::PeriodsOfDay(StorePlanGrid::Day{}).empty());
}

TEST(StorePlanGrid, StoredPeriodsSelectTheirCells)
{
    // Both ends round down to a half hour: 900 to 2700 starts in cell 0 and ends at the mark 1800,
    // so cell 0 alone is selected. Refused are an empty period, one that ends after 86400, one
    // that runs backwards and one that starts before 0.
    const struct {
        int start, end;
        bool shown;
        int first, last;
    } cases[] = {
        {3600, 3600, false, 0, 0}, {0, 90000, false, 0, 0}, {900, 2700, true, 0, 0},
        {0, 86400, true, 0, 47},   {3600, 1800, false, 0, 0}, {-1800, 1800, false, 0, 0},
        {28800, 34200, true, 16, 18},
    };
    for (const auto& c : cases) {
        int first = -1;
        int last = -1;
        EXPECT_EQ(StorePlanGrid::CellsOfPeriod(c.start, c.end, &first, &last), c.shown) << c.start << "-" << c.end;
        // The cells are compared for accepted periods alone; what the outputs hold after a refusal
        // is left open.
        if (c.shown) {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(last, c.last);
        }
    }
}

class StorePlanTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // A fatal assertion in the base SetUp returns from there and not from here, and m_store
        // may then still be null.
        if (HasFailure())
            return;
        m_prompts = std::make_unique<CScriptedPrompts>();
        // With the backup stopped, saving asks no restart question; a test that wants one sets the
        // running state itself.
        CRuntimeState::Instance()->SetBackupState(BACKUP_STATE_STOPPED);
        // The two types differ in the tree: the entry of this device cannot be planned, just its
        // channels, while the entry of the second device stands for its channel 0.
        m_dvr = Store("gate", 1, 4, "127.0.3.1");
        m_ipc = Store("lobby", 2, 1, "127.0.3.2");
    }
    void TearDown() override
    {
        // The page goes first, while the model, the prompts and the store are still there. After a
        // SetUp that stopped early the pointers are null and the resets do nothing.
        m_page.reset();
        CMyDeviceListModel::Release();
        m_prompts.reset();
        CRuntimeState::Instance()->SetBackupState(BACKUP_STATE_STOPPED);
        PROCESS_MSG m;
        // TakeFirstMessage returns 0 as long as it took a message. Lines left in the queue would
        // be counted by the next test's OperationLines.
        while (CRuntimeState::Instance()->TakeFirstMessage(&m) == 0) {
        }
        SettingsFixture::TearDown();
    }
    void Open()
    {
        // Must come before the page is built, which shows the plan that the store holds at that
        // moment.
        m_store->LoadBackupPlans();
        m_page = std::make_unique<CStorePlanPage>();
        m_page->resize(900, 650);
        m_page->show();
        // Rows under a closed parent have no rectangle to click on.
        m_page->DeviceTree()->expandAll();
    }
    // The tree row of a device (channel -1) or one of its channels.
    QModelIndex TreeIndex(int deviceId, int channel) const
    {
        QAbstractItemModel* model = m_page->DeviceTree()->model();
        // An invalid index stands for the root. The list serves as a stack, so rows are found at
        // whatever depth the tree puts them.
        std::vector<QModelIndex> todo{QModelIndex()};
        while (!todo.empty()) {
            const QModelIndex parent = todo.back();
            todo.pop_back();
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex index = model->index(r, 0, parent);
                // A channel's node carries the id of its device as well, so the id alone would not
                // tell the two apart; the node type decides.
                if (const auto node = TreeNodeOf(index); node && node->lDevID == deviceId &&
                    ((channel < 0 && node->nType == TREE_NODE_DEVICE) ||
                     (channel >= 0 && node->nType == TREE_NODE_CHANNEL && node->nChannel == channel)))
                    return index;
                todo.push_back(index);
            }
        }
        return QModelIndex();
    }
    void ClickTree(int deviceId, int channel, bool dbl)
    {
        const QModelIndex index = TreeIndex(deviceId, channel);
        ASSERT_TRUE(index.isValid());
        CMyFilterTreeView* tree = m_page->DeviceTree();
        // A row outside the viewport could not be hit, so it is scrolled in before its rectangle
        // is taken.
        tree->scrollTo(index);
        const QPoint at = tree->visualRect(index).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        // The double click follows a plain click on the same spot, as it does with a real mouse.
        if (dbl)
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    }
    void ClickCell(int row, int column)
    {
        QTableWidget* table = m_page->PlanTable()->GetTable();
        // The row is the day, written as WeekNo, and the column the half hour. The click has no
        // modifier key, and the tests rely on further clicks adding to the selection rather than
        // replacing it.
        const QRect cell = table->visualItemRect(table->item(row, column));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    }
    void Save() { QTest::mouseClick(m_page->SaveButton(), Qt::LeftButton); }
    int Messages(const QString& part) const
    {
        int n = 0;
        for (const auto& p : m_prompts->Prompts())
            n += p.kind == Kind::Message && p.text.contains(part);
        return n;
    }
    int OperationLines()
    {
        // Counting empties the queue, messages of other types included, so a second call sees just
        // what was posted since. A call whose result is ignored serves to clear the queue.
        int n = 0;
        PROCESS_MSG m;
        while (CRuntimeState::Instance()->TakeFirstMessage(&m) == 0)
            n += m.type == NOTICE_LOG_LINE && m.Get(MsgLogLine::LineKind) == MsgLogLine::kOperationLine;
        return n;
    }
    // "<WeekNo>:<start>-<end>,..." per Week element, in file order.
    std::vector<std::string> Weeks() const
    {
        tinyxml2::XMLDocument doc;
        std::vector<std::string> out;
        // A file that is absent or cannot be parsed gives an empty list, which fails a comparison
        // with the expected weeks.
        if (doc.LoadFile(QFile::encodeName(m_root.filePath("User/tester/backupPeriod.xml")).constData()) != tinyxml2::XML_SUCCESS)
            return out;
        const tinyxml2::XMLElement* weeks = doc.RootElement() ? doc.RootElement()->FirstChildElement("Weeks") : nullptr;
        for (auto* w = weeks ? weeks->FirstChildElement("Week") : nullptr; w; w = w->NextSiblingElement("Week")) {
            // The status stands before the times, so a day with two periods reads
            // "0:2/28800-34200,2/43200-45000," and a day without periods is the number and the
            // colon alone.
            std::string text = std::to_string(w->IntAttribute("WeekNo")) + ":";
            for (auto* p = w->FirstChildElement("Period"); p; p = p->NextSiblingElement("Period"))
                text += std::to_string(p->IntAttribute("Status")) + "/" + std::to_string(p->IntAttribute("StartTime")) + "-" +
                        std::to_string(p->IntAttribute("EndTime")) + ",";
            out.push_back(text);
        }
        return out;
    }

    std::unique_ptr<CScriptedPrompts> m_prompts;
    std::unique_ptr<CStorePlanPage> m_page;
    int m_dvr = 0;
    int m_ipc = 0;
};

TEST_F(StorePlanTest, SavedPlanWritesBothFiles)
{
    Open();
    // The two ways to add a channel: a double click does it at once, a single click selects the
    // row for the button.
    ClickTree(m_dvr, 2, true);
    ClickTree(m_ipc, -1, false);
    QTest::mouseClick(m_page->AddCameraButton(), Qt::LeftButton);
    ClickTree(m_dvr, -1, true);  // a DVR's own entry is no channel
    ASSERT_EQ(m_page->CameraList()->count(), 2);
    EXPECT_TRUE(m_page->ContainsChannel(m_dvr, 2));
    EXPECT_TRUE(m_page->ContainsChannel(m_ipc, 0));
    // All 48 half hours stand side by side under the hour marks, none scrolled away.
    QTableWidget* table = m_page->PlanTable()->GetTable();
    // The first, one inner and the last column are compared with the table's own geometry, from
    // which the left edge and the width of a column follow.
    for (int c : {0, 16, 47}) {
        const QRect cell = table->visualItemRect(table->item(0, c));
        EXPECT_EQ(cell.left(), CStorePlanTable::ColumnX(c)) << c;
        EXPECT_EQ(cell.width(), CStorePlanTable::ColumnWidth(c)) << c;
    }
    for (int c : {16, 17, 18, 24})
        ClickCell(0, c);
    // The last cell of the last day: 47 * 1800 = 84600, ending at midnight as 86400 and not as 0.
    ClickCell(6, 47);
    Save();

    // All seven days are written, those without a period too.
    EXPECT_EQ(Weeks(), (std::vector<std::string>{"0:2/28800-34200,2/43200-45000,", "1:", "2:", "3:", "4:", "5:",
                                                 "6:2/84600-86400,"}));
    const QByteArray plan = ReadText("User/tester/backup.xml");
    EXPECT_TRUE(plan.contains(QStringLiteral("DevID=\"%1\" ChannelNo=\"2\" Name=\"Channel2\" channeltype=\"2\"").arg(m_dvr).toUtf8()))
        << plan.constData();
    EXPECT_TRUE(plan.contains(QStringLiteral("DevID=\"%1\" ChannelNo=\"0\" Name=\"Channel0\" channeltype=\"2\"").arg(m_ipc).toUtf8()));
    EXPECT_EQ(OperationLines(), 1);
    EXPECT_EQ(m_prompts->Count(Kind::Message), 0);  // no backup program runs: no question
}

TEST_F(StorePlanTest, StoredValuesAndForeignEntriesSurviveASave)
{
    // One device is planned with two types that are not video, and device 99 does not exist in the
    // store. The values in Maininfo are chosen to be recognised again after the save.
    WriteText("User/tester/backup.xml",
              QStringLiteral("<BackupManager><Maininfo Name=\"night\" PacketTime=\"20\" Cover=\"1\" Reservetime=\"7\" "
                             "Linkpackettime=\"1\"><Disk Diskid=\"3\"/></Maininfo><ChannelS>"
                             "<Channel DevID=\"%1\" ChannelNo=\"1\" Name=\"Port1\" channeltype=\"3\"/>"
                             "<Channel DevID=\"%1\" ChannelNo=\"1\" Name=\"Spare1\" channeltype=\"5\"/>"
                             "<Channel DevID=\"99\" ChannelNo=\"0\" Name=\"Channel0\" channeltype=\"2\"/>"
                             "</ChannelS></BackupManager>")
                  .arg(m_dvr)
                  .toUtf8());
    // Of the three periods of day 2 the first selects cell 0; the second is empty and the third
    // ends after 86400, so neither selects anything.
    WriteText("User/tester/backupPeriod.xml",
              "<BackupManager><Weeks><Week WeekNo=\"2\"><Period Status=\"1\" StartTime=\"900\" EndTime=\"2700\"/>"
              "<Period Status=\"2\" StartTime=\"3600\" EndTime=\"3600\"/><Period Status=\"2\" StartTime=\"0\" EndTime=\"90000\"/>"
              "</Week></Weeks></BackupManager>");
    Open();
    ASSERT_EQ(m_page->CameraList()->count(), 2);  // the deleted device's channel is gone
    QStringList names;
    for (int r = 0; r < 2; ++r)
        names << m_page->RowAt(r)->Name();
    names.sort();
    // The name shows the device and the channel number plus one, without the type, so channel 1
    // reads "gate_2" in both rows.
    EXPECT_EQ(names, (QStringList{"gate_2", "gate_2"}));
    const QList<QTableWidgetItem*> selected = m_page->PlanTable()->GetTable()->selectedItems();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front()->row(), 2);
    EXPECT_EQ(selected.front()->column(), 0);

    // The alarm input 1 is planned: video channel 1 of the same device would read alike in the
    // list, and an entry of any type counts as taken.
    ClickTree(m_dvr, 1, true);
    EXPECT_EQ(Messages("This channel has been added"), 1);
    EXPECT_EQ(m_page->CameraList()->count(), 2);
    Save();
    const QByteArray plan = ReadText("User/tester/backup.xml");
    EXPECT_TRUE(plan.contains("PacketTime=\"20\"")) << plan.constData();
    EXPECT_TRUE(plan.contains("Linkpackettime=\"1\""));
    EXPECT_TRUE(plan.contains("Reservetime=\"7\""));
    EXPECT_TRUE(plan.contains("Name=\"night\""));
    EXPECT_TRUE(plan.contains("Diskid=\"3\""));
    EXPECT_TRUE(plan.contains("Name=\"Port1\" channeltype=\"3\""));
    EXPECT_TRUE(plan.contains("Name=\"Spare1\" channeltype=\"5\""));
    // Type 2 is what an added video channel is written with, so its absence shows that the refused
    // one did not slip into the file.
    EXPECT_FALSE(plan.contains("channeltype=\"2\""));
    EXPECT_FALSE(plan.contains("DevID=\"99\""));
    // The grid knows whole half hours, so the stored 900 to 2700 comes back as 0 to 1800, and with
    // status 2 in place of 1.
    EXPECT_EQ(Weeks()[2], "2:2/0-1800,");
}

TEST_F(StorePlanTest, DuplicatesWarnAndRowsFollowTheirDevice)
{
    Open();
    ClickTree(m_dvr, 0, true);
    ClickTree(m_dvr, 3, true);
    ClickTree(m_dvr, 0, false);
    QTest::mouseClick(m_page->AddCameraButton(), Qt::LeftButton);
    EXPECT_EQ(Messages("This channel has been added"), 1);
    EXPECT_EQ(m_page->Channels().size(), 2u);

    // Close the first row; rename the device; the remaining row follows.
    CCameraItem* first = m_page->RowAt(0);
    // The order of the rows is not assumed. If "gate_1" was closed, channel 3 is left and must
    // read "porch_4"; otherwise channel 0 is left and reads "porch_1".
    const QString closed = first->Name();
    QTest::mouseClick(first->CloseButton(), Qt::LeftButton);
    ASSERT_EQ(m_page->Channels().size(), 1u);
    EXPECT_EQ(m_page->CameraList()->count(), 1);
    DEVICE_INFO renamed = Device("porch", 1, 4, "127.0.3.1");
    ASSERT_EQ(m_store->UpdateDevice(m_dvr, &renamed), 0);
    // The test announces the change itself; the new name must then reach the row that is already
    // in the list.
    emit CDeviceEvents::Instance()->sig_UpdateDevice(m_dvr);
    const QString expected = closed == "gate_1" ? "porch_4" : "porch_1";
    EXPECT_EQ(m_page->RowAt(0)->Name(), expected);

    // Cancel returns to the saved plan (empty).
    QTest::mouseClick(m_page->CancelButton(), Qt::LeftButton);
    // Nothing was saved in this test, so the plan to return to has no channels, and the remaining
    // row goes too.
    EXPECT_EQ(m_page->CameraList()->count(), 0);
    EXPECT_TRUE(m_page->Channels().empty());
}

// The device column is as wide as its names need, within bounds: a renamed device widens it,
// a name longer than the column may grow scrolls the tree sideways instead of being cut short,
// and the column narrows again when the long name goes.
TEST_F(StorePlanTest, TheDeviceColumnFollowsTheNamesItShows)
{
    Open();
    CMyFilterTreeView* tree = m_page->DeviceTree();
    QWidget* column = tree->parentWidget();
    // Rows whose text the tree cuts short, one name each.
    auto cutRows = [tree] {
        std::string cut;
        std::vector<QModelIndex> parents{QModelIndex()};
        while (!parents.empty()) {
            const QModelIndex parent = parents.back();
            parents.pop_back();
            for (int r = 0; r < tree->model()->rowCount(parent); ++r) {
                const QModelIndex index = tree->model()->index(r, 0, parent);
                // A row narrower than its size hint has its text cut. An empty result therefore
                // means that the names are whole, though they may need scrolling.
                if (tree->visualRect(index).width() < tree->sizeHintForIndex(index).width())
                    cut += index.data().toString().toStdString() + ";";
                parents.push_back(index);
            }
        }
        return cut;
    };
    // Laid out anew after a change: the column at its new width, the tree's one column over
    // the whole view or as wide as its widest row, and the scroll bar to match.
    auto settled = [tree, column] {
        const int section = tree->header()->sectionSize(0);
        const int view = tree->viewport()->width();
        // The scroll bar must have a range exactly when the column is wider than the view. A
        // column that merely fills the view must equal its width, unless stretching is switched
        // off.
        return column->width() == column->minimumWidth() && section >= view &&
               (section == view || !tree->header()->stretchLastSection()) &&
               (section > view) == (tree->horizontalScrollBar()->maximum() > 0);
    };
    auto rename = [&](const std::string& name) {
        DEVICE_INFO renamed = Device(name, 1, 4, "127.0.3.1");
        ASSERT_EQ(m_store->UpdateDevice(m_dvr, &renamed), 0);
        emit CDeviceEvents::Instance()->sig_UpdateDevice(m_dvr);
        QCoreApplication::processEvents();  // the page fits its column once the change is through
        // The layout may need further passes of the event loop, so the state is polled. A failed
        // assertion leaves just this lambda, and the test continues.
        ASSERT_TRUE(testwait::SpinUntil(settled)) << name;
    };
    ASSERT_TRUE(testwait::SpinUntil(settled));
    EXPECT_EQ(cutRows(), "");
    const int first = column->width();
    EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0);

    rename("DVR-Brennsdk-127.0.3.1");
    EXPECT_EQ(cutRows(), "");
    const int grown = column->width();
    EXPECT_GT(grown, first);
    EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0) << "the whole name shows without scrolling";

    // Long enough to pass the upper bound: the column still grows, but stays under half the page,
    // and the rest of the name is reached by scrolling.
    rename(std::string(60, 'W'));
    EXPECT_EQ(cutRows(), "");
    EXPECT_GT(column->width(), grown);
    EXPECT_LT(column->width(), m_page->width() / 2) << "the plan keeps most of the page";
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0) << "the longest name is scrolled to";

    rename("gate");
    EXPECT_EQ(cutRows(), "");
    // Back to exactly the first width, so the column does not keep the largest width it once had.
    EXPECT_EQ(column->width(), first);
}

TEST_F(StorePlanTest, ClosingARowRemovesItsOwnEntryAndNotOneOfAnotherType)
{
    // A file that plans video channel 1 and alarm input 1 of one device (in that order).
    WriteText("User/tester/backup.xml",
              QStringLiteral("<BackupManager><Maininfo Name=\"\" PacketTime=\"15\" Cover=\"0\" Reservetime=\"0\" "
                             "Linkpackettime=\"5\"/><ChannelS>"
                             "<Channel DevID=\"%1\" ChannelNo=\"1\" Name=\"Channel1\" channeltype=\"2\"/>"
                             "<Channel DevID=\"%1\" ChannelNo=\"1\" Name=\"Port1\" channeltype=\"3\"/>"
                             "</ChannelS></BackupManager>")
                  .arg(m_dvr)
                  .toUtf8());
    Open();
    ASSERT_EQ(m_page->CameraList()->count(), 2);
    int alarmRow = -1;
    // Both rows show the same name, so the alarm input is found by the type stored with its list
    // item.
    for (int i = 0; i < m_page->CameraList()->count(); ++i)
        if (m_page->CameraList()->item(i)->data(CCameraItem::kTypeRole).toInt() == BACKUP_CHANNEL_ALARM_IN)
            alarmRow = i;
    ASSERT_GE(alarmRow, 0) << "the alarm input's row carries its type";
    QTest::mouseClick(m_page->RowAt(alarmRow)->CloseButton(), Qt::LeftButton);
    ASSERT_EQ(m_page->Channels().size(), 1u);
    // The entries share device and channel number; a removal that compared those two alone could
    // take the video channel.
    EXPECT_EQ(m_page->Channels()[0].channelType, BACKUP_CHANNEL_VIDEO);
    Save();
    const QByteArray plan = ReadText("User/tester/backup.xml");
    EXPECT_TRUE(plan.contains("Name=\"Channel1\" channeltype=\"2\"")) << plan.constData();
    EXPECT_FALSE(plan.contains("Port1"));

    // Now the video channel row: the alarm input entry (added back by Cancel) stays.
    QTest::mouseClick(m_page->CancelButton(), Qt::LeftButton);
    // Cancel returns to the plan as last saved, which now holds the video channel alone, hence one
    // row.
    ASSERT_EQ(m_page->CameraList()->count(), 1);
}

TEST_F(StorePlanTest, RestartIsOfferedOnlyWhileTheBackupProgramRecords)
{
    Open();
    QSignalSpy restart(m_page.get(), &CStorePlanPage::sig_SendBackUpProgressInfo);
    CRuntimeState::Instance()->SetBackupState(BACKUP_STATE_PAUSED);
    // A paused backup program is treated like a stopped one here: the plan is written without a
    // question.
    Save();
    EXPECT_EQ(m_prompts->Count(Kind::Message), 0);
    CRuntimeState::Instance()->SetBackupState(BACKUP_STATE_RUNNING);
    Save();  // Cancel: written, no restart
    EXPECT_EQ(Messages("Restart the backup progress"), 1);
    EXPECT_EQ(restart.count(), 0);
    // The answer has to be set before the save, because the question is asked and answered while
    // Save runs.
    m_prompts->AnswerMessage(QMessageBox::Ok);
    Save();
    ASSERT_EQ(restart.count(), 1);
    EXPECT_EQ(restart.at(0).at(0).toInt(), 4);
}

TEST_F(StorePlanTest, WriteFailureIsReportedAndNothingRestarts)
{
    Open();
    QSignalSpy restart(m_page.get(), &CStorePlanPage::sig_SendBackUpProgressInfo);
    // Clears the queue, so that the count after the save covers the save alone.
    OperationLines();
    // A directory with content now has the name of the periods file, so that file can be neither
    // opened for writing nor simply replaced. It is made after Open, so loading is not disturbed.
    ASSERT_TRUE(QDir(m_root.path()).mkpath("User/tester/backupPeriod.xml/in-the-way"));
    // Running backup and an Ok answer are the conditions under which the test above restarts, so
    // here it is the failed write that prevents it.
    CRuntimeState::Instance()->SetBackupState(BACKUP_STATE_RUNNING);
    m_prompts->AnswerMessage(QMessageBox::Ok);
    ClickTree(m_dvr, 1, true);
    ClickCell(0, 5);
    Save();
    EXPECT_EQ(Messages("Save backup configure failed"), 1);
    EXPECT_EQ(Messages("Restart the backup progress"), 0);
    EXPECT_EQ(restart.count(), 0);
    // The operation line is the mark of a successful save, which posts one, so none may appear
    // here although one of the files was written.
    EXPECT_EQ(OperationLines(), 0);
    // The periods model holds what its file holds (nothing); the plan file was written, and its
    // model holds the new channel. The page keeps the operator's edits.
    EXPECT_TRUE(m_store->GetBackupPeriodManager()->Weeks().empty());
    ASSERT_EQ(m_store->GetBackupManager()->Channels().size(), 1u);
    EXPECT_EQ(m_page->PlanTable()->GetTable()->selectedItems().size(), 1);
}

}  // namespace
