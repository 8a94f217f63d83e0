/*
 * Shows the devices under an encoder and a decoder root, with channel rows below a recorder while
 * it is logged in. State notices are turned into queued signals, so the rows are changed in the
 * widget's own thread. m_deviceItems maps device ids to rows and has to stay in step with the
 * tree, because lookups, icons and the filter go through it. A double click logs recorders in or
 * out and opens or closes channels in the active window.
 */
#include "liveview/tree/CDeviceTreeWidget.h"

#include "adapters/contract/QarnRecords.h"
#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/log/CLogManager.h"
#include "core/log/LogRecord.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "core/store/SystemConfig.h"
#include "core/util/CodePage.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/page/CLiveActions.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Each item carries its Tree_Item_Node (by value) under TREE_ITEM_NODE_ROLE, as every device
// tree of the program does; the icon's place in the list rides along for the tests.
constexpr int kRoleIcon = Qt::UserRole + 20;
// Bounds the index into the stored name list; channels from 32 on get a numbered name in
// ChannelName.
constexpr int kMaxStoredNames = 32;

// The length comes from FixedTextLength because the name is a field of fixed size. Device names
// are read as UTF-8, whereas channel names go through LocalToUtf8.
QString DeviceName(const DEVICE_INFO& d)
{
    return QString::fromUtf8(d.DevName, static_cast<qsizetype>(FixedTextLength(d.DevName)));
}

// Our own tree icons, drawn once: a folder, a recorder box and a camera, each in an online
// (coloured) and an offline (grey) form.
QIcon DrawIcon(int which)
{
    // Starts transparent, so a number without a case below gives an empty icon.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor online(40, 150, 60);
    const QColor offline(140, 140, 140);
    switch (which) {
    case CDeviceTreeWidget::IconGroup:
        p.setPen(QColor(150, 110, 20));
        p.setBrush(QColor(240, 200, 90));
        p.drawRect(1, 4, 14, 10);
        p.drawRect(1, 2, 6, 3);
        break;
    case CDeviceTreeWidget::IconDvrOnline:
    case CDeviceTreeWidget::IconDvrOffline: {
        const QColor c = which == CDeviceTreeWidget::IconDvrOnline ? online : offline;
        p.setPen(c.darker());
        p.setBrush(c);
        p.drawRoundedRect(1, 4, 14, 8, 2, 2);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(12, 8), 1.5, 1.5);
        break;
    }
    case CDeviceTreeWidget::IconChannelOpen:
    case CDeviceTreeWidget::IconChannelClosed:
    case CDeviceTreeWidget::IconIpcOnline:
    case CDeviceTreeWidget::IconIpcOffline: {
        // Channels and IP cameras share one camera shape and differ by colour: green for an open
        // channel, blue for an online camera, grey for a closed channel or an offline camera.
        const bool on = which == CDeviceTreeWidget::IconChannelOpen || which == CDeviceTreeWidget::IconIpcOnline;
        const QColor c = on ? (which == CDeviceTreeWidget::IconIpcOnline ? QColor(30, 110, 200) : online) : offline;
        p.setPen(c.darker());
        p.setBrush(c);
        p.drawRoundedRect(1, 4, 10, 8, 2, 2);
        QPainterPath lens;
        lens.moveTo(11, 8);
        lens.lineTo(15, 5);
        lens.lineTo(15, 11);
        lens.closeSubpath();
        p.drawPath(lens);
        break;
    }
    default:
        break;
    }
    return QIcon(pixmap);
}

bool IsIpc(const DEVICE_INFO& d) { return d.DevType == DEVICE_TYPE_IPC; }

// Entries leave the tree as copies, whatever action a drop target proposes: a move would take
// the item out of the tree.
class CopyDragTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    void startDrag(Qt::DropActions) override { QTreeWidget::startDrag(Qt::CopyAction); }
};

}  // namespace

