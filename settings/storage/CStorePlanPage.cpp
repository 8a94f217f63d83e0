/*
 * Edits the backup plan: which channels are recorded and in which periods of the week. LoadPlan
 * copies the store's two plan models into the form, the channel list and the week grid; edits stay
 * in the page until Save writes them into the models and both files. Channels come from the device
 * tree: a click remembers an entry, and the add button or a double click turns it into a row.
 * m_channels, m_deviceRows and the list widget describe the same rows and must change together.
 * Device changes rename rows and refit the tree's column.
 */
#include "settings/storage/CStorePlanPage.h"

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/util/CClock.h"
#include "core/store/CDeviceEvents.h"
#include "devices/tree/CMyDeviceListModel.h"
#include "devices/tree/Tree_Item_Node.h"
#include "settings/storage/CCameraItem.h"
#include "settings/storage/CStorePlanTable.h"
#include "settings/storage/TreeRowsWidth.h"
#include "shell/widgets/CMyFilterProxyModel.h"
#include "shell/widgets/CMyFilterTreeView.h"
#include "shell/widgets/CPromptService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcStorePlan, "orvane.settings.storeplan")

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromLatin1(key));
}

// The object name is more than a label: connectSlotsByName finds addCamera by it.
template <typename T>
T* Named(QWidget* parent, const char* name)
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The device column is at least as wide as leaves the week grid whole in the main window's
// first size, and grows with the names of its devices and channels up to this much; there the
// plan beside it scrolls, and a name longer still scrolls the tree sideways, never cut short.
constexpr int kSearchMinWidth = 150;
constexpr int kSearchMaxWidth = 320;

// Identity includes the type, so an alarm input and a video channel with the same number stay two
// entries. ContainsChannel is deliberately wider and leaves the type out.
bool SameEntry(const STORE_PLAN_CHANNEL& a, const STORE_PLAN_CHANNEL& b)
{
    return a.deviceId == b.deviceId && a.channel == b.channel && a.channelType == b.channelType;
}

}  // namespace

CStorePlanPage::CStorePlanPage(QWidget* parent) : QWidget(parent)
{
    BuildForm();
    // Hidden, but still in use: LoadPlan fills these fields and Save reads them, so the plan's
    // values pass through them unchanged.
    for (QWidget* w : {static_cast<QWidget*>(m_lbPlanName), static_cast<QWidget*>(m_taskName),
                       static_cast<QWidget*>(m_lbPackInterval), static_cast<QWidget*>(m_cmbPlanPackettime),
                       static_cast<QWidget*>(m_lbAlarmRdTime), static_cast<QWidget*>(m_EditAlarmPacketTime),
                       static_cast<QWidget*>(m_ckbOverWrite)})
        w->hide();
    // The validator limits typing only. setText does not apply it, so a stored value outside 5 to
    // 999 is still shown and saved back as it was.
    m_EditAlarmPacketTime->setValidator(new QIntValidator(5, 999, m_EditAlarmPacketTime));
    m_TreeDevice->setModel(CMyDeviceListModel::Instance());
    // Devices come, go and are renamed, and logins name the channels: the column follows, once
    // for all the rows one change touched.
    QAbstractItemModel* devices = CMyDeviceListModel::Instance();
    connect(devices, &QAbstractItemModel::rowsInserted, this, &CStorePlanPage::ScheduleFit);
    connect(devices, &QAbstractItemModel::rowsRemoved, this, &CStorePlanPage::ScheduleFit);
    connect(devices, &QAbstractItemModel::dataChanged, this, &CStorePlanPage::ScheduleFit);
    connect(devices, &QAbstractItemModel::modelReset, this, &CStorePlanPage::ScheduleFit);
    connect(devices, &QAbstractItemModel::layoutChanged, this, &CStorePlanPage::ScheduleFit);
    // Must be filled before LoadPlan, which selects by index and would find an empty box
    // otherwise.
    m_cmbPlanPackettime->addItems({QStringLiteral("15"), QStringLiteral("30"), QStringLiteral("45"), QStringLiteral("60")});

    m_treeEntry.reset();
    connect(m_TreeDevice, &QTreeView::doubleClicked, this, &CStorePlanPage::slot_DbClickDeviceTree);
    connect(m_TreeDevice, &QTreeView::clicked, this, &CStorePlanPage::slot_ClickDeviceTree);
    connect(m_btnSavePlan, &QToolButton::clicked, this, [this] { slot_SaveStoragePlan(); });
    connect(m_btnCancel, &QToolButton::clicked, this, &CStorePlanPage::slot_CancelStoragePlan);
    connect(CDeviceEvents::Instance(), &CDeviceEvents::sig_UpdateDevice, this, &CStorePlanPage::slot_UpdateDevice);
    // Makes the connection from addCamera to on_addCamera_clicked; the other buttons are connected
    // by hand above.
    QMetaObject::connectSlotsByName(this);

    LoadPlan();
    Retranslate();
    FitDeviceColumn();
}

