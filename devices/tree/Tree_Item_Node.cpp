/*
 * Packs tree records into item data and gets them back from a variant, an index, an item or a
 * drop. The index and item lookups fetch the role data and pass it to the variant lookup, the one
 * place that tests the type. A drop is decoded from the raw item stream, which reaches the stream
 * operators below through the type registered by name.
 */
#include "devices/tree/Tree_Item_Node.h"

#include "core/store/FixedText.h"

#include <QDataStream>
#include <QIODevice>
#include <QMap>
#include <QMimeData>
#include <QModelIndex>
#include <QStandardItem>

#include <cstring>

namespace {

// Registered by name once, so that a node inside dragged item data streams back in.
void RegisterNodeType()
{
    static const int id = qRegisterMetaType<Tree_Item_Node>("Tree_Item_Node");
    (void)id;
}

// Dragged item data holds at most this many items; a larger count can only be a forged stream.
constexpr int kMaxDraggedItems = 100000;

}  // namespace

Tree_Item_Node MakeTreeNode(int type, int deviceId, int channel, int kind)
{
    // The braces zero the address and pItem too; operator>> relies on this to hand back a null
    // pItem.
    Tree_Item_Node node{};
    node.nType = type;
    node.lDevID = deviceId;
    node.nChannel = channel;
    node.nKind = kind;
    return node;
}

QVariant TreeNodeVariant(const Tree_Item_Node& node)
{
    RegisterNodeType();
    return QVariant::fromValue(node);
}

std::optional<Tree_Item_Node> TreeNodeOf(const QVariant& data)
{
    // Without this test value() would give a zeroed record for foreign data, which reads as a
    // group with id 0.
    if (data.metaType() != QMetaType::fromType<Tree_Item_Node>())
        return std::nullopt;
    return data.value<Tree_Item_Node>();
}

std::optional<Tree_Item_Node> TreeNodeOf(const QModelIndex& index)
{
    if (!index.isValid())
        return std::nullopt;
    return TreeNodeOf(index.data(TREE_ITEM_NODE_ROLE));
}

std::optional<Tree_Item_Node> TreeNodeOf(const QStandardItem* item)
{
    if (!item)
        return std::nullopt;
    return TreeNodeOf(item->data(TREE_ITEM_NODE_ROLE));
}

std::vector<Tree_Item_Node> TreeNodesFromDrop(const QMimeData* data, const QObject* dragSource)
{
    std::vector<Tree_Item_Node> nodes;
    if (!data || !dragSource || !data->hasFormat(QString::fromLatin1(kTreeNodeMimeType)))
        return nodes;
    RegisterNodeType();
    QByteArray bytes = data->data(QString::fromLatin1(kTreeNodeMimeType));
    QDataStream in(&bytes, QIODevice::ReadOnly);
    for (int n = 0; !in.atEnd() && n < kMaxDraggedItems; ++n) {
        int row = 0;
        int column = 0;
        QMap<int, QVariant> roles;
        in >> row >> column >> roles;
        // A failed read ends the loop, but nodes already collected are still returned.
        if (in.status() != QDataStream::Ok)
            break;
        if (auto node = TreeNodeOf(roles.value(TREE_ITEM_NODE_ROLE)))
            nodes.push_back(*node);
    }
    return nodes;
}

QDataStream& operator<<(QDataStream& out, const Tree_Item_Node& node)
{
    out << qint32(node.nType) << qint32(node.lDevID) << qint32(node.nChannel) << qint32(node.nKind)
        << QByteArray(node.szDevAddress, static_cast<qsizetype>(FixedTextLength(node.szDevAddress)));
    return out;
}

QDataStream& operator>>(QDataStream& in, Tree_Item_Node& node)
{
    qint32 type = 0;
    qint32 device = 0;
    qint32 channel = 0;
    qint32 kind = 0;
    QByteArray address;
    in >> type >> device >> channel >> kind >> address;
    node = MakeTreeNode(type, device, channel, kind);
    // After a failed read the address stays empty, and the stream's status tells the caller.
    if (in.status() == QDataStream::Ok)
        CopyFixedText(node.szDevAddress, address.constData());
    return in;
}
