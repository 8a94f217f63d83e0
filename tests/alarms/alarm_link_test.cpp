// The alarm source list with its add dialog and the linkage editor, driven as the operator
// drives them, over the data store's shared configuration and alarmlink.xml.
#include "AlarmsFixture.h"

#include "alarms/link/CAddAlarmSourceDlg.h"
#include "alarms/link/CAlarmLinkagePage.h"
#include "alarms/link/CAlarmSourceList.h"
#include "core/formats/alarmlink/CAlarmLinkPolicy.h"
#include "core/formats/alarmlink/CAlarmLinkSource.h"
#include "devices/tree/CMyDeviceListModel.h"
#include "devices/tree/Tree_Item_Node.h"
#include "shell/widgets/CMyListItem.h"
#include "shell/widgets/CPushButton.h"
#include "shell/widgets/CScriptedPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <memory>

namespace {

// Drives a source list and its linkage editor over one temporary store holding ten devices, and
// checks three places against each other: what the widgets show, what the store's shared
// configuration holds and what alarmlink.xml says. Sources come in either straight through Share,
// which the list shows after a refresh, or through the add dialog, which shows the new row in the
// editor. Targets are then added by double clicks in the device tree, and they reach the shared
// configuration when the editor is saved. Questions and warnings are answered and recorded by the
// scripted prompts, so an answer has to be in place before the click that asks for it.
class AlarmLinkTest : public AlarmsFixture {
protected:
    void SetUp() override
    {
        AlarmsFixture::SetUp();
        // Dev1 to Dev10 land in m_ids[0] to m_ids[9]. Ten are needed so that a two-digit id takes
        // part in the key order and enough devices are left to fill the windows.
        for (int i = 1; i <= 10; ++i)
            m_ids.push_back(StoreDevice("Dev" + std::to_string(i), 4));
        m_list = std::make_unique<CAlarmSourceList>();
        m_list->resize(200, 400);
        m_page = std::make_unique<CAlarmLinkagePage>();
        // The two widgets know nothing of each other until this call; selecting a row reaches the
        // editor, and saving there reaches the list, through the connections made here.
        ConnectAlarmLinkPages(m_list.get(), m_page.get());
    }
    // The widgets go first, then the shared tree model, and the base comes last because it closes
    // the store that the others work on.
    void TearDown() override
    {
        m_page.reset();
        m_list.reset();
        CMyDeviceListModel::Release();
        AlarmsFixture::TearDown();
    }
    // Puts a source straight into the shared configuration, past the list and the file. The list
    // does not know of it until slot_refreshAllAlarmList runs. Type 0 is a video channel and type
    // 1 an alarm input, with channels counted from 0.
    void Share(int devId, int channel, int type)
    {
        m_store->Lock();
        m_store->GetAlarmLinkConfig()->AddSource(static_cast<uint32_t>(devId), static_cast<int16_t>(channel),
                                                 static_cast<int16_t>(type));
        m_store->Unlock();
    }
    bool Shared(int devId, int channel, int type) { return m_store->HasAlarmLink(devId, channel, type); }
    // A file that cannot be opened reads as an empty text, so a check that something is absent
    // says most after a write that is known to have succeeded.
    QString FileText() const
    {
        QFile file(m_root.filePath("User/tester/alarmlink.xml"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QStringList RowTexts() const
    {
        QStringList out;
        for (int i = 0; i < m_list->Count(); ++i)
            out << m_list->Item(i)->Text();
        return out;
    }
    // Adds a source through the dialog, choosing device `device` and channel item `item`.
    void AddThroughDialog(int deviceIndex, int item)
    {
        // The answer is queued before the click because the dialog runs inside it; the lambda
        // makes its choices while the dialog is open.
        m_prompts.AnswerDialog([=](QDialog& d) {
            auto& dialog = static_cast<CAddAlarmSourceDlg&>(d);
            // The device goes first: the channel items are those of the chosen device. With 4
            // video channels and 2 alarm inputs, items 0 to 3 are video and items 4 and 5 are the
            // inputs.
            dialog.DeviceCombo()->setCurrentIndex(deviceIndex);
            dialog.ChannelCombo()->setCurrentIndex(item);
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        });
        QTest::mouseClick(m_list->AddButton(), Qt::LeftButton);
    }
    // Shows one new video source in the editor (channel 0 of the first device).
    void EditNewVideoSource()
    {
        AddThroughDialog(0, 0);
        ASSERT_EQ(m_list->Count(), 1);
    }
    // Searches the tree depth first from the root and returns the first match, or an invalid index
    // when there is none.
    QModelIndex TreeIndex(int deviceId, int channel)  // channel -1: the device item
    {
        QAbstractItemModel* model = m_page->m_treeDevice->model();
        // A std::function rather than auto, because the lambda has to call itself by name for the
        // levels below.
        std::function<QModelIndex(const QModelIndex&)> find = [&](const QModelIndex& parent) -> QModelIndex {
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex index = model->index(r, 0, parent);
                const auto node = TreeNodeOf(index);
                // Channel items carry the id of their device too, so the id alone would not tell a
                // device from its channels; the node type decides which of the two is meant.
                if (node && node->lDevID == deviceId &&
                    ((channel < 0 && node->nType == TREE_NODE_DEVICE) || (channel >= 0 && node->nType == TREE_NODE_CHANNEL && node->nChannel == channel)))
                    return index;
                if (const QModelIndex below = find(index); below.isValid())
                    return below;
            }
            return {};
        };
        return find({});
    }
    void DoubleClick(int deviceId, int channel)
    {
        const QModelIndex index = TreeIndex(deviceId, channel);
        // A fatal check in a helper ends the helper and not the test that called it; here it keeps
        // an invalid index from reaching the slot.
        ASSERT_TRUE(index.isValid()) << deviceId << ":" << channel;
        m_page->slot_DbClickDeviceTree(index);
    }
    // The latest message stays until another one comes or ClearPrompts is called, so two steps
    // that expect the same text need a clear between them.
    QString LastWarning() const { return m_prompts.Last(CScriptedPrompts::Kind::Message).text; }
    // The text of one table column, top row first. The tests read column 1 as the channel, 2 as
    // the window, 3 as the stay time and 5 as the decoder output, with channel, window and output
    // counted from 1.
    QStringList Column(int c) const
    {
        QStringList out;
        for (int r = 0; r < m_page->m_tableAlarm->rowCount(); ++r)
            out << m_page->m_tableAlarm->item(r, c)->text();
        return out;
    }

    CScriptedPrompts m_prompts;
    // Ids in order of creation. The checks on the file's text take them to run from 1, so that
    // m_ids[1] is written as DevID 2.
    std::vector<int> m_ids;
    std::unique_ptr<CAlarmSourceList> m_list;
    std::unique_ptr<CAlarmLinkagePage> m_page;
};

TEST_F(AlarmLinkTest, ARefreshListsSourcesInKeyOrderAndDropsThoseOfDeletedDevices)
{
    Share(m_ids[1], 0, 0);   // 2:0:0
    Share(m_ids[9], 0, 0);   // 10:0:0
    Share(m_ids[1], 1, 1);   // 2:1:1
    Share(m_ids[4], 0, 0);   // 5:0:0, its device goes
    // Deleting the device leaves its link in the shared configuration; it is the list that drops
    // it.
    m_store->DeleteDevice(m_ids[4]);
    m_list->slot_refreshAllAlarmList();
    // The keys sort as text and not as numbers: 10:0:0 comes before 2:0:0 because the character 1
    // sorts before 2. Numeric order would put Dev10 last.
    EXPECT_EQ(RowTexts(), (QStringList{"Dev10:Alarm.Channel1", "Dev2:Alarm.Channel1", "Dev2:Alarm.Alarm Channel2"}));
    EXPECT_TRUE(Shared(m_ids[4], 0, 0)) << "kept until the list publishes";
    ASSERT_TRUE(m_list->Publish());
    EXPECT_FALSE(Shared(m_ids[4], 0, 0));
    EXPECT_FALSE(FileText().contains(QStringLiteral("DevID=\"5\""))) << FileText().toStdString();
}

TEST_F(AlarmLinkTest, TheDialogRefusesIncompleteAndExistingChoicesAndAnAddedSourceIsWrittenAtOnce)
{
    // Takes video channel 4 of the first device, channel 3 counted from 0, so that choosing it
    // below is refused.
    Share(m_ids[0], 3, 0);
    CAddAlarmSourceDlg dialog;
    dialog.DeviceCombo()->setCurrentIndex(0);
    ASSERT_EQ(dialog.ChannelCombo()->count(), 6);  // 4 video channels, 2 alarm inputs
    EXPECT_EQ(dialog.ChannelCombo()->currentIndex(), -1);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.MessageLabel()->text(), QStringLiteral("System.Prompt:Tip.Please select the device and channel!"));
    dialog.ChannelCombo()->setCurrentIndex(3);  // video channel 4, already a source
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.MessageLabel()->text(), QStringLiteral("System.Prompt:Tip.The alarm source is exist,please choose another source!"));
    // Rejected is also the result a dialog starts with, so this says that neither refused click
    // has accepted it.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    dialog.ChannelCombo()->setCurrentIndex(4);  // alarm input 1
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Item 4 comes right after the four video channels, so it is input 0 of type 1: the channel is
    // counted anew within its type.
    EXPECT_EQ(dialog.m_nChannel, 0);
    EXPECT_EQ(dialog.m_nChannelType, 1);