CStorePlanPage::~CStorePlanPage() = default;

void CStorePlanPage::showEvent(QShowEvent* event)
{
    // Frames and scroll bars have their final sizes once the style has polished the page.
    FitDeviceColumn();
    QWidget::showEvent(event);
}

// The first change of a burst queues one fit, and later ones return at the flag until that fit has
// run. The queued call waits for the event loop, so it measures the rows after the whole burst,
// and Qt drops it if the page is destroyed first.
void CStorePlanPage::ScheduleFit()
{
    if (m_fitPending)
        return;
    m_fitPending = true;
    QMetaObject::invokeMethod(this, &CStorePlanPage::FitDeviceColumn, Qt::QueuedConnection);
}

void CStorePlanPage::FitDeviceColumn()
{
    // Cleared before measuring, so a change that arrives from here on queues a new fit.
    m_fitPending = false;
    // Measured on the source model and not on the filtered view, so the width does not depend on
    // the filter text.
    const int rows = TreeRowsWidth(m_TreeDevice, m_TreeDevice->FilterModel()->sourceModel());
    const QMargins margins = m_search->layout()->contentsMargins();
    // The vertical scroll bar's room is kept also while it is not needed, so that opening a
    // device never narrows its rows.
    const int need = rows + 2 * m_TreeDevice->frameWidth() + m_TreeDevice->verticalScrollBar()->sizeHint().width() +
                     margins.left() + margins.right();
    // A need of 130 gives 150, 240 gives 240, and 400 gives 320 with the header branch below
    // making the tree scroll.
    m_search->setFixedWidth(std::clamp(need, kSearchMinWidth, kSearchMaxWidth));
    // The one column spans the tree; where its widest row needs more than the column may
    // grow to, it is as wide as that row and the tree scrolls sideways.
    QHeaderView* header = m_TreeDevice->header();
    if (need > kSearchMaxWidth) {
        // Stretching must be off before the resize, because a stretched last section takes its
        // width from the view and not from resizeSection.
        header->setStretchLastSection(false);
        header->resizeSection(0, rows);
    } else if (!header->stretchLastSection()) {
        // A stretched column keeps the width it had before; it grows over the tree from narrow.
        header->resizeSection(0, header->minimumSectionSize());
        header->setStretchLastSection(true);
    }
}

