/*
 * Builds, finds, relabels and removes the rows of a tree of groups, devices and channels for the
 * models derived from it. Rows enter through EnsureGroup, AppendDevice and the two channel
 * appenders, which all get their items from MakeItem, and leave through RemoveItemRows. The two
 * group pointers are the shared state: each must be null exactly while its group row is absent,
 * because EnsureGroup and FindDeviceItem rely on them. Devices are recognised by the node stored
 * on the item, not by text or position.
 */
#include "devices/tree/CDeviceTreeModelBase.h"

#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "core/util/CodePage.h"

#include <QStandardItem>

#include <memory>

namespace {

// An index at or above this has no stored name, so ChannelText numbers it instead of reading past
// the list.
constexpr int kNamedChannels = 32;  // entries of a channel-name list

QString Tr(const char* key) { return CInitLanguage::Instance()->Translate(QString::fromUtf8(key)); }

QString DeviceName(const DEVICE_INFO& device)
{
    // The length is passed explicitly, so the conversion does not depend on a terminating zero in
    // the fixed-size field.
    return QString::fromUtf8(device.DevName, static_cast<qsizetype>(FixedTextLength(device.DevName)));
}

}  // namespace

CDeviceTreeModelBase::CDeviceTreeModelBase(QObject* parent) : QStandardItemModel(parent)
{
    // Registers the icon resources before the paths below are used; from a static library they
    // would otherwise not be found. The macro has to be used outside any namespace.
    Q_INIT_RESOURCE(devices);
    // One column even while empty: views set that column's resize mode before any device exists.
    setColumnCount(1);
    m_icons[IconGroup] = QIcon(QStringLiteral(":/resources/icon/Area.png"));
    m_icons[IconDevice] = QIcon(QStringLiteral(":/resources/icon/DVRConnected.png"));
    m_icons[IconVideo] = QIcon(QStringLiteral(":/resources/icon/CameraConnected.png"));
    m_icons[IconAlarm] = QIcon(QStringLiteral(":/resources/icon/Alarm.png"));
}

CDeviceTreeModelBase::~CDeviceTreeModelBase() = default;

bool CDeviceTreeModelBase::removeRows(int, int, const QModelIndex&) { return false; }

void CDeviceTreeModelBase::RemoveItemRows(const QModelIndex& parent, int row, int count)
{
    // The qualified call bypasses the override above, which would refuse and leave the rows in
    // place.
    QStandardItemModel::removeRows(row, count, parent);
}

QString CDeviceTreeModelBase::ChannelText(const CHANNEL_NAME_LIST* names, int n)
{
    // Index 31 is the last that can have a stored name; index 32 falls through and becomes the
    // translated word followed by 33.
    if (names && n >= 0 && n < kNamedChannels) {
        const char* raw = names->channels[n].name;
        if (FixedTextLength(names->channels[n].name) > 0) {
            // The list's names come from the device: never read past the entry.
            const QByteArray bounded(raw, static_cast<qsizetype>(FixedTextLength(names->channels[n].name)));
            // The QByteArray copy ends in a zero of its own, so a name that fills its whole entry
            // still reaches the converter as a proper C string.
            return LocalToUtf8(bounded.constData());
        }
    }
    return QStringLiteral("%1%2").arg(Tr("Channel")).arg(n + 1);
}

QString CDeviceTreeModelBase::AlarmInputText(int n)
{
    return QStringLiteral("%1%2").arg(Tr("AlarmChannel")).arg(n + 1);
}

QStandardItem* CDeviceTreeModelBase::MakeItem(const QString& text, const Tree_Item_Node& node, Icon icon,
                                              bool draggable) const
{
    auto item = std::make_unique<QStandardItem>(m_icons[icon], text);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (draggable)
        flags |= Qt::ItemIsDragEnabled;
    // Neither the editable nor the drop flag is set, so views cannot rename an item or drop onto
    // it.
    item->setFlags(flags);
    item->setData(TreeNodeVariant(node), TREE_ITEM_NODE_ROLE);
    // A parent-to-be gets its one column now: a first child appended to a column-less item
    // would insert the column in the middle of the row insertion, which views do not expect.
    if (node.nType != TREE_NODE_CHANNEL)
        item->setColumnCount(1);
    return item.release();  // the caller hands it to the model, which owns it
}

QStandardItem* CDeviceTreeModelBase::EnsureGroup(int kind, int decoderGroupChannel, const QString& letter)
{
    // A reference to the member, so the assignment below also records the new group for later
    // calls and for FindDeviceItem.
    QStandardItem*& group = kind == 1 ? m_decoderGroup : m_encoderGroup;
    if (group)
        return group;
    // Only the decoder group's node carries the caller's channel value; the encoder group's is 0.
    Tree_Item_Node node = MakeTreeNode(TREE_NODE_GROUP, 0, kind == 1 ? decoderGroupChannel : 0, kind);
    group = MakeItem(Tr(kind == 1 ? "Tree.Decode Device" : "Tree.Encode Device"), node, IconGroup, false);
    if (!letter.isEmpty())
        group->setData(letter, TREE_ITEM_KIND_ROLE);
    // Groups stand in order of creation, so the decoder group comes first when it was needed
    // first. An existing group was returned above with its letter unchanged.
    appendRow(group);
    return group;
}

QStandardItem* CDeviceTreeModelBase::AppendDevice(QStandardItem* group, const DEVICE_INFO& device, bool draggable,
                                                  const QString& letter) const
{
    QStandardItem* item =
        MakeItem(DeviceName(device), MakeTreeNode(TREE_NODE_DEVICE, device.ID), IconDevice, draggable);
    if (!letter.isEmpty())
        item->setData(letter, TREE_ITEM_KIND_ROLE);
    // The group is already in the model, so views see the device row at once, still without
    // children; callers append the channels afterwards.
    group->appendRow(item);
    return item;
}

