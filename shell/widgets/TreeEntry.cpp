/*
 * Turns entries into three big-endian qint32 values for a drag and back, and reads them from the
 * head of a node record. Writer and reader must keep the same field order.
 */
#include "shell/widgets/TreeEntry.h"

#include <QDataStream>
#include <QIODevice>
#include <QMetaType>
#include <QMimeData>

#include <cstdint>
#include <cstring>

std::optional<TreeEntry> TreeEntryOf(const QVariant& nodeData)
{
    // The record's layout starts with three 32-bit fields: kind, device id, channel (the
    // device tree library asserts those offsets).
    const QMetaType type = nodeData.metaType();
    // The type is known only by name here, so the size check must hold before the 12 bytes are
    // copied.
    if (!type.isValid() || qstrcmp(type.name(), "Tree_Item_Node") != 0 ||
        type.sizeOf() < static_cast<qsizetype>(3 * sizeof(int32_t)) || !nodeData.constData())
        return std::nullopt;
    int32_t fields[3];
    std::memcpy(fields, nodeData.constData(), sizeof(fields));
    return TreeEntry{fields[0], fields[1], fields[2]};
}

QMimeData* MakeTreeEntryMime(const TreeEntry& entry)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint32(entry.type) << qint32(entry.deviceId) << qint32(entry.channel);
    // The caller owns this object until it passes it on, as QMyTreeWidget does to QDrag.
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kTreeEntryMimeType), bytes);
    return data;
}

std::optional<TreeEntry> TreeEntryFromMime(const QMimeData* data)
{
    if (!data || !data->hasFormat(QString::fromLatin1(kTreeEntryMimeType)))
        return std::nullopt;
    const QByteArray bytes = data->data(QString::fromLatin1(kTreeEntryMimeType));
    QDataStream in(bytes);
    qint32 type = 0, deviceId = 0, channel = 0;
    in >> type >> deviceId >> channel;
    // Exactly 12 bytes pass: fewer set an error status, more leave the stream short of its end.
    if (in.status() != QDataStream::Ok || !in.atEnd() || type < TreeEntryGroup || type > TreeEntryChannel)
        return std::nullopt;
    return TreeEntry{type, deviceId, channel};
}