CDeviceTreeWidget::CDeviceTreeWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CDeviceTreeWidget"));
    setMaximumWidth(241);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_filter = new QLineEdit(this);
    m_filter->setClearButtonEnabled(true);
    m_filter->setPlaceholderText(CLiveActions::Tr("Tree.Search"));
    layout->addWidget(m_filter);
    m_tree = new CopyDragTree(this);
    m_tree->setObjectName(QStringLiteral("m_devTreeView"));
    // A channel (or an IP camera, which stands for its channel) is dragged onto a video window
    // or into the tour editor in the item views' own format.
    m_tree->setDragEnabled(true);
    m_tree->setDragDropMode(QAbstractItemView::DragOnly);
    m_tree->setDefaultDropAction(Qt::CopyAction);
    m_tree->setColumnCount(1);
    m_tree->header()->hide();
    m_tree->setFocusPolicy(Qt::NoFocus);
    // A double click already means log in, log out, open or close here, so it must not fold the
    // row as well.
    m_tree->setExpandsOnDoubleClick(false);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setStyleSheet(QStringLiteral(
        "QTreeWidget{border:none;border-top:1px solid gray;"
        "background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 white,stop:1 #e4e4e4);}"));
    layout->addWidget(m_tree);

    // Callers in other threads reach the items through these, queued.
    connect(this, &CDeviceTreeWidget::OnCreateDevChannelItem, this, &CDeviceTreeWidget::slot_CreateDevChannelItem,
            Qt::QueuedConnection);
    connect(this, &CDeviceTreeWidget::OnSetDevImage, this, &CDeviceTreeWidget::slot_SetDevImage, Qt::QueuedConnection);
    connect(this, &CDeviceTreeWidget::OnDeleteDevTreeItem, this, &CDeviceTreeWidget::slot_DeleteDevTreeItem,
            Qt::QueuedConnection);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { OnNMDblclkTree1(item); });
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The menu is for the item under the mouse, whatever was selected before.
        OnClickTreeItem(m_tree->itemAt(pos), m_tree->viewport()->mapToGlobal(pos));
    });
    connect(m_filter, &QLineEdit::textChanged, this, &CDeviceTreeWidget::SetFilterText);

    // The icons have to exist before the first device is added, since SetIcon ignores a number
    // outside the list. It uses the icon's number as the index, so they are appended in number
    // order.
    for (int i = IconGroup; i <= IconIpcOffline; ++i)
        m_icons.append(DrawIcon(i));

    for (const CDataManager::DevicePtr& d : CDataManager::Instance()->GetDevices())
        slot_AddDevice(d->ID);
    if (QTreeWidgetItem* first = m_tree->topLevelItem(0))
        first->setExpanded(true);
}

CDeviceTreeWidget::~CDeviceTreeWidget() = default;

// ---- Items -------------------------------------------------------------------------------------

QTreeWidgetItem* CDeviceTreeWidget::NewItem(int type, int deviceId, int channel, int kind, const QString& text, int icon)
{
    // Created without a parent; the caller adds it to the tree, which owns it from then on.
    auto* item = new QTreeWidgetItem;
    item->setText(0, text);
    item->setData(0, TREE_ITEM_NODE_ROLE, TreeNodeVariant(MakeTreeNode(type, deviceId, channel, kind)));
    item->setForeground(0, QBrush(Qt::black));
    // Replaces the default flags, which would allow dragging; SetDraggable gives that back to the
    // rows that may be dragged.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    SetIcon(item, icon);
    return item;
}

void CDeviceTreeWidget::SetDraggable(QTreeWidgetItem* item, bool draggable)
{
    item->setFlags(draggable ? item->flags() | Qt::ItemIsDragEnabled : item->flags() & ~Qt::ItemIsDragEnabled);
}

void CDeviceTreeWidget::SetIcon(QTreeWidgetItem* item, int icon)
{
    // A number outside the list leaves the present icon in place.
    if (!item || icon < 0 || icon >= m_icons.size())
        return;
    item->setIcon(0, m_icons.at(icon));
    item->setData(0, kRoleIcon, icon);
}

int CDeviceTreeWidget::ItemIcon(const QTreeWidgetItem* item)
{
    const QVariant v = item ? item->data(0, kRoleIcon) : QVariant();
    return v.isValid() ? v.toInt() : -1;
}
// Gives nothing for a null item, and the getters below then answer with a default. Just the type
// has a default that stands out, -1; a channel of 0 may be a real first channel, so callers that
// must tell the difference look at the type.
std::optional<Tree_Item_Node> CDeviceTreeWidget::ItemNode(const QTreeWidgetItem* item)
{
    return item ? TreeNodeOf(item->data(0, TREE_ITEM_NODE_ROLE)) : std::nullopt;
}
int CDeviceTreeWidget::ItemType(const QTreeWidgetItem* item)
{
    const auto node = ItemNode(item);
    return node ? node->nType : -1;
}
int CDeviceTreeWidget::ItemDevice(const QTreeWidgetItem* item)
{
    const auto node = ItemNode(item);
    return node ? node->lDevID : 0;
}
int CDeviceTreeWidget::ItemChannel(const QTreeWidgetItem* item)
{
    const auto node = ItemNode(item);
    return node ? node->nChannel : 0;
}
int CDeviceTreeWidget::ItemKind(const QTreeWidgetItem* item)
{
    const auto node = ItemNode(item);
    return node ? node->nKind : 0;
}