void CDeviceTreeModelBase::AppendVideoChannels(QStandardItem* deviceItem, const DEVICE_INFO& device, int nodeKind,
                                               bool draggable, const QString& letter) const
{
    if (device.TotalChannel <= 0)
        return;
    CHANNEL_NAME_LIST names{};
    // One read serves all the labels. When it fails, a null list is passed below and each channel
    // gets its numbered label.
    const bool haveNames = CDataManager::Instance()->GetChannelNames(device.ID, &names) == 0;
    QList<QStandardItem*> rows;
    rows.reserve(device.TotalChannel);
    for (int n = 0; n < device.TotalChannel; ++n) {
        QStandardItem* item = MakeItem(ChannelText(haveNames ? &names : nullptr, n),
                                       MakeTreeNode(TREE_NODE_CHANNEL, device.ID, n, nodeKind), IconVideo, draggable);
        if (!letter.isEmpty())
            item->setData(letter, TREE_ITEM_KIND_ROLE);
        rows.append(item);
    }
    // Adding the collected rows in one call gives views a single insertion instead of one per
    // channel.
    deviceItem->appendRows(rows);
}

void CDeviceTreeModelBase::AppendAlarmInputs(QStandardItem* deviceItem, const DEVICE_INFO& device) const
{
    if (device.AlarmChannel <= 0)
        return;
    QList<QStandardItem*> rows;
    rows.reserve(device.AlarmChannel);
    // Node kind 0 marks these as other than video where the video rows were made with kind 1;
    // RelabelChannels uses that to leave their texts alone.
    for (int n = 0; n < device.AlarmChannel; ++n)
        rows.append(MakeItem(AlarmInputText(n), MakeTreeNode(TREE_NODE_CHANNEL, device.ID, n, 0), IconAlarm, true));
    deviceItem->appendRows(rows);
}

QStandardItem* CDeviceTreeModelBase::FindDeviceItem(long lDevID, int nDevType) const
{
    // Only the group of the given type is searched, so a device whose type has changed since its
    // row was made is not found under its new type. RemoveDevice inherits this.
    QStandardItem* group = IsDecoder(nDevType) ? m_decoderGroup : m_encoderGroup;
    if (!group)
        return nullptr;
    for (int row = 0; row < group->rowCount(); ++row) {
        QStandardItem* child = group->child(row);
        const auto node = TreeNodeOf(child);
        if (node && node->nType == TREE_NODE_DEVICE && node->lDevID == lDevID)
            return child;
    }
    return nullptr;
}

void CDeviceTreeModelBase::RemoveChildren(QStandardItem* item)
{
    if (item && item->rowCount() > 0)
        RemoveItemRows(item->index(), 0, item->rowCount());
}

// Works from the bottom up: channels, the device row, then the group if it is now empty. With two
// devices in a group the first removal leaves the group standing; the second takes it away too,
// and EnsureGroup makes a new one when next asked.
bool CDeviceTreeModelBase::RemoveDevice(long lDevID, int nDevType)
{
    QStandardItem* item = FindDeviceItem(lDevID, nDevType);
    if (!item)
        return false;
    // The parent must be fetched now, since removing the row deletes the item.
    QStandardItem* group = item->parent();
    RemoveChildren(item);
    RemoveItemRows(group->index(), item->row(), 1);
    if (group->rowCount() == 0) {
        (group == m_decoderGroup ? m_decoderGroup : m_encoderGroup) = nullptr;
        // The member is already null here, so nothing reacting to the removal can reach the dying
        // group through it. The local pointer stays valid until this call deletes the item.
        RemoveItemRows(QModelIndex(), group->row(), 1);
    }
    return true;
}

void CDeviceTreeModelBase::ClearGroups()
{
    for (QStandardItem** group : {&m_encoderGroup, &m_decoderGroup}) {
        if (!*group)
            continue;
        // The row is read in each pass, not beforehand: with encoders at row 0 and decoders at row
        // 1, removing the first moves the decoders to row 0.
        const int row = (*group)->row();
        *group = nullptr;
        RemoveItemRows(QModelIndex(), row, 1);
    }
}

void CDeviceTreeModelBase::RelabelChannels(QStandardItem* deviceItem, long lDevID, bool onlyVideoKind,
                                           const QString& noListKey)
{
    CHANNEL_NAME_LIST names{};
    const bool haveNames = CDataManager::Instance()->GetChannelNames(static_cast<int>(lDevID), &names) == 0;
    for (int row = 0; row < deviceItem->rowCount(); ++row) {
        QStandardItem* child = deviceItem->child(row);
        const auto node = TreeNodeOf(child);
        // A child without a readable node is skipped as well when only video rows are wanted.
        if (onlyVideoKind && (!node || node->nKind != 1))
            continue;
        // The node's channel number decides the label; the row position stands in only when there
        // is no node.
        const int n = node ? node->nChannel : row;
        // The caller's key applies only when the whole list is missing. With a list, an empty
        // entry still gets ChannelText's own fallback word.
        const QString text = haveNames ? ChannelText(&names, n)
                                       : QStringLiteral("%1%2").arg(CInitLanguage::Instance()->Translate(noListKey)).arg(n + 1);
        // Setting only changed texts spares views needless change notifications.
        if (child->text() != text)
            child->setText(text);
    }
}
