#pragma once

#include "devices/tree/Tree_Item_Node.h"

#include <QIcon>
#include <QList>
#include <QModelIndex>
#include <QWidget>

#include <map>
#include <optional>

struct PROCESS_MSG;
class QAction;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

// The device list of the live side panel: devices under an encoder and a decoder root, with
// the channels of every logged-in device that is not an IP camera. A double click logs a device
// in or out, or opens or closes a channel in the active live window (an IP camera stands for its
// channel 0); a right click opens the device menu. A text typed into the search box above the
// list shows only the devices whose names contain it. A channel, or an IP camera, is dragged
// from the list onto a video window (or into the tour editor) in the item views' own format,
// carrying its Tree_Item_Node; the items stay in the list.
//
// Items are addressed by device id (and channel): every slot and signal takes ids, never item
// pointers, so callers in any thread reach the tree through queued connections.
//
// Entry for the main window: slot_AddDevice, slot_UpdateDevice, slot_DeleteDevice,
// slot_SetDevImage, slot_SetChannelImage, slot_CreateDevChannelItem, slot_RefreshChannelName,
// slot_SetLoginFailed, and OnDeviceStateNotice (callable from the reply pump). Signals:
// sig_ShowRemoteConfigure(device) for the device menu's remote configuration, sig_SetActiveWnd
// (window) when a double click moves the active live window on.
//
// Threads: GUI thread, except OnDeviceStateNotice.
class CDeviceTreeWidget : public QWidget {
    Q_OBJECT

public:
    enum NodeType { NodeGroup = 0, NodeDevice = 1, NodeChannel = 2 };
    // Icons, by their place in the list.
    enum IconIndex {
        IconGroup = 0,
        IconDvrOnline = 1,
        IconDvrOffline = 2,
        IconChannelOpen = 3,
        IconChannelClosed = 4,
        IconIpcOnline = 5,
        IconIpcOffline = 6,
    };
    // Ids of the device menu's actions (QAction data).
    enum MenuAction {
        MenuRemoteConfig = 300,
        MenuSyncTime = 301,
        MenuTalk = 302,
        MenuRefreshNames = 303,
        MenuMainStream = 304,
        MenuSubStream = 305,
        MenuOpenAllMain = 306,
        MenuOpenAllSub = 307,
        MenuCloseAll = 308,
        MenuSvacSettings = 309,
    };

    explicit CDeviceTreeWidget(QWidget* parent = nullptr);
    ~CDeviceTreeWidget() override;

    // NOTICE_DEVICE_STATE (device state) from the reply pump: channel items and icons follow, queued.
    int OnDeviceStateNotice(const PROCESS_MSG& notice);

    // For tests and the side panel: the view, an item by ids (null when absent), the icon an item
    // shows (IconIndex, -1 for none) and the filter box.
    QTreeWidget* View() const { return m_tree; }
    QLineEdit* FilterEdit() const { return m_filter; }
    QTreeWidgetItem* DeviceItem(int deviceId) const;
    QTreeWidgetItem* ChannelItem(int deviceId, int channel) const;
    QTreeWidgetItem* RootItem(int kind) const { return kind == 1 ? m_decoderRoot : m_encoderRoot; }
    static int ItemIcon(const QTreeWidgetItem* item);
    // The node an item carries (TREE_ITEM_NODE_ROLE); nothing for a foreign item.
    static std::optional<Tree_Item_Node> ItemNode(const QTreeWidgetItem* item);
    static int ItemType(const QTreeWidgetItem* item);
    static int ItemDevice(const QTreeWidgetItem* item);
    static int ItemChannel(const QTreeWidgetItem* item);
    static int ItemKind(const QTreeWidgetItem* item);

    // Shows only devices whose names contain `text` (case-insensitive); empty shows all.
    void SetFilterText(const QString& text);

    // The menu of a device or channel item, built as a right click builds it (not shown).
    void BuildMenu(QTreeWidgetItem* item, class QMenu* menu) const;

signals:
    void OnCreateDevChannelItem(long deviceId, int count);
    void OnSetDevImage(long deviceId, int image, bool ipc);
    void OnDeleteDevTreeItem(long deviceId, bool deleteItem);
    void sig_ShowRemoteConfigure(long deviceId);
    void sig_SetActiveWnd(int window);

public slots:
    void slot_AddDevice(long deviceId);
    void slot_UpdateDevice(long deviceId);
    // Removes a device item with its channels; the root goes with its last device.
    void slot_DeleteDevice(long deviceId);
    // With deleteItem false only the channel items go.
    void slot_DeleteDevTreeItem(long deviceId, bool deleteItem);
    void slot_CreateDevChannelItem(long deviceId, int count);
    void slot_SetDevImage(long deviceId, int image, bool ipc);
    void slot_SetChannelImage(long deviceId, int channel, int image);
    void slot_RefreshChannelName(long deviceId);
    // A login that failed: the device item says why (tool tip) until the next login.
    void slot_SetLoginFailed(long deviceId, int result);
    void OnNMDblclkTree1(QTreeWidgetItem* item);
    void OnClickTreeItem(QTreeWidgetItem* item, const QPoint& globalPos);
    // Runs a menu action for the item it was built for.
    void RunMenuAction(int action, int deviceId, int channel, int nodeType);

private:
    // The operator's rights allow starting a talk through a device.
    static bool MayStartTalk();
    QTreeWidgetItem* NewItem(int type, int deviceId, int channel, int kind, const QString& text, int icon);
    // Channels and IP cameras are dragged onto video windows; groups and recorders are not.
    static void SetDraggable(QTreeWidgetItem* item, bool draggable);
    void SetIcon(QTreeWidgetItem* item, int icon);
    QString ChannelName(int channel, const struct CHANNEL_NAME_LIST* names, bool haveNames) const;
    void RemoveChildren(QTreeWidgetItem* item);
    void OpenOrCloseChannel(int deviceId, int channel, bool ipcItem);
    void OpenOnStream(int deviceId, int channel, int stream);
    void Talk(int deviceId);

    QTreeWidget* m_tree = nullptr;
    QLineEdit* m_filter = nullptr;
    QList<QIcon> m_icons;
    QTreeWidgetItem* m_encoderRoot = nullptr;
    QTreeWidgetItem* m_decoderRoot = nullptr;
    std::map<int, QTreeWidgetItem*> m_deviceItems;  // by device id; items are owned by the tree
};
