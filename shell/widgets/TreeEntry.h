#pragma once

#include <QString>
#include <QVariant>

#include <optional>

class QMimeData;

// What a device-tree row stands for, by ids only: the kind of node (0 group, 1 device,
// 2 channel), the device id and the channel. Device trees keep their node record by value
// under item role 33; these controls read its leading ids and never follow an address.
struct TreeEntry {
    int type = 0;
    int deviceId = 0;
    int channel = 0;

    bool operator==(const TreeEntry&) const = default;
};

enum TreeEntryKind : int { TreeEntryGroup = 0, TreeEntryDevice = 1, TreeEntryChannel = 2 };

// The item role under which device trees keep their node record.
inline constexpr int kTreeNodeRole = Qt::UserRole + 1;
// Plain ids for trees that carry no node record (column 0).
inline constexpr int kTreeDeviceIdRole = Qt::UserRole + 20;
inline constexpr int kTreeChannelRole = Qt::UserRole + 21;

// The drag format of entries dragged out of this program's own trees.
inline constexpr char kTreeEntryMimeType[] = "application/x-orvane-tree-entry";

// The entry of a node record held by value; nothing for any other data (an integer that may
// once have been an address included).
std::optional<TreeEntry> TreeEntryOf(const QVariant& nodeData);

QMimeData* MakeTreeEntryMime(const TreeEntry& entry);
// The entry a drag carries, or nothing when it is not one of ours or is malformed.
std::optional<TreeEntry> TreeEntryFromMime(const QMimeData* data);