QTreeWidgetItem* CDeviceTreeWidget::DeviceItem(int deviceId) const
{
    const auto it = m_deviceItems.find(deviceId);
    return it == m_deviceItems.end() ? nullptr : it->second;
}

QTreeWidgetItem* CDeviceTreeWidget::ChannelItem(int deviceId, int channel) const
{
    QTreeWidgetItem* device = DeviceItem(deviceId);
    if (!device)
        return nullptr;
    for (int i = 0; i < device->childCount(); ++i) {
        // Compares the channel number kept in the row's node rather than the row's place in the
        // list.
        if (ItemChannel(device->child(i)) == channel)
            return device->child(i);
    }
    return nullptr;
}

void CDeviceTreeWidget::slot_AddDevice(long deviceId)
{
    const int id = static_cast<int>(deviceId);
    const CDataManager::DevicePtr d = CDataManager::Instance()->GetDevice(id);
    // A device that already has a row is ignored, so a repeated call adds no second one.
    if (!d || DeviceItem(id))
        return;
    const int kind = d->DevType == DEVICE_TYPE_DECODER ? 1 : 0;
    // A reference to the member pointer: the root created below is stored in the widget itself,
    // and the next device of the same kind finds it.
    QTreeWidgetItem*& root = kind == 1 ? m_decoderRoot : m_encoderRoot;
    if (!root) {
        root = NewItem(NodeGroup, 0, 0, kind,
                       CLiveActions::Tr(kind == 1 ? "Tree.Decode Device" : "Tree.Encode Device"), IconGroup);
        m_tree->addTopLevelItem(root);
    }
    // A new row starts with the offline icon and without channels; a state notice for a logged-in
    // device brings the online icon and, for a recorder, the channel rows.
    QTreeWidgetItem* item = NewItem(NodeDevice, id, 0, kind, DeviceName(*d), IsIpc(*d) ? IconIpcOffline : IconDvrOffline);
    // An IP camera has no channel rows, so its own row is the one to drag; a recorder is dragged
    // by its channels.
    SetDraggable(item, IsIpc(*d));
    root->addChild(item);
    m_deviceItems[id] = item;
    // An active filter applies to rows added later too.
    if (!m_filter->text().isEmpty())
        item->setHidden(!item->text(0).contains(m_filter->text(), Qt::CaseInsensitive));
}

void CDeviceTreeWidget::slot_UpdateDevice(long deviceId)
{
    QTreeWidgetItem* item = DeviceItem(static_cast<int>(deviceId));
    const CDataManager::DevicePtr d = CDataManager::Instance()->GetDevice(static_cast<int>(deviceId));
    if (item && d && item->text(0) != DeviceName(*d))
        item->setText(0, DeviceName(*d));
}

void CDeviceTreeWidget::RemoveChildren(QTreeWidgetItem* item)
{
    // The remaining rows move up after each removal, so index 0 is taken until none is left.
    while (item->childCount() > 0)
        delete item->takeChild(0);
}

void CDeviceTreeWidget::slot_DeleteDevice(long deviceId)
{
    slot_DeleteDevTreeItem(deviceId, true);
}

// With deleteItem false just the channel rows go and the device stays visible, as on a logout;
// with true the device's row goes too.
void CDeviceTreeWidget::slot_DeleteDevTreeItem(long deviceId, bool deleteItem)
{
    const int id = static_cast<int>(deviceId);
    QTreeWidgetItem* item = DeviceItem(id);
    if (!item)
        return;
    RemoveChildren(item);
    if (!deleteItem)
        return;
    // The parent is read while the row still exists.
    QTreeWidgetItem* root = item->parent();
    // Erased before the row is deleted, so the map does not keep a pointer to a dead item.
    m_deviceItems.erase(id);
    delete item;
    // The last device takes its root along. The member is cleared as well, so that slot_AddDevice
    // builds a new root for the next device of that kind.
    if (root && root->childCount() == 0) {
        if (root == m_encoderRoot)
            m_encoderRoot = nullptr;
        if (root == m_decoderRoot)
            m_decoderRoot = nullptr;
        delete root;
    }
}

