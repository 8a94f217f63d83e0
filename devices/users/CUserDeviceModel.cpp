/*
 * Builds a tick-box tree of the store's devices and keeps it in step with device announcements.
 * The one instance fills itself from the data store in its constructor, then connects to
 * CDeviceEvents, whose add, delete and update signals each change a single row. Those slots find
 * rows by device id, while FindDevice goes by the address copied into the node. Rows are filed
 * under the encoder or decoder group when they are made.
 */
#include "devices/users/CUserDeviceModel.h"

#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "core/store/CDeviceEvents.h"

#include <QStandardItem>

#include <cstring>

namespace {
CUserDeviceModel* g_userDeviceModel = nullptr;

// setFlags replaces the whole flag set, so an item passed here also stops being editable or a drop
// target, both of which a QStandardItem is by default.
void MakeCheckable(QStandardItem* item, bool draggable)
{
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    if (draggable)
        flags |= Qt::ItemIsDragEnabled;
    item->setFlags(flags);
}
}  // namespace

CUserDeviceModel* CUserDeviceModel::Instance()
{
    if (!g_userDeviceModel)
        g_userDeviceModel = new CUserDeviceModel();  // owned by Release
    return g_userDeviceModel;
}

void CUserDeviceModel::Release()
{
    // Deleting the model also ends its signal connections. The pointer must be nulled so that the
    // next Instance() builds a fresh model; pointers handed out earlier are dead from here on.
    delete g_userDeviceModel;
    g_userDeviceModel = nullptr;
}

CUserDeviceModel::CUserDeviceModel(QObject* parent) : CDeviceTreeModelBase(parent)
{
    for (const auto& device : CDataManager::Instance()->GetDevices())
        AddDeviceRow(*device, false);
    CDeviceEvents* events = CDeviceEvents::Instance();
    connect(events, &CDeviceEvents::sig_AddDevice, this, &CUserDeviceModel::slot_AddDevice);
    connect(events, &CDeviceEvents::sig_DelDevice, this, &CUserDeviceModel::slot_DelDevice);
    connect(events, &CDeviceEvents::sig_UpdateDevice, this, &CUserDeviceModel::slot_UpDateDevice);
}

CUserDeviceModel::~CUserDeviceModel() = default;

void CUserDeviceModel::AddDeviceRow(const DEVICE_INFO& device, bool draggable)
{
    const int kind = IsDecoder(device.DevType) ? 1 : 0;
    // Read before EnsureGroup, because afterwards the group exists and a first use could no longer
    // be told from a later one.
    const bool created = Group(kind) == nullptr;
    QStandardItem* group = EnsureGroup(kind, 0, QString());
    if (created) {
        MakeCheckable(group, false);
        // The node is a copy, so a change takes effect only once it is written back with setData.
        Tree_Item_Node node = *TreeNodeOf(group);
        node.pItem = group;
        group->setData(TreeNodeVariant(node), TREE_ITEM_NODE_ROLE);
    }
    QStandardItem* item = AppendDevice(group, device, draggable, QString());
    MakeCheckable(item, draggable);
    // A view draws a tick box only for an item that has a check state, so this call makes the box
    // appear.
    item->setCheckState(Qt::Unchecked);
    Tree_Item_Node node = *TreeNodeOf(item);
    CopyFixedText(node.szDevAddress, device.Adress);
    node.pItem = item;
    item->setData(TreeNodeVariant(node), TREE_ITEM_NODE_ROLE);
}

QStandardItem* CUserDeviceModel::FindDevice(const char* address, int type) const
{
    if (address == nullptr)
        return nullptr;
    const auto search = [address](QStandardItem* group) -> QStandardItem* {
        if (!group)
            return nullptr;
        for (int row = 0; row < group->rowCount(); ++row) {
            QStandardItem* child = group->child(row);
            const auto node = TreeNodeOf(child);
            // strncmp stops at the field's size, so a longer text could match on its first bytes
            // alone. The length test rejects an address that would not fit the field together with
            // its terminator.
            if (node && node->nType == TREE_NODE_DEVICE &&
                std::strncmp(node->szDevAddress, address, sizeof node->szDevAddress) == 0 &&
                std::strlen(address) < sizeof node->szDevAddress)
                return child;
        }
        return nullptr;
    };
    if (type == 0) {
        if (QStandardItem* found = search(m_encoderGroup))
            return found;
        return search(m_decoderGroup);
    }
    return search(IsDecoder(type) ? m_decoderGroup : m_encoderGroup);
}

QStandardItem* CUserDeviceModel::FirstDevice(int decoders)
{
    m_walk = 0;
    QStandardItem* group = Group(decoders);
    return group && group->rowCount() > 0 ? group->child(0) : nullptr;
}

QStandardItem* CUserDeviceModel::NextDevice(int decoders)
{
    // With two rows in the group, FirstDevice gives row 0, this call row 1, and the next call
    // reaches 2 and returns null. Starting a walk over the other group resets the same counter.
    ++m_walk;
    QStandardItem* group = Group(decoders);
    return group && m_walk < group->rowCount() ? group->child(m_walk) : nullptr;
}

void CUserDeviceModel::UncheckAll()
{
    for (QStandardItem* group : {m_encoderGroup, m_decoderGroup}) {
        if (!group)
            continue;
        for (int row = 0; row < group->rowCount(); ++row)
            group->child(row)->setCheckState(Qt::Unchecked);
    }
}

QStandardItem* CUserDeviceModel::FindById(long lDevID) const
{
    for (QStandardItem* group : {m_encoderGroup, m_decoderGroup}) {
        if (!group)
            continue;
        for (int row = 0; row < group->rowCount(); ++row) {
            const auto node = TreeNodeOf(group->child(row));
            if (node && node->nType == TREE_NODE_DEVICE && node->lDevID == lDevID)
                return group->child(row);
        }
    }
    return nullptr;
}

void CUserDeviceModel::slot_UpDateDevice(long lDevID)
{
    const auto device = CDataManager::Instance()->GetDevice(static_cast<int>(lDevID));
    if (!device)
        return;
    // By id in both groups: the row stays findable whatever the record now says of its type.
    if (QStandardItem* item = FindById(lDevID))
        item->setText(QString::fromUtf8(device->DevName, static_cast<qsizetype>(FixedTextLength(device->DevName))));
}

void CUserDeviceModel::slot_AddDevice(long lDevID)
{
    const auto device = CDataManager::Instance()->GetDevice(static_cast<int>(lDevID));
    // A repeated announcement for a device that already has a row must not add a second one.
    if (!device || FindById(lDevID))
        return;
    AddDeviceRow(*device, true);
    QStandardItem* item = FindById(lDevID);
    item->setForeground(Qt::black);
    item->parent()->setForeground(Qt::black);
}

void CUserDeviceModel::slot_DelDevice(long lDevID, int nDevType)
{
    if (RemoveDevice(lDevID, nDevType))
        return;
    // The type announced may not be the one the row was filed under; the id decides.
    if (QStandardItem* item = FindById(lDevID)) {
        const auto node = TreeNodeOf(item->parent());
        // The group's kind is turned back into a device type that selects it: kind 1 becomes 3,
        // the decoders, and the other kind becomes 0.
        RemoveDevice(lDevID, node && node->nKind == 1 ? 3 : 0);
    }
}