void CStorePlanPage::BuildForm()
{
    resize(789, 600);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);

    m_search = Named<QWidget>(this, "search");
    m_search->setFixedWidth(kSearchMinWidth);  // then as its rows need (FitDeviceColumn)
    auto* searchLayout = new QVBoxLayout(m_search);
    m_TreeDevice = Named<CMyFilterTreeView>(m_search, "m_TreeDevice");
    m_addCamera = Named<QPushButton>(m_search, "addCamera");
    m_addCamera->setMinimumSize(119, 26);
    m_addCamera->setIcon(QIcon(QStringLiteral(":/resources/images/arrow_left_green.png")));
    searchLayout->addWidget(m_TreeDevice);
    searchLayout->addWidget(m_addCamera);

    auto* center = Named<QWidget>(this, "center");
    auto* centerLayout = new QVBoxLayout(center);
    centerLayout->setContentsMargins(4, 4, 4, 4);
    auto* top = Named<QWidget>(center, "top");
    top->setMinimumHeight(68);
    auto* topGrid = new QGridLayout(top);
    m_lbPlanName = Named<QLabel>(top, "m_lbPlanName");
    m_taskName = Named<QLineEdit>(top, "m_taskName");
    m_taskName->setMinimumWidth(200);
    m_lbPackInterval = Named<QLabel>(top, "m_lbPackInterval");
    m_cmbPlanPackettime = Named<QComboBox>(top, "m_cmbPlanPackettime");
    m_lbAlarmRdTime = Named<QLabel>(top, "m_lbAlarmRdTime");
    m_EditAlarmPacketTime = Named<QLineEdit>(top, "m_EditAlarmPacketTime");
    m_EditAlarmPacketTime->setMaximumWidth(100);
    m_ckbOverWrite = Named<QCheckBox>(top, "m_ckbOverWrite");
    topGrid->addWidget(m_lbPlanName, 0, 0);
    topGrid->addWidget(m_taskName, 0, 1, 1, 3);
    topGrid->addWidget(m_lbPackInterval, 1, 0);
    topGrid->addWidget(m_cmbPlanPackettime, 1, 1);
    topGrid->addWidget(m_lbAlarmRdTime, 1, 2);
    topGrid->addWidget(m_EditAlarmPacketTime, 1, 3);
    topGrid->addWidget(m_ckbOverWrite, 1, 4);

    auto* mid = Named<QWidget>(center, "mid");
    mid->setMinimumHeight(305);
    auto* midGrid = new QGridLayout(mid);
    midGrid->setHorizontalSpacing(15);
    midGrid->setContentsMargins(0, 0, 0, 0);
    m_lbRecordPlanTime = Named<QLabel>(mid, "m_lbRecordPlanTime");
    midGrid->addWidget(m_lbRecordPlanTime, 0, 0);
    midGrid->addWidget(Named<QLabel>(mid, "label_6"), 0, 1);
    m_table = new CStorePlanTable(mid);
    midGrid->addWidget(m_table, 1, 0, 1, 2);

    auto* cameras = Named<QWidget>(center, "cameras");
    auto* camerasLayout = new QVBoxLayout(cameras);
    m_lbCamersApply = Named<QLabel>(cameras, "m_lbCamersApply");
    m_CameraList = Named<QListWidget>(cameras, "CameraList");
    m_CameraList->setMinimumHeight(105);
    QFont small = m_CameraList->font();
    small.setPointSize(8);
    m_CameraList->setFont(small);
    // Left-to-right flow with wrapping lays the rows out as tiles, and Adjust arranges them again
    // whenever the list is resized.
    m_CameraList->setFlow(QListView::LeftToRight);
    m_CameraList->setWrapping(true);
    m_CameraList->setMovement(QListView::Static);
    m_CameraList->setSpacing(1);
    m_CameraList->setResizeMode(QListView::Adjust);
    m_CameraList->setSortingEnabled(true);
    camerasLayout->addWidget(m_lbCamersApply);
    camerasLayout->addWidget(m_CameraList);

    centerLayout->addWidget(top);
    centerLayout->addWidget(mid);
    centerLayout->addWidget(cameras);

    auto* bottom = Named<QWidget>(this, "bottom");
    bottom->setFixedHeight(30);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 8, 0);
    bottomLayout->addStretch();
    m_btnSavePlan = Named<QToolButton>(bottom, "m_btnSavePlan");
    m_btnCancel = Named<QToolButton>(bottom, "m_btnCancel");
    m_btnSavePlan->setFixedSize(100, 24);
    m_btnCancel->setFixedSize(100, 24);
    bottomLayout->addWidget(m_btnSavePlan);
    bottomLayout->addWidget(m_btnCancel);

    // The week grid keeps the size it is drawn at: where the window leaves the plan less room
    // than that, the plan scrolls inside the page instead of widening the main window.
    auto* planArea = Named<QScrollArea>(this, "planArea");
    planArea->setFrameShape(QFrame::NoFrame);
    // The plan fills the area when there is room and stops shrinking at its minimum size, from
    // where the scroll bars take over.
    planArea->setWidgetResizable(true);
    planArea->setWidget(center);
    // The plan and the device column share grid rows 0 and 1 side by side, and the button bar
    // takes row 2 under both. The bar is outside the scroll area, so Save and Cancel stay visible
    // while the plan scrolls.
    grid->addWidget(planArea, 0, 0, 2, 1);
    grid->addWidget(m_search, 0, 1, 2, 1);
    grid->addWidget(bottom, 2, 0, 1, 2);
}

