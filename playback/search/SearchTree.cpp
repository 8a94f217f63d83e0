/*
 * Builds the two-level tree of devices and their channels and finds device items in it again. The
 * ids live in item data roles, so lookups do not depend on the shown text. Names come from the
 * data store, and a caller makes the device item first because AddChannelItem needs it as parent.
 */
#include "playback/search/SearchTree.h"

#include "core/store/CDataManager.h"
#include "core/util/CodePage.h"
#include "playback/dialog/PlaybackText.h"

#include <QTreeWidget>

#include <cstring>

namespace SearchTree {

QTreeWidget* MakeTree(QWidget* parent)
{
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QStringLiteral("m_deviceTree"));
    tree->setColumnCount(1);
    tree->setHeaderHidden(true);
    tree->setFocusPolicy(Qt::NoFocus);
    return tree;
}

QString ChannelName(int deviceId, int channel)
{
    CHANNEL_NAME_LIST names{};
    if (channel >= 0 && channel < QARN_MAX_CHANNELS && CDataManager::Instance()->GetChannelNames(deviceId, &names) == 0) {
        // One byte longer than the stored field and zeroed, so a name that fills the field without
        // a terminator still ends properly.
        char local[sizeof names.channels[0].name + 1] = {};
        const char* stored = names.channels[channel].name;
        std::memcpy(local, stored, strnlen(stored, sizeof names.channels[0].name));
        const QString name = LocalToUtf8(local);
        if (!name.isEmpty())
            return name;
    }
    // The index counts from 0 and the shown number from 1: channel 0 ends in "1".
    return QStringLiteral("%1%2").arg(PbTr("Playback.Channel")).arg(channel + 1);
}

QTreeWidgetItem* AddDeviceItem(QTreeWidget* tree, int deviceId)
{
    const auto device = CDataManager::Instance()->GetDevice(deviceId);
    if (!device)
        return nullptr;
    // Passing the tree as parent appends the item at top level and gives the tree ownership.
    auto* item = new QTreeWidgetItem(tree, kDeviceType);
    item->setText(0, QString::fromUtf8(device->DevName));
    item->setData(0, kRoleId, deviceId);
    return item;
}

QTreeWidgetItem* FindDeviceItem(QTreeWidget* tree, int deviceId)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (item->data(0, kRoleId).toInt() == deviceId)
            return item;
    }
    return nullptr;
}

QTreeWidgetItem* AddChannelItem(QTreeWidgetItem* deviceItem, int deviceId, int channel, const QString& text)
{
    auto* item = new QTreeWidgetItem(deviceItem, kChannelType);
    item->setText(0, text);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    item->setData(0, kRoleId, channel);
    item->setData(0, kRoleDevice, deviceId);
    return item;
}

}  // namespace SearchTree