// Prefers the stored name and falls back to the translated word with a number counted from 1:
// channel 4 without a name ends in 5.
QString CDeviceTreeWidget::ChannelName(int channel, const CHANNEL_NAME_LIST* names, bool haveNames) const
{
    if (haveNames && channel < kMaxStoredNames) {
        const char* raw = names->channels[channel].name;
        // The string copy supplies the terminating zero that a completely filled field would lack.
        const QString name = LocalToUtf8(std::string(raw, FixedTextLength(names->channels[channel].name)).c_str());
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("%1%2").arg(CLiveActions::Tr("Playback.Channel")).arg(channel + 1);
}

void CDeviceTreeWidget::slot_CreateDevChannelItem(long deviceId, int count)
{
    const int id = static_cast<int>(deviceId);
    QTreeWidgetItem* item = DeviceItem(id);
    // Channel rows already present mean the device was filled before, so a repeated login notice
    // does not double them.
    if (!item || item->childCount() > 0)
        return;
    CHANNEL_NAME_LIST names{};
    // Zero is the success answer; otherwise the numbered names are used.
    const bool haveNames = CDataManager::Instance()->GetChannelNames(id, &names) == 0;
    for (int n = 0; n < count; ++n) {
        CHANNEL_STATUS status{};
        // A channel that is already playing gets its open icon at once. A failed lookup counts as
        // closed.
        const bool open = CDataManager::Instance()->GetChannelStatus(MakeChannelKey(id, n), &status) && status.open == 1;
        QTreeWidgetItem* channelItem = NewItem(NodeChannel, id, n, ItemKind(item), ChannelName(n, &names, haveNames),
                                               open ? IconChannelOpen : IconChannelClosed);
        SetDraggable(channelItem, true);
        item->addChild(channelItem);
    }
    item->setExpanded(true);
}

void CDeviceTreeWidget::slot_RefreshChannelName(long deviceId)
{
    const int id = static_cast<int>(deviceId);
    QTreeWidgetItem* item = DeviceItem(id);
    if (!item)
        return;
    CHANNEL_NAME_LIST names{};
    const bool haveNames = CDataManager::Instance()->GetChannelNames(id, &names) == 0;
    // The number comes from each row's node, so the names follow the channels and not the order of
    // the rows.
    for (int i = 0; i < item->childCount(); ++i)
        item->child(i)->setText(0, ChannelName(ItemChannel(item->child(i)), &names, haveNames));
}

void CDeviceTreeWidget::slot_SetDevImage(long deviceId, int image, bool ipc)
{
    QTreeWidgetItem* item = DeviceItem(static_cast<int>(deviceId));
    if (!item)
        return;
    // Image 0 means online and any other value offline; this relies on each offline icon number
    // following its online one. For a camera, image 1 gives IconIpcOffline.
    SetIcon(item, (ipc ? IconIpcOnline : IconDvrOnline) + (image ? 1 : 0));
    // Going online clears the failure text that slot_SetLoginFailed may have left.
    if (image == 0)
        item->setToolTip(0, QString());
}

void CDeviceTreeWidget::slot_SetChannelImage(long deviceId, int channel, int image)
{
    // Here 0 means open and any other value closed. A channel without a row gives a null item,
    // which SetIcon ignores.
    SetIcon(ChannelItem(static_cast<int>(deviceId), channel), IconChannelOpen + (image ? 1 : 0));
}

void CDeviceTreeWidget::slot_SetLoginFailed(long deviceId, int result)
{
    QTreeWidgetItem* item = DeviceItem(static_cast<int>(deviceId));
    if (!item)
        return;
    // The adapters say only whether the device was reached and accepted the login.
    const QString why = result == -2 ? CLiveActions::Tr("Tree.Login failed: no answer or the account was refused")
                                     : CLiveActions::Tr("Tree.Login failed: the device cannot be used");
    item->setToolTip(0, why);
    ORVANE_LOG(LOG_WARNING, "login to device %d (%s) failed with result %d", static_cast<int>(deviceId),
               item->text(0).toUtf8().constData(), result);
}

// Emits signals instead of touching the rows, because the queued connections carry the work over
// to the widget's thread.
int CDeviceTreeWidget::OnDeviceStateNotice(const PROCESS_MSG& notice)
{
    if (notice.type != NOTICE_DEVICE_STATE)
        return 0;
    const int id = notice.Get(MsgDeviceState::DeviceId);
    const CDataManager::DevicePtr d = CDataManager::Instance()->GetDevice(id);
    if (!d)
        return 0;
    const bool ipc = IsIpc(*d);
    // The state is read from the store and not from the notice, so a notice handled late still
    // shows the present state.
    if (CDataManager::Instance()->GetDeviceState(id) == DEVICE_STATE_LOGGED_IN) {
        if (!ipc)
            emit OnCreateDevChannelItem(id, d->TotalChannel);
        emit OnSetDevImage(id, 0, ipc);
    } else {
        emit OnSetDevImage(id, 1, ipc);
        // Keeps the device's row and drops its channels, which come back with the next login.
        emit OnDeleteDevTreeItem(id, false);
    }
    return 0;
}

void CDeviceTreeWidget::SetFilterText(const QString& text)
{
    // In the nested call the two texts are equal, so the recursion ends after one level.
    if (m_filter->text() != text)
        m_filter->setText(text);  // comes back here through textChanged
    // Matches device names alone, ignoring case: "cam" keeps "Front CAM 2" and hides "Door".
    // Channel rows vanish with their device.
    for (const auto& [id, item] : m_deviceItems)
        item->setHidden(!text.isEmpty() && !item->text(0).contains(text, Qt::CaseInsensitive));
}

// ---- Double click ------------------------------------------------------------------------------

void CDeviceTreeWidget::OnNMDblclkTree1(QTreeWidgetItem* item)
{
    const int type = ItemType(item);
    if (type != NodeDevice && type != NodeChannel)
        return;
    const int id = ItemDevice(item);
    const CDataManager::DevicePtr d = CDataManager::Instance()->GetDevice(id);
    if (!d)
        return;
    // For a recorder the double click switches the login. In a state between logged in and logged
    // out it does nothing.
    if (type == NodeDevice && !IsIpc(*d)) {
        const int state = CDataManager::Instance()->GetDeviceState(id);
        if (state == DEVICE_STATE_LOGGED_OUT)
            CRealPlayHandle::Instance()->LoginDevice(id);
        else if (state == DEVICE_STATE_LOGGED_IN)
            CRealPlayHandle::Instance()->LogoutDevice(id);
        return;
    }
    // An IP camera's row stands for its channel 0.
    OpenOrCloseChannel(id, type == NodeChannel ? ItemChannel(item) : 0, type == NodeDevice);
}

void CDeviceTreeWidget::OpenOrCloseChannel(int deviceId, int channel, bool ipcItem)
{
    CRuntimeState* hub = CRuntimeState::Instance();
    CDataManager* store = CDataManager::Instance();
    const int target = hub->GetActiveLiveWnd();
    CPlayWndInfo* record = hub->GetLiveWnd(target);
    // A missing window record leaves the default state, and the two flags below are then false.
    const PLAY_WND_STATE window = record ? record->Get() : PLAY_WND_STATE{};
    const bool windowRecords = record && window.recording;
    const bool polling = record && hub->IsTourRunning() && window.source == WND_OPEN_TOUR;

    const QByteArray key = MakeChannelKey(deviceId, channel);
    const bool channelRecords = store->GetManualRecordFlag(key) != 0;
    CHANNEL_STATUS status{};
    const bool open = store->GetChannelStatus(key, &status) && status.open == 1;

    // Closing comes before the tests for a window and for the live-view right, since it needs
    // neither.
    if (open) {
        if (channelRecords && !CLiveActions::ConfirmStopRecording(this))
            return;
        // A camera opened through its own row is logged out, not merely stopped.
        if (ipcItem)
            CRealPlayHandle::Instance()->LogoutDevice(deviceId);
        else
            CRealPlayHandle::Instance()->StopRealPlay(deviceId, channel);
        return;
    }
    if (!record)
        return;
    if (!store->HasRight(RIGHT_REAL_MONITOR)) {
        CLiveActions::Warn(this, QStringLiteral("Tip.You have no right to view live video!"));
        return;
    }
    // The operator has to agree to each question that applies before anything is started;
    // declining leaves the window as it was.
    if (polling && !CLiveActions::ConfirmLeaveTour(this))
        return;
    if ((channelRecords || windowRecords) && !CLiveActions::ConfirmStopRecording(this))
        return;
    // Stream 1 is the main stream, the same number OpenOnStream gets for it.
    CRealPlayHandle::Instance()->StartRealPlay(deviceId, channel, 1, target, WND_OPEN_OPERATOR, true);
    const int count = hub->GetLiveWndCount();
    // Moves on to the next window and wraps at the end: with 4 windows, 1 leads to 2 and 3 leads
    // to 0. Repeated double clicks thus fill the windows in turn.
    const int next = target + 1 < count ? target + 1 : 0;
    emit sig_SetActiveWnd(next);
}