// Touches captions only, so the loaded plan and unsaved edits survive a call.
void CStorePlanPage::Retranslate()
{
    m_lbPlanName->setText(Tr("Storage.PlanName:"));
    m_lbPackInterval->setText(Tr("Storage.PackInterval:"));
    m_lbAlarmRdTime->setText(Tr("Storage.AlarmRecordingTime:"));
    m_ckbOverWrite->setText(Tr("Storage.OverwritedEnable"));
    m_lbRecordPlanTime->setText(Tr("Storage.TimeApplied"));
    m_lbCamersApply->setText(Tr("Storage.CamersApplied"));
    m_addCamera->setText(Tr("Storage.AddCamera"));
    m_btnSavePlan->setText(Tr("Storage.SavePlan"));
    m_btnCancel->setText(Tr("Storage.Cancel"));
}

// The channel index counts from 0 and the name from 1: channel 0 of a device named Gate reads
// "Gate_1".
QString CStorePlanPage::RowName(const QString& deviceName, int channel)
{
    return QStringLiteral("%1_%2").arg(deviceName).arg(channel + 1);
}

// Null for a row number outside the list, as QListWidget returns no item for it.
CCameraItem* CStorePlanPage::RowAt(int row) const
{
    QListWidgetItem* item = m_CameraList->item(row);
    return item ? qobject_cast<CCameraItem*>(m_CameraList->itemWidget(item)) : nullptr;
}

bool CStorePlanPage::ContainsChannel(int deviceId, int channel) const
{
    // Entries of every type count: an alarm input and a video channel of one number would
    // read alike in the list.
    for (const STORE_PLAN_CHANNEL& c : m_channels) {
        if (c.deviceId == deviceId && c.channel == channel)
            return true;
    }
    return false;
}