    std::vector<int> shown;
    QObject::connect(m_list.get(), &CAlarmSourceList::sig_ShowCurrentAlarmLinkInfo, [&](int operate, CMyListItem*) { shown.push_back(operate); });
    AddThroughDialog(1, 5);  // second device, alarm input 2
    // One row and not two: the source that Share added above is in the shared configuration, but
    // the list was not refreshed after it.
    ASSERT_EQ(m_list->Count(), 1);
    EXPECT_EQ(m_list->CurrentIndex(), 0);
    EXPECT_EQ(RowTexts(), (QStringList{"Dev2:Alarm.Alarm Channel2"}));
    EXPECT_EQ(shown, std::vector<int>{0});
    EXPECT_TRUE(Shared(m_ids[1], 1, 1));
    EXPECT_TRUE(FileText().contains(QStringLiteral("DevID=\"2\""))) << "written at once: " << FileText().toStdString();

    // Cancelled: nothing added.
    m_prompts.AnswerDialog([](QDialog& d) { d.reject(); });
    QTest::mouseClick(m_list->AddButton(), Qt::LeftButton);
    EXPECT_EQ(m_list->Count(), 1);
}

TEST_F(AlarmLinkTest, RemovingRowsSelectsTheNextRewritesTheFileAndHidesTheEditorAfterTheLast)
{
    Share(m_ids[1], 0, 0);
    Share(m_ids[2], 0, 0);
    Share(m_ids[3], 0, 0);
    m_list->slot_refreshAllAlarmList();
    m_list->SetCurrentIndex(1);
    std::vector<uint32_t> shown;
    QObject::connect(m_list.get(), &CAlarmSourceList::sig_ShowCurrentAlarmLinkInfo,
                     [&](int, CMyListItem* row) { shown.push_back(CAlarmSourceList::SourceOf(row)->GetDevId()); });
    QSignalSpy hidden(m_list.get(), &CAlarmSourceList::sig_ShowAlarmPage);
    m_list->RemoveAt(1);
    EXPECT_EQ(RowTexts(), (QStringList{"Dev2:Alarm.Channel1", "Dev4:Alarm.Channel1"}));
    ASSERT_FALSE(shown.empty());
    // Dev4 has moved up into the removed row's place. The last signal is what counts, since a
    // removal may announce more than one row on the way.
    EXPECT_EQ(shown.back(), static_cast<uint32_t>(m_ids[3]));
    EXPECT_FALSE(Shared(m_ids[2], 0, 0));
    EXPECT_FALSE(FileText().contains(QStringLiteral("DevID=\"3\"")));
    m_list->RemoveAt(0);
    m_list->RemoveAt(0);
    // The spy has listened since before the first removal, so a count of one also shows that the
    // page was not told to hide while rows were left.
    ASSERT_EQ(hidden.count(), 1);
    EXPECT_FALSE(hidden.at(0).at(0).toBool());
}

// The shared configuration changes only after the file has been written, so a removal that cannot
// be saved leaves the source in force.
TEST_F(AlarmLinkTest, AFailedWriteIsReportedAndTheSharedConfigurationStays)
{
    Share(m_ids[0], 0, 0);
    m_list->slot_refreshAllAlarmList();
    // A folder where the file belongs: the write cannot succeed.
    ASSERT_TRUE(QDir(m_root.path()).mkpath("User/tester/alarmlink.xml"));
    m_list->RemoveAt(0);
    EXPECT_TRUE(Shared(m_ids[0], 0, 0)) << "memory is not replaced by what the file did not take";
    EXPECT_EQ(LastWarning(), QStringLiteral("Tip.The alarm linkage could not be saved!"));
}

TEST_F(AlarmLinkTest, KindsAndWindowsFollowTheSourceAndAddsTakeTheLowestFreeWindow)
{
    EditNewVideoSource();
    QComboBox* kinds = m_page->m_cmbAlarmType;
    ASSERT_EQ(kinds->count(), 3);
    EXPECT_EQ(kinds->itemText(0), QStringLiteral("Alarm.Motion"));
    EXPECT_FALSE(m_page->m_widgetLinkSave->isHidden());
    kinds->setCurrentIndex(1);
    // The recording settings belong to some kinds only: they are there for motion and gone for the
    // second kind.
    EXPECT_TRUE(m_page->m_widgetLinkSave->isHidden());
    kinds->setCurrentIndex(0);

    // Three channels take windows 1, 2, 3; after the first goes, the next add takes window 1.
    for (int c = 0; c < 3; ++c)
        DoubleClick(m_ids[0], c);
    EXPECT_EQ(Column(2), (QStringList{"1", "2", "3"}));
    // Channel 2 is already a target of this kind, so it is refused although windows are free.
    DoubleClick(m_ids[0], 1);
    EXPECT_EQ(LastWarning(), QStringLiteral("Tip.This policy is exist!"));
    // Column 6 holds the row's remove button. The rows left keep windows 2 and 3 instead of being
    // numbered again, which is what frees window 1.
    QTest::mouseClick(m_page->m_tableAlarm->cellWidget(0, 6), Qt::LeftButton);
    EXPECT_EQ(Column(1), (QStringList{"2", "3"}));
    DoubleClick(m_ids[0], 3);
    // The new row goes to the end of the table even though it takes the lowest window.
    EXPECT_EQ(Column(2), (QStringList{"2", "3", "1"}));
    for (int d = 1; d <= 6; ++d)
        DoubleClick(m_ids[static_cast<size_t>(d)], 0);
    // Three targets were there and six devices add one each, which uses up the nine windows; the
    // next add has none left.
    EXPECT_EQ(m_page->CurrentPolicy()->Targets().size(), 9u);
    DoubleClick(m_ids[8], 0);
    EXPECT_EQ(LastWarning(), QStringLiteral("Tip.All windows are exist!"));
    // The same channel is free in another kind; a device node of a DVR adds nothing.
    kinds->setCurrentIndex(2);
    DoubleClick(m_ids[0], 1);
    EXPECT_EQ(m_page->m_tableAlarm->rowCount(), 1);
    DoubleClick(m_ids[0], -1);
    EXPECT_EQ(m_page->m_tableAlarm->rowCount(), 1);
}

TEST_F(AlarmLinkTest, StayTimesAreBoundedOnAddAndOnEdit)
{
    EditNewVideoSource();
    struct Case {
        const char* text;
        const char* warning;  // null: accepted
    };
    // The limits are 10 and 43200 seconds, 12 times 3600, and both are tried from each side. An
    // empty text has a warning of its own, while one that is not a number gets the range warning.
    const Case cases[] = {{"", "Tip.Stay time can't be empty!"},
                          {"9", "Tip.The stay time should be between 10 seconds and 12 hours!"},
                          {"43201", "Tip.The stay time should be between 10 seconds and 12 hours!"},
                          {"ten", "Tip.The stay time should be between 10 seconds and 12 hours!"},
                          {"10", nullptr},
                          {"43200", nullptr}};
    int channel = 0;
    for (const Case& c : cases) {
        // Three cases in a row expect the same text, so a warning left from the case before would
        // pass for a new one.
        m_prompts.ClearPrompts();
        m_page->m_editStayTime->setText(QString::fromLatin1(c.text));
        const int rows = m_page->m_tableAlarm->rowCount();
        DoubleClick(m_ids[0], channel);
        if (c.warning) {
            EXPECT_EQ(LastWarning(), QString::fromLatin1(c.warning)) << c.text;
            EXPECT_EQ(m_page->m_tableAlarm->rowCount(), rows);
        } else {
            EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0) << c.text;
            EXPECT_EQ(Column(3).last(), QString::fromLatin1(c.text));
            // Moves on only after an accepted add. The refused cases all try channel 0, which is
            // still free, so the warning can only be about the stay time; then 10 goes to channel
            // 0 and 43200 to channel 1.
            ++channel;
        }
    }
    // Editing the selected row: typing on the way to a valid stay stores only the valid one.
    m_page->slot_CellClicked(0, 0);
    m_page->m_editStayTime->clear();
    QTest::keyClicks(m_page->m_editStayTime, QStringLiteral("5"));
    // 5 is below the lower limit, so the row keeps the 10 it was added with.
    EXPECT_EQ(Column(3).first(), QStringLiteral("10"));
    QTest::keyClicks(m_page->m_editStayTime, QStringLiteral("0000"));  // 50, 500, 5000 taken; 50000 too long
    EXPECT_EQ(Column(3).first(), QStringLiteral("5000"));
    m_page->m_editStayTime->clear();
    QTest::keyClicks(m_page->m_editStayTime, QStringLiteral("120"));
    // On the way 1 is refused and 12 is stored, then replaced by 120; emptying the field before
    // that stored nothing.
    EXPECT_EQ(Column(3).first(), QStringLiteral("120"));
}

