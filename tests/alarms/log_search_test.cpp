// The notice dialog's search page, driven as the operator drives it, over a real log database.
#include "AlarmsFixture.h"

#include "alarms/notice/CAlarmNoticeWidget.h"
#include "core/formats/users/UserListItem.h"
#include "shell/widgets/CScriptedPrompts.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <cstring>
#include <memory>

namespace {

// Each test writes alarms or operation lines straight into the store's log database, opens the
// dialog on its search page, sets the filters through the widgets and reads the table or the last
// warning. The rows come from the database, not from the list of live alarms. All times are built
// on m_day, so the logged entries and the searched range share one date.
class LogSearchTest : public AlarmsFixture {
protected:
    void SetUp() override
    {
        AlarmsFixture::SetUp();
        m_gate = StoreDevice("Gate", 4);  // 4 video channels, 2 alarm inputs
        m_yard = StoreDevice("Yard", 8);
        m_day = QDate::currentDate();
    }
    void TearDown() override
    {
        // The dialog is destroyed before the base fixture takes down the store it searches.
        m_dialog.reset();
        AlarmsFixture::TearDown();
    }
    // Opens the search page; unless `keepDefault`, its range is the whole of m_day, as the
    // operator sets it. A test that runs over midnight thus still searches the day it logged to.
    void Open(bool keepDefault = false)
    {
        m_dialog = std::make_unique<CAlarmNoticeWidget>();
        m_dialog->show();
        // A real click on the page button, so the dialog's own page switch runs as it does for the
        // operator.
        QTest::mouseClick(m_dialog->PageButton(NOTICE_PAGE_INFO_SEARCH), Qt::LeftButton);
        if (!keepDefault) {
            m_dialog->BeginEdit()->setDateTime(QDateTime(m_day, QTime(0, 0, 0)));
            m_dialog->EndEdit()->setDateTime(QDateTime(m_day, QTime(23, 59, 59)));
        }
    }
    // A moment of the day the test logs to and searches.
    int64_t At(int h, int m = 0, int s = 0) const { return QDateTime(m_day, QTime(h, m, s)).toSecsSinceEpoch(); }
    // Takes the channel counted from 0, as the database keeps it. The assertion ends only this
    // helper, so after a failed write the test is marked failed but runs on.
    void LogAlarm(int device, int channel, int kind, int64_t time)
    {
        ALARM_INFO info;
        info.deviceId = device;
        info.channel = static_cast<uint8_t>(channel);
        info.kind = static_cast<uint8_t>(kind);
        info.alarm = 1;
        info.time = time;
        ASSERT_TRUE(m_store->GetLogDatabase()->AddAlarm(info));
    }
    void LogLine(const char* text, int64_t time)
    {
        ALARM_INFO info;
        info.kind = ALARM_KIND_SYSTEM_INFO;
        info.time = time;
        OPERATE_LOG_INFO entry;
        // The entry only points at the info, which therefore has to live until AddOperation
        // returns.
        entry.info = &info;
        std::strncpy(entry.text, text, sizeof entry.text - 1);
        ASSERT_TRUE(m_store->GetLogDatabase()->AddOperation(entry));
    }
    void Search() { QTest::mouseClick(m_dialog->SearchButton(), Qt::LeftButton); }
    QTableWidget* Table() const { return m_dialog->Table(); }
    QString LastWarning() const { return m_prompts.Last(CScriptedPrompts::Kind::Message).text; }
    // Relies on the index change to update the channel list. Choosing the index that is already
    // current signals nothing.
    void ChooseKind(int index) { m_dialog->KindCombo()->setCurrentIndex(index); }
    void ChooseDevice(int index)
    {
        m_dialog->DeviceCombo()->setCurrentIndex(index);
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so it is
        // emitted by hand.
        emit m_dialog->DeviceCombo()->activated(index);
    }
    QStringList Items(QComboBox* combo) const
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }

    CScriptedPrompts m_prompts;
    QDate m_day;  // today, as the test began
    int m_gate = 0;
    int m_yard = 0;
    std::unique_ptr<CAlarmNoticeWidget> m_dialog;
};