// Throws away the page's edits and fills it again from the store's models, not from the files. It
// also records the values as read, which Save compares with the fields to tell what the user
// changed.
void CStorePlanPage::LoadPlan()
{
    m_CameraList->clear();  // deletes the rows with their widgets
    // The map holds plain pointers to the row widgets just deleted, so it has to be emptied along
    // with the list.
    m_deviceRows.clear();
    m_channels.clear();
    m_keptNames.clear();

    CDataManager* store = CDataManager::Instance();
    CXmlBackUpManager* plan = store->GetBackupManager();
    // A copy of the bytes, because Save calls SetName on the model this was read from.
    m_loadedName = QByteArray(plan->GetName());
    m_taskName->setText(QString::fromUtf8(m_loadedName));
    m_loadedPacketTime = plan->GetPacketTime();
    // Integer division maps 15, 30, 45 and 60 to the indexes 0, 1, 2 and 3. A value in between
    // takes a neighbour's place: 20 / 16 is 1, shown as 30. From 64 on the index is past the list
    // and nothing is selected.
    const int index = m_loadedPacketTime / 16;
    m_cmbPlanPackettime->setCurrentIndex(index >= 0 && index < m_cmbPlanPackettime->count() ? index : -1);
    // Read back from the box, so it is the index really shown, -1 included.
    m_loadedPacketIndex = m_cmbPlanPackettime->currentIndex();
    m_loadedLinkPacketTime = plan->GetLinkPacketTime();
    m_loadedLinkText = QString::number(m_loadedLinkPacketTime);
    m_EditAlarmPacketTime->setText(m_loadedLinkText);
    m_ckbOverWrite->setChecked(plan->GetCover() != 0);

    for (const auto& channel : plan->Channels()) {
        const CDataManager::DevicePtr device = store->GetDevice(channel->GetDevId());
        if (!device)
            continue;  // a deleted device's channel: the next Save drops it
        const STORE_PLAN_CHANNEL entry{channel->GetDevId(), channel->GetChannelNo(), channel->GetChannelType()};
        // Save makes up the names of video and alarm-input entries from their numbers. For other
        // types it cannot, so their stored names are set aside here.
        if (entry.channelType != BACKUP_CHANNEL_VIDEO && entry.channelType != BACKUP_CHANNEL_ALARM_IN)
            m_keptNames.push_back({entry, QByteArray(channel->GetName())});
        // strnlen stops at the field's size, so a device name that fills its field without a
        // terminator is not read past the end.
        AddRow(entry, QString::fromUtf8(device->DevName, qsizetype(strnlen(device->DevName, sizeof device->DevName))));
    }

    QTableWidget* table = m_table->GetTable();
    table->clearSelection();
    CXmlBackupPeriodTimeManager* periods = store->GetBackupPeriodManager();
    for (int day = 0; day < StorePlanGrid::kDays; ++day) {
        const CXmlBackupWeek* week = periods->FindWeek(day);
        // A day without a stored week simply stays unselected.
        if (!week)
            continue;
        for (const auto& period : week->Periods()) {
            int first = 0;
            int last = 0;
            // Grid rows are days and columns are the time cells. Each call adds to the selection,
            // so several periods of one day all stay marked, and a period that gives no cells is
            // skipped.
            if (StorePlanGrid::CellsOfPeriod(period->GetStartTime(), period->GetEndTime(), &first, &last))
                table->setRangeSelected(QTableWidgetSelectionRange(day, first, day, last), true);
        }
    }
}

// Enters one channel in all three places: the visible list, m_channels, which Save writes out, and
// m_deviceRows, which finds rows by device. No duplicate check is made here; on_addCamera_clicked
// does that before it calls.
void CStorePlanPage::AddRow(const STORE_PLAN_CHANNEL& entry, const QString& deviceName)
{
    auto* item = new QListWidgetItem;
    auto* row = new CCameraItem(item, m_CameraList);
    connect(row, qOverload<QListWidgetItem*>(&CCameraItem::removeItem), this, &CStorePlanPage::slot_deleteChannel);
    row->SetName(RowName(deviceName, entry.channel));
    item->setSizeHint(QSize(153, 28));
    // slot_deleteChannel rebuilds the entry from these three roles, so they must match what goes
    // into m_channels below.
    item->setData(CCameraItem::kDeviceRole, entry.deviceId);
    item->setData(CCameraItem::kChannelRole, entry.channel);
    item->setData(CCameraItem::kTypeRole, entry.channelType);
    m_CameraList->addItem(item);
    // The item has to be in the list already, as a row widget is attached through the item's model
    // index.
    m_CameraList->setItemWidget(item, row);
    m_channels.push_back(entry);
    // One device can have several rows, hence a multi-valued map: a rename has to reach each of
    // them.
    m_deviceRows.emplace(entry.deviceId, row);
}

// Copies type, device id and channel out of the node instead of keeping the index, which a model
// change could make stale. An index without a node clears the choice, so the add button then does
// nothing.
void CStorePlanPage::RememberEntry(const QModelIndex& index)
{
    const std::optional<Tree_Item_Node> node = TreeNodeOf(index);
    if (node)
        m_treeEntry = TreeEntry{node->nType, node->lDevID, node->nChannel};
    else
        m_treeEntry.reset();
}

void CStorePlanPage::slot_ClickDeviceTree(const QModelIndex& index)
{
    RememberEntry(index);
}

void CStorePlanPage::slot_DbClickDeviceTree(const QModelIndex& index)
{
    // Remembered here as well, so the add step works on the entry that was double-clicked whatever
    // was chosen before.
    RememberEntry(index);
    on_addCamera_clicked();
}