TEST_F(AlarmLinkTest, RefusedWindowAndDecoderChangesPutTheComboBackAndDecodersComeFromItemData)
{
    // Two decoders on the TV wall, one of them named like another's "name:channel" text.
    const int wallA = StoreDevice("Wall:1", 4);
    // Output 1 of this decoder reads "Wall:1", the other one's whole name, and cutting "Wall:1:2"
    // at its first colon would lead here instead of to wallA.
    const int wallB = StoreDevice("Wall", 4);
    m_store->m_tvWallDecoders[wallA] = nullptr;
    m_store->m_tvWallDecoders[wallB] = nullptr;
    // The page fills its decoder combo from the wall's map when told to, so this has to follow the
    // two entries. Their ids are enough; the values stay null.
    m_page->slot_updateDecoder();
    EditNewVideoSource();
    DoubleClick(m_ids[0], 0);
    DoubleClick(m_ids[0], 1);

    m_page->slot_CellClicked(1, 0);
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the test emits it itself. Item n of this combo is window n.
    m_page->m_cmbWndNo->setCurrentIndex(1);
    emit m_page->m_cmbWndNo->activated(1);  // window 1 belongs to the other row
    EXPECT_EQ(LastWarning(), QStringLiteral("Tip.Current window exits!"));
    EXPECT_EQ(m_page->m_cmbWndNo->currentIndex(), 2) << "the combo shows the row's own window again";
    m_page->m_cmbWndNo->setCurrentIndex(5);
    emit m_page->m_cmbWndNo->activated(5);
    EXPECT_EQ(Column(2).at(1), QStringLiteral("5"));

    // Row 0 takes output 2 of "Wall:1"; row 1 may not take it too.
    const auto link = [&](int row, int decoderId, int output) {
        m_page->slot_CellClicked(row, 0);
        const int entry = m_page->m_cmbDecoder->findData(static_cast<qlonglong>(decoderId));
        m_page->m_cmbDecoder->setCurrentIndex(entry);
        emit m_page->m_cmbDecoder->activated(entry);
        m_page->m_cmbDecoderChannel->setCurrentIndex(output + 1);
        emit m_page->m_cmbDecoderChannel->activated(output + 1);
    };
    link(0, wallA, 1);
    EXPECT_EQ(Column(5).at(0), QStringLiteral("Wall:1:2"));
    link(1, wallA, 1);
    EXPECT_EQ(LastWarning(), QStringLiteral("Tip.The decorder channel is used!"));
    // Row 1 had no output before the refusal, so the combo goes back to the item for none.
    EXPECT_EQ(m_page->m_cmbDecoderChannel->currentIndex(), 0);
    // Selecting row 0 again finds its decoder by id, not by splitting "Wall:1:2".
    m_page->slot_CellClicked(0, 0);
    EXPECT_EQ(m_page->m_cmbDecoder->currentData().toInt(), wallA);
    EXPECT_EQ(m_page->m_cmbDecoderChannel->currentIndex(), 2);
    ALARM_LINK_TARGET t{};
    // GetTarget returns 0 when it finds the target and fills in t. Channel 0 of the first device
    // is row 0, and its output is stored counted from 0.
    ASSERT_EQ(m_page->CurrentPolicy()->GetTarget(static_cast<uint32_t>(m_ids[0]), 0, &t), 0);
    EXPECT_EQ(t.Decoder, static_cast<uint32_t>(wallA));
    EXPECT_EQ(t.DecoderChanner, 1);
}

