#pragma once

#include <QMetaType>
#include <QVariant>
#include <Qt>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class QDataStream;
class QMimeData;
class QModelIndex;
class QObject;
class QStandardItem;

// Kinds of node (nType).
enum TREE_NODE_TYPE : int32_t {
    TREE_NODE_GROUP = 0,
    TREE_NODE_DEVICE = 1,
    TREE_NODE_CHANNEL = 2,
};

// The record behind every device-tree and device-list item: a group (nKind 0 encoders, 1
// decoders), a device or a channel (nKind 1 video channel, 0 alarm input in mode-chosen lists).
//
// Items carry the record by value under TREE_ITEM_NODE_ROLE, so nothing reads a node through an
// address: a copy read from an item stays valid however long it is kept, and a drag carries the
// ids and the address text only (pItem never leaves the process, see the stream operators).
struct Tree_Item_Node {
    int32_t nType;         // TREE_NODE_TYPE
    int32_t lDevID;        // device id of a device or channel item; 0 in a group
    int32_t nChannel;      // channel from 0; -1 in the decoder group of mode-chosen lists
    int32_t nKind;         // see above
    char szDevAddress[64]; // device address (operator device model only), zero-terminated
    QStandardItem* pItem;  // the item holding it (operator device model only); never dragged
};
static_assert(offsetof(Tree_Item_Node, lDevID) == 4);
static_assert(offsetof(Tree_Item_Node, nKind) == 12);
static_assert(offsetof(Tree_Item_Node, szDevAddress) == 16);
static_assert(offsetof(Tree_Item_Node, pItem) == 80);  // the pointer widens on 64-bit

Q_DECLARE_METATYPE(Tree_Item_Node)

// Item-data roles of device trees, on column 0.
enum TREE_ITEM_ROLE : int {
    TREE_ITEM_NODE_ROLE = Qt::UserRole + 1,  // 33: the Tree_Item_Node (TreeNodeVariant)
    TREE_ITEM_KIND_ROLE = Qt::UserRole + 10, // 42: "E", "D" or "C" (CMyDeviceListModel only)
};

// What a mode-chosen device list shows (bits).
enum ListModeBit : int {
    LIST_MODE_ENCODER = 1,
    LIST_MODE_DECODER = 2,
    LIST_MODE_VIDEO = 4,
    LIST_MODE_ALARM_IN = 8,
};
using ListMode = int;

// The drag format of item views (Qt's own item-model format).
inline constexpr const char* kTreeNodeMimeType = "application/x-qabstractitemmodeldatalist";

// A zero-filled node of this type, device and channel.
Tree_Item_Node MakeTreeNode(int type, int deviceId = 0, int channel = 0, int kind = 0);

// The node as item data for TREE_ITEM_NODE_ROLE.
QVariant TreeNodeVariant(const Tree_Item_Node& node);
// A copy of the node of an item, or nothing when it carries none.
std::optional<Tree_Item_Node> TreeNodeOf(const QVariant& data);
std::optional<Tree_Item_Node> TreeNodeOf(const QModelIndex& index);
std::optional<Tree_Item_Node> TreeNodeOf(const QStandardItem* item);

// The nodes of the dragged items in a drop, in drag order. `dragSource` is the drop event's
// source(): Qt sets it only for a drag started inside this program, so a drop from any other
// program (which could forge the same format) yields nothing. Items without a node are skipped.
std::vector<Tree_Item_Node> TreeNodesFromDrop(const QMimeData* data, const QObject* dragSource);

// Only the ids, the kind and the address text travel; pItem reads back null.
QDataStream& operator<<(QDataStream& out, const Tree_Item_Node& node);
QDataStream& operator>>(QDataStream& in, Tree_Item_Node& node);