void CStorePlanPage::on_addCamera_clicked()
{
    if (!m_treeEntry || m_treeEntry->type == TREE_NODE_GROUP)
        return;
    // Looked up anew, because the device may have been deleted since the entry was clicked.
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(m_treeEntry->deviceId);
    if (!device)
        return;  // the entry's device is gone: as if nothing were chosen
    int channel = 0;
    // A channel node gives its own number. A device node counts only for device type 2, and other
    // device nodes are ignored without a message.
    if (m_treeEntry->type == TREE_NODE_CHANNEL)
        channel = m_treeEntry->channel;
    else if (m_treeEntry->type == TREE_NODE_DEVICE && device->DevType == 2)
        channel = m_treeEntry->channel;  // an IPC stands for its channel 0
    else
        return;
    if (ContainsChannel(device->ID, channel)) {
        CPromptService::Instance().Message(this, QMessageBox::Warning, Tr("Prompt"), Tr("Tip.This channel has been added!"),
                                           QMessageBox::Ok);
        return;
    }
    // Rows added by hand are always video entries; other types enter the page only through
    // LoadPlan.
    AddRow({device->ID, channel, BACKUP_CHANNEL_VIDEO},
           QString::fromUtf8(device->DevName, qsizetype(strnlen(device->DevName, sizeof device->DevName))));
}

// Runs from the row's close button while the item and its widget still exist. It only updates the
// page's own records; CCameraItem deletes the item afterwards.
void CStorePlanPage::slot_deleteChannel(QListWidgetItem* item)
{
    if (!item)
        return;
    // The row's own entry, type included: never another entry of the same device and number.
    const STORE_PLAN_CHANNEL entry{item->data(CCameraItem::kDeviceRole).toInt(), item->data(CCameraItem::kChannelRole).toInt(),
                                   item->data(CCameraItem::kTypeRole).toInt()};
    for (auto it = m_channels.begin(); it != m_channels.end(); ++it) {
        if (SameEntry(*it, entry)) {
            // Erasing invalidates the iterator, so the loop must end here.
            m_channels.erase(it);
            break;
        }
    }
    auto* row = qobject_cast<CCameraItem*>(m_CameraList->itemWidget(item));
    for (auto [it, end] = m_deviceRows.equal_range(entry.deviceId); it != end; ++it) {
        // Compared by pointer, since the device's other rows share the key. An entry left behind
        // would have slot_UpdateDevice use a deleted widget.
        if (it->second == row) {
            m_deviceRows.erase(it);
            break;
        }
    }
}

void CStorePlanPage::slot_UpdateDevice(long lDevID)
{
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(static_cast<int>(lDevID));
    // A device the store no longer knows leaves its rows with their last name.
    if (!device)
        return;
    const QString name = QString::fromUtf8(device->DevName, qsizetype(strnlen(device->DevName, sizeof device->DevName)));
    for (auto [it, end] = m_deviceRows.equal_range(static_cast<int>(lDevID)); it != end; ++it) {
        CCameraItem* row = it->second;
        // Only the device part of the name can change; the channel comes from the item's role and
        // is formatted as in AddRow.
        if (row && row->Item())
            row->SetName(RowName(name, row->Item()->data(CCameraItem::kChannelRole).toInt()));
    }
}

namespace {

// What the two plan models held before a Save, to put back into a model whose file was not
// written: the store then holds what the files hold.
struct PlanSnapshot {
    struct Channel {
        int32_t devId;
        int32_t channelNo;
        std::string name;
        int32_t type;
    };
    struct Period {
        int32_t index, status, start, end;
    };
    QByteArray name;
    int32_t packetTime = 0;
    int32_t linkPacketTime = 0;
    bool cover = false;
    std::vector<Channel> channels;
    std::vector<std::pair<int32_t, std::vector<Period>>> weeks;

