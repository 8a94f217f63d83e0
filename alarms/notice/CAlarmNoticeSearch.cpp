// The search page of the notice dialog: the alarm log and the operation log of the operator.
#include "alarms/notice/CAlarmNoticeWidget.h"
#include "core/db/CLogDatabase.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "shell/widgets/CPromptService.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>

#include <memory>
#include <vector>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromLatin1(key));
}

struct KindItem {
    int kind;
    const char* key;
};
// Combo order follows this table, and each kind travels as item data, so rows can be reordered
// without touching the search; the first row is the one selected at start.
constexpr KindItem kKinds[] = {
    {ALARM_KIND_INPUT, "Alarm.AlarmSensor"},   {ALARM_KIND_MOTION, "Alarm.Motion"},
    {ALARM_KIND_VIDEO_BLIND, "Alarm.Shelter"}, {ALARM_KIND_VIDEO_LOSS, "Alarm.Lost"},
    {ALARM_KIND_DISK_FULL, "Alarm.DiskFul"},   {ALARM_KIND_DISK_ERROR, "Alarm.DiskError"},
    {ALARM_KIND_SOUND, "Alarm.SoundDetect"},   {ALARM_KIND_DISCONNECT, "Alarm.Disconnect"},
};

// Gives local time with the full date, since a search can span days and a bare clock time would be
// ambiguous.
QString DateTimeText(int64_t time)
{
    return QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QLabel* NewLabel(const char* name, const char* key, QWidget* parent)
{
    auto* label = new QLabel(Tr(key), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

}  // namespace

// Runs once, from the constructor, and needs m_searchPanel to exist because the grid and every
// control are parented to it. The signals are connected at points where filling the controls
// cannot run a slot too early.
void CAlarmNoticeWidget::BuildSearchPanel()
{
    auto* grid = new QGridLayout(m_searchPanel);
    grid->setContentsMargins(4, 4, 4, 4);
    m_radioAlarm = new QRadioButton(Tr("Alarm.AlarmInfo"), m_searchPanel);
    m_radioAlarm->setObjectName(QStringLiteral("m_radioAlarm"));
    m_radioOperate = new QRadioButton(Tr("Alarm.SysInfo"), m_searchPanel);
    m_radioOperate->setObjectName(QStringLiteral("m_radioOperate"));
    m_searchGroup = new QButtonGroup(this);
    // The ids 0 and 1 reach slot_btnSearchInfo as its argument and end up in m_nSearchType, where
    // 0 selects the alarm log and any other value the operation log.
    m_searchGroup->addButton(m_radioAlarm, 0);
    m_searchGroup->addButton(m_radioOperate, 1);
    m_radioAlarm->setChecked(true);
    // Set by hand because idClicked reports only user clicks, not setChecked.
    m_nSearchType = 0;
    m_btSearch = new QToolButton(m_searchPanel);
    m_btSearch->setObjectName(QStringLiteral("m_btSearch"));
    m_btSearch->setText(Tr("Alarm.Search"));
    m_btSearch->setFixedHeight(20);
    m_btSearch->setMaximumWidth(76);

    m_lbUser = NewLabel("m_lbUser", "Alarm.User", m_searchPanel);
    m_cmbUser = new QComboBox(m_searchPanel);
    m_cmbUser->setObjectName(QStringLiteral("m_cmbUser"));
    auto* kindLabel = NewLabel("m_lbAlarmType", "Alarm.AlarmType", m_searchPanel);
    kindLabel->setMaximumWidth(100);
    m_cmbAlarmType = new QComboBox(m_searchPanel);
    m_cmbAlarmType->setObjectName(QStringLiteral("m_cmbAlarmType"));
    m_cmbDevice = new QComboBox(m_searchPanel);
    m_cmbDevice->setObjectName(QStringLiteral("m_cmbDevice"));
    m_cmbDevice->setMinimumWidth(100);
    m_cmbChannel = new QComboBox(m_searchPanel);
    m_cmbChannel->setObjectName(QStringLiteral("m_cmbChannel"));
    const QString timeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    m_timeBeg = new QDateTimeEdit(m_searchPanel);
    m_timeBeg->setObjectName(QStringLiteral("m_timeBeg"));
    m_timeEnd = new QDateTimeEdit(m_searchPanel);
    m_timeEnd->setObjectName(QStringLiteral("m_timeEnd"));
    for (QDateTimeEdit* edit : {m_timeBeg, m_timeEnd}) {
        edit->setDisplayFormat(timeFormat);
        edit->setMinimumWidth(140);
    }

    grid->addWidget(m_radioAlarm, 0, 0);
    grid->addWidget(m_radioOperate, 0, 1, 1, 2);
    grid->addWidget(m_btSearch, 0, 5);
    grid->addWidget(m_lbUser, 1, 0);
    grid->addWidget(m_cmbUser, 1, 1);
    grid->addWidget(kindLabel, 1, 2);
    grid->addWidget(m_cmbAlarmType, 1, 3);
    grid->addWidget(NewLabel("m_lbDevice", "Alarm.Device", m_searchPanel), 1, 4);
    grid->addWidget(m_cmbDevice, 1, 5);
    grid->addWidget(NewLabel("m_lbChannel", "Alarm.ChannelNo", m_searchPanel), 1, 6);
    grid->addWidget(m_cmbChannel, 1, 7);
    grid->addWidget(NewLabel("m_lbStartTime", "Alarm.StartTime", m_searchPanel), 2, 0);
    grid->addWidget(m_timeBeg, 2, 1, 1, 3);
    grid->addWidget(NewLabel("m_lbEndTime", "Alarm.EndTime", m_searchPanel), 2, 4);
    grid->addWidget(m_timeEnd, 2, 5, 1, 3);
    connect(m_searchGroup, &QButtonGroup::idClicked, this, &CAlarmNoticeWidget::slot_btnSearchInfo);

    // Must come after m_lbUser and m_cmbUser are created, as it shows, hides and fills them.
    FillUserList();
    for (const KindItem& k : kKinds)
        m_cmbAlarmType->addItem(Tr(k.key), k.kind);
    m_cmbAlarmType->setCurrentIndex(0);
    // Records which channel count the channel list stands for: 0 means alarm inputs, anything else
    // all channels. FillChannels and slot_cmgTypeChange both read it that way.
    m_nChannelListType = 0;
    const QDate today = QDate::currentDate();
    // The default range is the whole current day, 00:00:00 to 23:59:59 local time, which passes
    // the begin-before-end test in SearchTimes.
    m_timeBeg->setDateTime(QDateTime(today, QTime(0, 0, 0)));
    m_timeEnd->setDateTime(QDateTime(today, QTime(23, 59, 59)));
    CDataManager* store = CDataManager::Instance();
    // The store keeps the cursor of this walk and a null pointer ends it. The id is stored as an
    // int, the same type FindDeviceIndex searches for.
    for (CDataManager::DevicePtr d = store->FirstDevice(); d; d = store->NextDevice())
        m_cmbDevice->addItem(QString::fromUtf8(d->DevName), static_cast<int>(d->ID));
    // activated fires only on a user's choice, so the addItem calls above and in slot_addDevice
    // leave the channel list alone. Until a device is picked or the kind changes, that list is
    // empty and a search passes channel -1.
    connect(m_cmbDevice, &QComboBox::activated, this, &CAlarmNoticeWidget::slot_cmbDevChange);
    // Connected after the kinds are added, because the first addItem into an empty combo already
    // changes the current index.
    connect(m_cmbAlarmType, &QComboBox::currentIndexChanged, this, &CAlarmNoticeWidget::slot_cmgTypeChange);
    connect(m_btSearch, &QToolButton::clicked, this, &CAlarmNoticeWidget::slot_btnSearchClicked);
}

void CAlarmNoticeWidget::FillUserList()
{
    CDataManager* store = CDataManager::Instance();
    // Decided before the folder check, so SearchUser has its answer even when this method returns
    // early. The comparison ignores case, so "Admin" counts too.
    m_isAdmin = store->GetCurrentUserName().compare(QStringLiteral("admin"), Qt::CaseInsensitive) == 0;
    QDir users(store->ProgramDir());
    if (!users.cd(QStringLiteral("../User"))) {
        CPromptService::Instance().Message(nullptr, QMessageBox::Warning, Tr("System.Prompt"), Tr("Tip.Can't find the user!"));
        return;
    }
    m_lbUser->setVisible(m_isAdmin);
    m_cmbUser->setVisible(m_isAdmin);
    if (!m_isAdmin)
        return;
    // The first item added to an empty combo becomes current, so an administrator's search names
    // "admin" until another operator is picked.
    m_cmbUser->addItem(QStringLiteral("admin"));
    CUserListXml* list = store->GetUserList();
    USER_LIST_ITEM item{};
    // Both calls return 0 while they deliver a user; any other value ends the loop. The same item
    // is refilled each time, so its name is copied into the combo before the next call.
    for (int more = list->GetFirstUser(&item); more == 0; more = list->GetNextUser(&item))
        m_cmbUser->addItem(QString::fromUtf8(item.UserName));
}

// Returns -1 when the device is not listed, which the device slots use to tell a known device from
// a new one.
int CAlarmNoticeWidget::FindDeviceIndex(long deviceId) const
{
    return m_cmbDevice->findData(static_cast<int>(deviceId));
}

// Kind 0 lists the device's alarm inputs, every other kind all its channels. The list is cleared
// before the lookup, so an unknown device leaves it empty instead of showing the previous device's
// channels.
void CAlarmNoticeWidget::FillChannels(long deviceId, int kind)
{
    m_cmbChannel->clear();
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(static_cast<int>(deviceId));
    if (!device)
        return;
    const int count = kind == 0 ? device->AlarmChannel : device->TotalChannel;
    // Operators see channels from 1 while the data stays zero-based: with a count of 4 the items
    // read 1 to 4 and carry 0 to 3.
    for (int c = 0; c < count; ++c)
        m_cmbChannel->addItem(QString::number(c + 1), c);
    m_cmbChannel->setCurrentIndex(count > 0 ? 0 : -1);
}

// The operation log is searched by user and time alone, so the kind, device and channel controls
// are disabled for it. Nothing is searched here; the choice takes effect at the next click on the
// search button.
void CAlarmNoticeWidget::slot_btnSearchInfo(int ntype)
{
    const bool alarm = ntype == 0;
    m_cmbAlarmType->setEnabled(alarm);
    m_cmbDevice->setEnabled(alarm);
    m_cmbChannel->setEnabled(alarm);
    m_strip->setVisible(alarm);
    m_nSearchType = ntype;
}

void CAlarmNoticeWidget::slot_cmbDevChange(int index)
{
    m_cmbChannel->clear();
    if (index < 0)
        return;
    FillChannels(m_cmbDevice->itemData(index).toInt(), m_nChannelListType);
}

// The channel list depends only on whether the kind is 0, so a move between two nonzero kinds
// returns early and keeps the operator's channel choice. Going from 0 to 3 refills the list and
// stores 3; from 3 to 5 nothing happens and 3 stays; from 5 to 0 the list is refilled with alarm
// inputs.
void CAlarmNoticeWidget::slot_cmgTypeChange(int index)
{
    const int kind = m_cmbAlarmType->itemData(index).toInt();
    if ((kind != 0 && m_nChannelListType != 0) || kind == m_nChannelListType)
        return;
    m_cmbChannel->clear();
    if (m_cmbDevice->currentIndex() >= 0)
        FillChannels(m_cmbDevice->currentData().toInt(), kind);
    m_nChannelListType = kind;
}

void CAlarmNoticeWidget::slot_addDevice(long lDevID)
{
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(static_cast<int>(lDevID));
    // The lookup makes a repeated announcement of the same device harmless: it is listed once.
    if (device && FindDeviceIndex(lDevID) < 0)
        m_cmbDevice->addItem(QString::fromUtf8(device->DevName), static_cast<int>(lDevID));
}

void CAlarmNoticeWidget::slot_delDevice(long lDevID, int /*nType*/)
{
    // The device's alarm history stays in the log: deleting a device is no reason to lose
    // what happened on it.
    const int index = FindDeviceIndex(lDevID);
    if (index >= 0)
        m_cmbDevice->removeItem(index);
}

void CAlarmNoticeWidget::slot_UpDateDevice(long lDevID)
{
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(static_cast<int>(lDevID));
    if (!device)
        return;
    const int index = FindDeviceIndex(lDevID);
    if (index >= 0)
        m_cmbDevice->setItemText(index, QString::fromUtf8(device->DevName));
    // An update may change the channel counts, so the channel list is rebuilt if this device is
    // the one selected. That puts the selection back on the first channel. With nothing listed and
    // nothing selected both indexes are -1, and the slot only clears the list.
    if (index == m_cmbDevice->currentIndex())
        slot_cmbDevChange(index);
}

void CAlarmNoticeWidget::slot_btnSearchClicked()
{
    // Emptied before the search, so a search that warns or finds nothing leaves no rows of an
    // earlier one behind.
    m_tableAlarm->clearContents();
    m_tableAlarm->setRowCount(0);
    if (m_nSearchType == 0)
        SearchAlarmLog();
    else
        SearchOperationLog();
}

void CAlarmNoticeWidget::Warn(const char* key)
{
    CPromptService::Instance().Message(this, QMessageBox::Warning, Tr("System.Prompt"), Tr(key));
}

// Fills both outputs even when it returns false. Equal times are refused: a range from 10:00:00 to
// 10:00:00 is not accepted.
bool CAlarmNoticeWidget::SearchTimes(int64_t* begin, int64_t* end) const
{
    *begin = m_timeBeg->dateTime().toSecsSinceEpoch();
    *end = m_timeEnd->dateTime().toSecsSinceEpoch();
    return *begin < *end;
}

QString CAlarmNoticeWidget::SearchUser() const
{
    // Only the administrator names another operator; the log of anyone else is their own,
    // whatever the (hidden) combo holds.
    return m_isAdmin && m_cmbUser->currentIndex() >= 0 ? m_cmbUser->currentText() : QString();
}

// Returns -1 when a choice is missing or the times are wrong, otherwise the count the database
// reported. Only the first problem found is shown, in the order device, kind, time.
int CAlarmNoticeWidget::SearchAlarmLog()
{
    int64_t begin = 0;
    int64_t end = 0;
    const bool timesRight = SearchTimes(&begin, &end);
    if (m_cmbDevice->currentIndex() < 0) {
        Warn("Tip.Please select one device!");
        return -1;
    }
    if (m_cmbAlarmType->currentIndex() < 0) {
        Warn("Tip.Please select the search alarm type!");
        return -1;
    }
    if (!timesRight) {
        Warn("Tip.Please make sure the search time is right!");
        return -1;
    }
    // Sized, not merely reserved, because the query writes through the raw pointer in out and
    // knows only the limit.
    std::vector<ALARM_INFO> found(kSearchLimit);
    ALARM_LOG_QUERY query;
    query.userName = SearchUser();
    query.deviceId = m_cmbDevice->currentData().toInt();
    // -1 stands for no channel selected, as for a device with no channels of the chosen sort.
    query.channel = m_cmbChannel->currentIndex() >= 0 ? m_cmbChannel->currentData().toInt() : -1;
    query.kind = m_cmbAlarmType->currentData().toInt();
    query.begin = begin;
    query.end = end;
    query.limit = kSearchLimit;
    query.out = found.data();
    const int count = CDataManager::Instance()->GetLogDatabase()->QueryAlarms(query);
    if (count < 1) {
        Warn("Tip.No log info!");
        return count;
    }
    const QString kindText = m_cmbAlarmType->currentText();
    // The bound keeps the loop inside the buffer should the reported count exceed it: a count of
    // 350 still reads 200 elements.
    for (int i = 0; i < std::min(count, kSearchLimit); ++i) {
        ALARM_INFO info = found[static_cast<size_t>(i)];
        info.id = 0;  // names no pool record: a click on the row marks nothing
        // The log outlives its devices, so a deleted device is expected here and shows as empty
        // brackets.
        const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(info.deviceId);
        const QString text = Tr("Alarm.Device") + QStringLiteral("[%1].").arg(device ? QString::fromUtf8(device->DevName) : QString()) +
                             Tr("Alarm.Channel") + QStringLiteral("[%1].").arg(info.channel + 1) + kindText;
        InsertRow(0, info.time, text, false);
        // InsertRow puts the new row on top, so row 0 is the one just added. Its clock time is
        // replaced by the full date, and its id is cleared; an empty variant reads back as 0 in
        // slot_CellClicked.
        QTableWidgetItem* timeItem = m_tableAlarm->item(0, 0);
        timeItem->setText(DateTimeText(info.time));
        timeItem->setData(kIdRole, QVariant());
    }
    return count;
}

int CAlarmNoticeWidget::SearchOperationLog()
{
    int64_t begin = 0;
    int64_t end = 0;
    if (!SearchTimes(&begin, &end)) {
        Warn("Tip.Please make sure the search time is right!");
        return -1;
    }
    std::vector<ALARM_INFO> records(kSearchLimit);
    std::vector<OPERATE_LOG_INFO> entries(kSearchLimit);
    // Each entry only points to its record, so it is given one from this local buffer before the
    // query runs. The records vector must not be resized afterwards and must live until the rows
    // are built.
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].info = &records[i];
    OPERATE_LOG_QUERY query;
    query.userName = SearchUser();
    query.begin = begin;
    query.end = end;
    query.limit = kSearchLimit;
    query.out = entries.data();
    const int count = CDataManager::Instance()->GetLogDatabase()->QueryOperations(query);
    if (count < 1) {
        Warn("Tip.No log info!");
        return count;
    }
    for (int i = 0; i < std::min(count, kSearchLimit); ++i) {
        const OPERATE_LOG_INFO& entry = entries[static_cast<size_t>(i)];
        auto* timeItem = new QTableWidgetItem(DateTimeText(entry.info->time));
        // The length is capped at the array size, so a text that fills the whole array without a
        // terminator is not read past its end.
        auto* textItem = new QTableWidgetItem(QString::fromUtf8(entry.text, static_cast<qsizetype>(qstrnlen(entry.text, sizeof entry.text))));
        // The rows are built here without InsertRow, so they carry no id and keep the default
        // colour instead of the red and black of alarms.
        m_tableAlarm->insertRow(0);
        m_tableAlarm->setItem(0, 0, timeItem);
        m_tableAlarm->setItem(0, 1, textItem);
    }
    return count;
}