TEST_F(AlarmLinkTest, SaveWritesTheFileBeforeTheRestartQuestionAndCancelRestoresEveryKind)
{
    EditNewVideoSource();
    // With no target yet the save is refused and a warning takes its place.
    QTest::mouseClick(m_page->m_btnSave, Qt::LeftButton);
    EXPECT_EQ(LastWarning(), QStringLiteral("Tip.Please add at least one linkage object!"));
    DoubleClick(m_ids[0], 2);
    m_page->m_btnSound->setChecked(true);
    m_page->m_ckLinkSave->setChecked(true);
    m_page->m_cmbTimeAfter->setCurrentIndex(m_page->m_cmbTimeAfter->findText(QStringLiteral("100")));

    // A running backup is what makes the save ask about a restart. The state is set and the answer
    // queued before the click, as the question comes up inside it.
    CRuntimeState::Instance()->SetBackupState(BACKUP_STATE_RUNNING);
    QString fileWhenAsked;
    QSignalSpy restart(m_page.get(), &CAlarmLinkagePage::sig_sendBackProgressInfo);
    m_prompts.AnswerMessage(QMessageBox::Ok);
    // Qt calls slots in the order they were connected, so whatever SetUp's wiring attached to this
    // signal has run by the time the file is read here.
    QObject::connect(m_page.get(), &CAlarmLinkagePage::sig_saveAlarmSource, [&] { fileWhenAsked = FileText(); });
    QTest::mouseClick(m_page->m_btnSave, Qt::LeftButton);
    ASSERT_EQ(restart.count(), 1);
    EXPECT_EQ(restart.at(0).at(0).toInt(), 4);
    EXPECT_TRUE(fileWhenAsked.contains(QStringLiteral("Sound=\"1\""))) << fileWhenAsked.toStdString();
    // The lock is held for as long as the pointer is used, since it points into the shared
    // configuration and is no copy.
    m_store->Lock();
    const CAlarmLinkPolicy* shared = m_store->GetAlarmLinkConfig()->FindAlarmPolicy(static_cast<uint32_t>(m_ids[0]), 0, ALARM_KIND_MOTION);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->TimeAfter, 100);
    EXPECT_EQ(shared->TimeBefore, 0);
    EXPECT_EQ(shared->Sound, 1);
    EXPECT_EQ(shared->Targets().size(), 1u);
    m_store->Unlock();

    // Unsaved edits in two kinds go on Cancel.
    DoubleClick(m_ids[0], 3);
    m_page->m_cmbAlarmType->setCurrentIndex(2);
    DoubleClick(m_ids[0], 3);
    QTest::mouseClick(m_page->m_btnCancel, Qt::LeftButton);
    // The kind that had no policy at the last save has none again, and motion is back to its one
    // saved target, so Cancel reaches beyond the kind on screen.
    EXPECT_EQ(m_page->WorkingCopy()->GetPolicy(ALARM_KIND_VIDEO_LOSS), nullptr);
    EXPECT_EQ(m_page->WorkingCopy()->GetPolicy(ALARM_KIND_MOTION)->Targets().size(), 1u);
    CRuntimeState::Instance()->SetBackupState(BACKUP_STATE_STOPPED);
}