    // Appends to channels and weeks without clearing them, so a snapshot may be taken only once.
    // Names are copied into strings of its own, which lets it outlast the clearing of the models.
    void Take(const CXmlBackUpManager& plan, const CXmlBackupPeriodTimeManager& periods)
    {
        name = QByteArray(plan.GetName());
        packetTime = plan.GetPacketTime();
        linkPacketTime = plan.GetLinkPacketTime();
        cover = plan.GetCover() != 0;
        for (const auto& c : plan.Channels())
            channels.push_back({c->GetDevId(), c->GetChannelNo(), c->GetName(), c->GetChannelType()});
        for (const auto& week : periods.Weeks()) {
            std::vector<Period> list;
            for (const auto& p : week->Periods())
                list.push_back({p->GetIndex(), p->GetStatus(), p->GetStartTime(), p->GetEndTime()});
            weeks.emplace_back(week->GetWeekNo(), std::move(list));
        }
    }
    // Restores the model in memory only and writes no file. Clearing first removes the channels
    // the failed Save had put in.
    void PutBack(CXmlBackUpManager& plan) const
    {
        plan.SetName(name.constData());
        plan.SetPacketTime(packetTime);
        plan.SetLinkPacketTime(linkPacketTime);
        plan.SetCover(cover);
        plan.ClearChannels();
        for (const Channel& c : channels)
            plan.AddChannel(c.devId, c.channelNo, c.name.c_str(), c.type);
    }
    void PutBack(CXmlBackupPeriodTimeManager& periods) const
    {
        periods.ClearWeeks();
        for (const auto& [weekNo, list] : weeks) {
            CXmlBackupWeek* week = periods.AddWeek(weekNo);
            // Index and status go back as they were, not renumbered as Save does for new periods.
            for (const Period& p : list)
                week->AddPeriod(p.index, p.status, p.start, p.end);
        }
    }
};

}  // namespace

