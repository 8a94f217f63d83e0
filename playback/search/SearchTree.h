#pragma once

#include <QString>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The device trees of the two record searches: device items (type 0, device id in role 33) with
// checkable channel items (type 1, channel index in role 33, device id in role 34).
namespace SearchTree {

constexpr int kRoleId = Qt::UserRole + 1;      // 33
constexpr int kRoleDevice = Qt::UserRole + 2;  // 34
constexpr int kDeviceType = 0;
constexpr int kChannelType = 1;

// The tab's tree, named m_deviceTree: one column, no header, no keyboard focus.
QTreeWidget* MakeTree(QWidget* parent);
// The channel's stored name; past the stored list (32 names), or without one, the fallback
// "Channel" and the 1-based number.
QString ChannelName(int deviceId, int channel);
// A new top-level device item, or null when the store does not know the device.
QTreeWidgetItem* AddDeviceItem(QTreeWidget* tree, int deviceId);
// The first top-level item of the device, or null.
QTreeWidgetItem* FindDeviceItem(QTreeWidget* tree, int deviceId);
// A new unchecked channel item under the device item.
QTreeWidgetItem* AddChannelItem(QTreeWidgetItem* deviceItem, int deviceId, int channel, const QString& text);

}  // namespace SearchTree