TEST_F(AlarmLinkTest, TheRecordTimeAfterTheAlarmIsStoredAsShownWithRecordingOff)
{
    // A new kind shows 20 s; saved with recording off, the file and a reload say 20 too.
    EditNewVideoSource();
    EXPECT_EQ(m_page->m_cmbTimeAfter->currentText(), QStringLiteral("20"));
    DoubleClick(m_ids[0], 1);
    ASSERT_FALSE(m_page->m_ckLinkSave->isChecked());
    QTest::mouseClick(m_page->m_btnSave, Qt::LeftButton);
    EXPECT_TRUE(FileText().contains(QStringLiteral("TimeAfter=\"20\""))) << FileText().toStdString();
    // The refresh and the new selection make the editor load the source again; without them the
    // combo would just show what it was left at.
    m_list->slot_refreshAllAlarmList();
    m_list->SetCurrentIndex(0);
    EXPECT_EQ(m_page->m_cmbTimeAfter->currentText(), QStringLiteral("20"));

    // Another time picked with recording still off is the one kept.
    m_page->m_cmbTimeAfter->setCurrentIndex(m_page->m_cmbTimeAfter->findText(QStringLiteral("80")));
    QTest::mouseClick(m_page->m_btnSave, Qt::LeftButton);
    m_store->Lock();
    const CAlarmLinkPolicy* shared = m_store->GetAlarmLinkConfig()->FindAlarmPolicy(static_cast<uint32_t>(m_ids[0]), 0, ALARM_KIND_MOTION);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->TimeAfter, 80);
    // The time is kept although recording stays off; the two are stored apart.
    EXPECT_EQ(shared->AlarmRecord, 0);
    m_store->Unlock();
    m_list->slot_refreshAllAlarmList();
    m_list->SetCurrentIndex(0);
    EXPECT_EQ(m_page->m_cmbTimeAfter->currentText(), QStringLiteral("80"));
}

}  // namespace