// Five alarms surround the default filter of input alarms, first device, all channels and today.
// Each one left out differs from the filter in a single respect, so a wrong row count points to
// the condition that failed.
TEST_F(LogSearchTest, TheFirstSearchCoversEveryChannelOfTheFirstDeviceForTodayAndListsNewestReturnedOnTop)
{
    // The page opens on the whole of today.
    const QDate before = QDate::currentDate();
    Open(true);
    const QDate after = QDate::currentDate();
    // The day is taken from the dialog, so the alarms below fall into the range it shows.
    m_day = m_dialog->BeginEdit()->date();
    EXPECT_TRUE(m_day == before || m_day == after) << m_day.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(m_dialog->BeginEdit()->time(), QTime(0, 0, 0));
    EXPECT_EQ(m_dialog->EndEdit()->dateTime(), QDateTime(m_day, QTime(23, 59, 59)));

    LogAlarm(m_gate, 0, ALARM_KIND_INPUT, At(0, 0, 0));      // first second: included
    LogAlarm(m_gate, 1, ALARM_KIND_INPUT, At(12));
    LogAlarm(m_gate, 1, ALARM_KIND_MOTION, At(12));          // other kind
    LogAlarm(m_yard, 1, ALARM_KIND_INPUT, At(12));           // other device
    LogAlarm(m_gate, 0, ALARM_KIND_INPUT, At(23, 59, 59));   // last second: excluded
    EXPECT_EQ(m_dialog->DeviceCombo()->currentText(), QStringLiteral("Gate"));
    // The channel list stays empty until a device is picked, and the search then covers all
    // channels of the device.
    EXPECT_EQ(m_dialog->ChannelCombo()->count(), 0);
    Search();
    // The start of the range is included and its end is not, which leaves the alarms of 00:00:00
    // and 12:00:00.
    ASSERT_EQ(Table()->rowCount(), 2);
    EXPECT_EQ(Table()->item(0, 0)->text(), QDateTime::fromSecsSinceEpoch(At(12)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    // The later alarm is on top, and its stored channel 1 is shown as 2.
    EXPECT_EQ(Table()->item(0, 1)->text(), QStringLiteral("Alarm.Device[Gate].Alarm.Channel[2].Alarm.AlarmSensor"));
    EXPECT_EQ(Table()->item(1, 0)->foreground().color(), QColor(Qt::red));
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);

    // A search row names no live record: a click on it marks nothing handled.
    ALARM_INFO* live = NewRecord(m_gate, 0, ALARM_KIND_INPUT, At(1));
    // The cell signal is emitted directly for both rows. The live record exists so that a click
    // wrongly tied to it would show in its released field.
    Table()->cellClicked(0, 0);
    Table()->cellClicked(1, 0);
    EXPECT_EQ(live->released, 0);
    EXPECT_FALSE(Table()->item(0, 0)->data(CAlarmNoticeWidget::kIdRole).isValid());
}

// Each case breaks one or more conditions and expects the first warning in the order device, time
// range, empty result. The first case breaks two at once and must report the device. The operation
// log checks the time range as well.
TEST_F(LogSearchTest, RefusedSearchesWarnInOrderAndLeaveTheTableEmpty)
{
    struct Case {
        bool noDevices;
        bool sameTimes;
        int searchType;
        const char* warning;
    };
    const Case cases[] = {
        {true, true, 0, "Tip.Please select one device!"},
        {false, true, 0, "Tip.Please make sure the search time is right!"},
        {false, true, 1, "Tip.Please make sure the search time is right!"},
        {false, false, 0, "Tip.No log info!"},
        {false, false, 1, "Tip.No log info!"},
    };
    for (const Case& c : cases) {
        Open();
        if (c.noDevices) {
            // Removes the devices from the dialog only; the store keeps them.
            m_dialog->slot_delDevice(m_gate, 0);
            m_dialog->slot_delDevice(m_yard, 0);
        }
        if (c.sameTimes)
            m_dialog->EndEdit()->setDateTime(m_dialog->BeginEdit()->dateTime());
        QTest::mouseClick(c.searchType ? m_dialog->OperateRadio() : m_dialog->AlarmRadio(), Qt::LeftButton);
        // Leaves three stale rows in the table, so the final check proves that the search cleared
        // them.
        Table()->setRowCount(3);
        Search();
        EXPECT_EQ(LastWarning(), QString::fromLatin1(c.warning));
        EXPECT_EQ(Table()->rowCount(), 0);
    }
}

// Logs 230 alarms one second apart, from 10:00:00 to 10:03:49, all inside the searched day and so
// more than the limit.
TEST_F(LogSearchTest, AtMostTwoHundredRowsAreShown)
{
    for (int i = 0; i < 230; ++i)
        LogAlarm(m_gate, 0, ALARM_KIND_INPUT, At(10) + i);
    Open();
    Search();
    EXPECT_EQ(Table()->rowCount(), CAlarmNoticeWidget::kSearchLimit);
}

// The list is rebuilt when the device changes or when the kind moves between input and video,
// because the two count different channels: the gate has 2 inputs and 4 video channels. A move
// between two video kinds must keep the operator's selection.
TEST_F(LogSearchTest, TheChannelListFollowsDeviceAndTheSwitchBetweenInputAndVideoKinds)
{
    Open();
    ChooseDevice(0);
    EXPECT_EQ(Items(m_dialog->ChannelCombo()), (QStringList{"1", "2"})) << "alarm inputs";
    ChooseKind(1);  // motion: video channels
    EXPECT_EQ(Items(m_dialog->ChannelCombo()), (QStringList{"1", "2", "3", "4"}));
    // A choice other than the first, so that a rebuilt list would show by losing it.
    m_dialog->ChannelCombo()->setCurrentIndex(2);
    ChooseKind(2);  // blind: still video, kept as it is
    EXPECT_EQ(m_dialog->ChannelCombo()->currentIndex(), 2);
    ChooseKind(0);
    EXPECT_EQ(Items(m_dialog->ChannelCombo()), (QStringList{"1", "2"}));
    ChooseKind(1);
    ChooseDevice(1);
    EXPECT_EQ(m_dialog->ChannelCombo()->count(), 8);

    // Two neighbouring channels are logged and one is searched. Index 5 stands for stored channel
    // 5, which the row shows as 6.
    LogAlarm(m_yard, 5, ALARM_KIND_MOTION, At(9));
    LogAlarm(m_yard, 4, ALARM_KIND_MOTION, At(9));
    m_dialog->ChannelCombo()->setCurrentIndex(5);
    Search();
    ASSERT_EQ(Table()->rowCount(), 1);
    EXPECT_TRUE(Table()->item(0, 1)->text().contains(QStringLiteral("[6]")));
}

// Operation lines belong to no kind, device or channel, so those filters are disabled and the
// alarm strip is hidden. Going back to the alarm search must restore them.
TEST_F(LogSearchTest, OperationSearchDisablesTheAlarmFiltersAndListsLinesInDefaultColours)
{
    LogLine("Logged in", At(8));
    LogLine("Opened a window", At(9));
    Open();
    QTest::mouseClick(m_dialog->OperateRadio(), Qt::LeftButton);
    EXPECT_EQ(m_dialog->SearchType(), 1);
    EXPECT_FALSE(m_dialog->KindCombo()->isEnabled());
    EXPECT_FALSE(m_dialog->DeviceCombo()->isEnabled());
    EXPECT_FALSE(m_dialog->ChannelCombo()->isEnabled());
    EXPECT_TRUE(m_dialog->AlarmStrip()->isHidden());
    Search();
    ASSERT_EQ(Table()->rowCount(), 2);
    // The line from 9 o'clock stands above the one from 8, newest first as for alarms.
    EXPECT_EQ(Table()->item(0, 1)->text(), QStringLiteral("Opened a window"));
    EXPECT_NE(Table()->item(0, 1)->foreground().color(), QColor(Qt::red));
    QTest::mouseClick(m_dialog->AlarmRadio(), Qt::LeftButton);
    EXPECT_TRUE(m_dialog->KindCombo()->isEnabled());
    EXPECT_FALSE(m_dialog->AlarmStrip()->isHidden());
}

// Each operator's log is a table of its own. The alarm is written under guard, then looked for
// first as an ordinary operator and then as the administrator.
TEST_F(LogSearchTest, OnlyTheAdministratorSearchesOtherOperatorsLogs)
{
    // Another operator's alarm, in that operator's own table.
    CLogDatabase* db = m_store->GetLogDatabase();
    // The user name selects the table that later writes go to, so it is set and the tables are
    // created before the alarm is logged. The name is set back to tester afterwards.
    db->SetUserName(QStringLiteral("guard"));
    db->CreateTables();
    LogAlarm(m_gate, 0, ALARM_KIND_INPUT, At(7));
    db->SetUserName(QStringLiteral("tester"));
    USER_LIST_ITEM guard{};
    std::strcpy(guard.UserName, "guard");
    ASSERT_GT(m_store->GetUserList()->AddUser(&guard), 0);

    // An ordinary operator sees no user list; even a name slipped into it is not searched.
    Open();
    EXPECT_TRUE(m_dialog->UserCombo()->isHidden());
    // Puts the name into the hidden list, to show that the search depends on who is logged in and
    // not only on what the list holds.
    m_dialog->UserCombo()->addItem(QStringLiteral("guard"));
    m_dialog->UserCombo()->setCurrentIndex(0);
    Search();
    EXPECT_EQ(Table()->rowCount(), 0);
    EXPECT_EQ(LastWarning(), QStringLiteral("Tip.No log info!"));

    // The administrator, in any case of letters, picks the operator.
    m_dialog.reset();
    // The store's operator gives the rights, while the database's user name chooses the table, so
    // both are changed before the dialog is opened again.
    ASSERT_TRUE(m_store->SetOperator(QStringLiteral("AdMin"), m_root.filePath("User")));
    db->SetUserName(QStringLiteral("admin"));
    db->CreateTables();
    Open();
    EXPECT_FALSE(m_dialog->UserCombo()->isHidden());
    EXPECT_EQ(Items(m_dialog->UserCombo()), (QStringList{"admin", "guard"}));
    Search();
    // The administrator's own name comes first in the list and is searched by default; that table
    // holds no alarms.
    EXPECT_EQ(Table()->rowCount(), 0);
    m_dialog->UserCombo()->setCurrentIndex(1);
    Search();
    EXPECT_EQ(Table()->rowCount(), 1);
}

// The dialog keeps its own device list and follows the store only through its slots, so each
// change is made in the store first and then reported to the dialog.
TEST_F(LogSearchTest, DeviceUpkeepKeepsTheDeletedDevicesHistoryAndFollowsRenames)
{
    LogAlarm(m_gate, 0, ALARM_KIND_INPUT, At(6));
    Open();
    ChooseDevice(0);
    ASSERT_EQ(m_dialog->ChannelCombo()->count(), 2);
    m_store->DeleteDevice(m_gate);
    m_dialog->slot_delDevice(m_gate, 0);
    EXPECT_EQ(Items(m_dialog->DeviceCombo()), (QStringList{"Yard"}));
    EXPECT_EQ(LoggedAlarms(ALARM_KIND_INPUT).size(), 1u) << "the history stays";

    // Renaming the selected device renames its item and rebuilds its channels.
    ASSERT_TRUE(m_store->ModifyDevice(m_yard, [](DEVICE_INFO& d) {
        CopyFixedText(d.DevName, "Back yard");
        // The input kind is selected, so the rebuilt channel list must take its length from this
        // count.
        d.AlarmChannel = 3;
    }));
    m_dialog->slot_UpDateDevice(m_yard);
    EXPECT_EQ(m_dialog->DeviceCombo()->currentText(), QStringLiteral("Back yard"));
    EXPECT_EQ(m_dialog->ChannelCombo()->count(), 3);
    const int added = StoreDevice("Door");
    m_dialog->slot_addDevice(added);
    // A second notice for the same device must not add a second item.
    m_dialog->slot_addDevice(added);
    EXPECT_EQ(Items(m_dialog->DeviceCombo()), (QStringList{"Back yard", "Door"}));
}

}  // namespace