// Moves the page's state into the two models, writes both files and returns true only when both
// were written. A failed file rolls back its own model, while the page keeps the edits for another
// try.
bool CStorePlanPage::slot_SaveStoragePlan()
{
    CDataManager* store = CDataManager::Instance();
    CXmlBackUpManager* plan = store->GetBackupManager();
    PlanSnapshot before;
    // Taken before the first setter below, as the snapshot would otherwise hold the new values.
    before.Take(*plan, *store->GetBackupPeriodManager());

    // Values nobody changed go back exactly as they were read.
    const QByteArray name = m_taskName->text().toUtf8();
    plan->SetName(name == QByteArray(m_loadedName) ? m_loadedName.constData() : name.constData());
    // Compares the shown index, not the time. A stored 20 is shown as 30 and still saved as 20
    // while the choice is the same; choosing 60 saves 60.
    if (m_cmbPlanPackettime->currentIndex() != m_loadedPacketIndex)
        plan->SetPacketTime(m_cmbPlanPackettime->currentIndex() >= 0 ? m_cmbPlanPackettime->currentText().toInt() : 0);
    else
        plan->SetPacketTime(m_loadedPacketTime);
    // The same rule for the text field: unchanged text returns the number as read, and an emptied
    // field is saved as 0.
    if (m_EditAlarmPacketTime->text() != m_loadedLinkText)
        plan->SetLinkPacketTime(m_EditAlarmPacketTime->text().toInt());
    else
        plan->SetLinkPacketTime(m_loadedLinkPacketTime);
    plan->SetCover(m_ckbOverWrite->isChecked());

    // The list is rebuilt from m_channels, so removed rows disappear and channels LoadPlan skipped
    // are not written again.
    plan->ClearChannels();
    for (const STORE_PLAN_CHANNEL& c : m_channels) {
        std::string text;
        if (c.channelType == BACKUP_CHANNEL_VIDEO) {
            // The stored name uses the 0-based number: the row shown as "Gate_1" is saved as
            // "Channel0".
            text = "Channel" + std::to_string(c.channel);
        } else if (c.channelType == BACKUP_CHANNEL_ALARM_IN) {
            text = "Port" + std::to_string(c.channel);
        } else {
            // Entries the backup program knows and this page does not: kept as they were.
            for (const KeptName& kept : m_keptNames) {
                if (SameEntry(kept.channel, c)) {
                    text = kept.name.toStdString();
                    break;
                }
            }
        }
        plan->AddChannel(c.deviceId, c.channel, text.c_str(), c.channelType);
    }
    // A failure does not stop here: the period file is still tried, and each result is judged by
    // itself below.
    const int planResult = plan->SaveFile();

    CXmlBackupPeriodTimeManager* periods = store->GetBackupPeriodManager();
    periods->ClearWeeks();
    std::array<StorePlanGrid::Day, StorePlanGrid::kDays> days{};
    // The selection comes in no fixed order, so it is first marked in a grid of days and cells,
    // from which PeriodsOfDay builds each day's periods.
    for (const QModelIndex& cell : m_table->GetTable()->selectionModel()->selectedIndexes()) {
        if (cell.row() >= 0 && cell.row() < StorePlanGrid::kDays && cell.column() >= 0 && cell.column() < StorePlanGrid::kCells)
            days[static_cast<size_t>(cell.row())][static_cast<size_t>(cell.column())] = true;
    }
    for (int day = 0; day < StorePlanGrid::kDays; ++day) {
        // Each day gets a week entry, also one with no cell selected, which then has no periods.
        CXmlBackupWeek* week = periods->AddWeek(day);
        int n = 0;
        for (const StorePlanGrid::Period& p : StorePlanGrid::PeriodsOfDay(days[static_cast<size_t>(day)])) {
            // n numbers the periods within one day from 0: two separate blocks on a day become
            // periods 0 and 1, and the next day starts again at 0.
            if (!week->FindPeriod(n))
                week->AddPeriod(n, StorePlanGrid::kPlannedStatus, p.startTime, p.endTime);
            ++n;
        }
    }
    const int periodResult = periods->SaveFile();

    CPromptService& prompts = CPromptService::Instance();
    if (planResult != 0 || periodResult != 0) {
        // The backup program keeps its old plan: no restart, and nothing logged as done. A
        // model whose file kept the old plan takes it back; the page keeps the edits.
        QStringList files;
        if (planResult != 0) {
            files << QString::fromUtf8(plan->GetPath());
            // Only the model whose file failed is put back. If just the period file fails, the
            // plan model keeps the new values, because its file holds them too.
            before.PutBack(*plan);
        }
        if (periodResult != 0) {
            files << QString::fromUtf8(periods->GetPath());
            before.PutBack(*periods);
        }
        qCWarning(lcStorePlan) << "backup plan not saved:" << files << planResult << periodResult;
        prompts.Message(this, QMessageBox::Warning, Tr("System.Prompt"),
                        Tr("Tip.Save backup configure failed!") + QLatin1Char('\n') + files.join(QLatin1Char('\n')),
                        QMessageBox::Ok);
        return false;
    }

    // The question appears only while the backup is running, and after both files are written, so
    // a restart finds the new plan. Declining it does not undo the Save.
    if (CRuntimeState::Instance()->GetBackupState() == BACKUP_STATE_RUNNING &&
        prompts.Message(this, QMessageBox::Warning, Tr("System.Prompt"), Tr("Tip.Restart the backup progress to use the configure?"),
                        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok)
        emit sig_SendBackUpProgressInfo(4);

    PROCESS_MSG line = PROCESS_MSG::Make(NOTICE_LOG_LINE, MSG_KIND_NOTICE);
    line.Set(MsgLogLine::LineKind, MsgLogLine::kOperationLine);
    line.Set(MsgLogLine::Time, static_cast<int32_t>(CClock::Current().UtcSeconds()));
    // Kept in a named variable because the string_view below only points at these bytes; a
    // temporary would be gone before SetText reads them.
    const QByteArray text = Tr("Tip.Edit backup configure!").toUtf8();
    line.SetText(std::string_view(text.constData(), static_cast<size_t>(text.size())));
    // Reached whether or not a restart was chosen, so each successful Save leaves one operation
    // line.
    CRuntimeState::Instance()->PushMessage(line);
    return true;
}

// Goes back to what the models hold, which is the last successful Save or the state first read.
// After a Save where only one file failed, that half shows its old values and the other half the
// new ones.
void CStorePlanPage::slot_CancelStoragePlan()
{
    LoadPlan();
}
