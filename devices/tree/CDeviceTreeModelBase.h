#pragma once

#include "devices/tree/Tree_Item_Node.h"

#include <QIcon>
#include <QStandardItemModel>

struct CHANNEL_NAME_LIST;
struct DEVICE_INFO;

// What the device tree models share: the two group rows, the icons, the item makers, finding
// and removing a device's rows, and the channel label rule. Single column; every item carries
// its Tree_Item_Node under TREE_ITEM_NODE_ROLE.
//
// Views cannot take rows out (removeRows refuses and says so), drags copy only, and nothing can
// be dropped into these models: their rows follow the data store and nothing else.
//
// Threads: GUI thread only.
class CDeviceTreeModelBase : public QStandardItemModel {
    Q_OBJECT
public:
    // Refuses: false, nothing removed. The models remove their own rows through RemoveItemRows.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::IgnoreAction; }
    bool canDropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) const override
    {
        return false;
    }
    bool dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) override { return false; }

    QStandardItem* EncoderGroup() const { return m_encoderGroup; }
    QStandardItem* DecoderGroup() const { return m_decoderGroup; }
    // The device's row under the group of its type (3: decoders, else encoders), or null.
    QStandardItem* FindDeviceItem(long lDevID, int nDevType) const;

    // The label of video channel n: its stored name when `names` holds a non-empty one (the
    // list has 32 entries), otherwise "Channel" translated followed by n + 1.
    static QString ChannelText(const CHANNEL_NAME_LIST* names, int n);
    static QString AlarmInputText(int n);
    static bool IsDecoder(int devType) { return devType == 3; }

protected:
    enum Icon { IconGroup, IconDevice, IconVideo, IconAlarm, IconCount };

    explicit CDeviceTreeModelBase(QObject* parent);
    ~CDeviceTreeModelBase() override;

    // A read-only item with its node and icon; draggable or not.
    QStandardItem* MakeItem(const QString& text, const Tree_Item_Node& node, Icon icon, bool draggable) const;
    // The group of that kind (0 encoders, 1 decoders), created at the end of the top level
    // when missing. A letter, when not empty, goes under TREE_ITEM_KIND_ROLE.
    QStandardItem* EnsureGroup(int kind, int decoderGroupChannel, const QString& letter);
    // Appends a device row under a group.
    QStandardItem* AppendDevice(QStandardItem* group, const DEVICE_INFO& device, bool draggable,
                                const QString& letter) const;
    // Appends video channel rows 0 .. TotalChannel-1 (labels read from one name-list copy).
    void AppendVideoChannels(QStandardItem* deviceItem, const DEVICE_INFO& device, int nodeKind,
                             bool draggable, const QString& letter) const;
    void AppendAlarmInputs(QStandardItem* deviceItem, const DEVICE_INFO& device) const;
    void RemoveChildren(QStandardItem* item);
    // Removes the device's row with its children, and its group when that was its last row.
    // False when the device has no row here.
    bool RemoveDevice(long lDevID, int nDevType);
    // Both groups with everything below them.
    void ClearGroups();
    // Relabels a device's channel children in row order from one name-list read; with
    // `onlyVideoKind`, children whose node kind is not 1 keep their texts. Without a stored
    // list every relabelled child gets the translation of `noListKey` followed by n + 1.
    void RelabelChannels(QStandardItem* deviceItem, long lDevID, bool onlyVideoKind, const QString& noListKey);
    void RemoveItemRows(const QModelIndex& parent, int row, int count);

    QIcon m_icons[IconCount];
    QStandardItem* m_encoderGroup = nullptr;
    QStandardItem* m_decoderGroup = nullptr;
};
