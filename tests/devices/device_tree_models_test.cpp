// The device tree models follow the data store and the device announcements, carry their nodes
// by value, refuse removals and foreign drops, and filter by kind letter.
#include "DevicesFixture.h"

#include "adapters/contract/QarnRecords.h"
#include "core/store/CDeviceEvents.h"
#include "devices/tree/CMyDeviceFilterModel.h"
#include "devices/tree/CMyDeviceListModel.h"
#include "devices/tree/CMyDeviceListModeModel.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QStandardItem>

#include <memory>

namespace {

// Checks the shared device list, the mode lists and the kind filter against a store that each test
// fills itself. A model built after devices are stored takes its first rows from the store; later
// changes are made in the store first and then announced by emitting a CDeviceEvents signal, which
// the models follow synchronously. The list and filter models are process-wide instances, so they
// are released after each test, while mode lists are local objects. Rows are compared through
// their texts and through the node each item carries.
class DeviceTreeModelsTest : public DevicesFixture {
protected:
    // Both shared models go before the base fixture, so the next test's first Instance() call
    // builds from that test's own devices instead of finding rows left here.
    void TearDown() override
    {
        CMyDeviceFilterModel::Release();
        CMyDeviceListModel::Release();
        DevicesFixture::TearDown();
    }
    // Direct children only, in row order. The parent is dereferenced unchecked, so callers must
    // pass an item that exists.
    static QStringList Texts(const QStandardItem* parent)
    {
        QStringList texts;
        for (int r = 0; r < parent->rowCount(); ++r)
            texts << parent->child(r)->text();
        return texts;
    }
    static QStringList TopTexts(const QStandardItemModel& model)
    {
        QStringList texts;
        for (int r = 0; r < model.rowCount(); ++r)
            texts << model.item(r)->text();
        return texts;
    }
};

TEST_F(DeviceTreeModelsTest, SharedListBuildsGroupsInDeviceOrderWithNodesLettersAndFlags)
{
    EXPECT_EQ(CMyDeviceListModel::Instance()->rowCount(), 0);  // no devices: no group rows
    // The instance just built saw an empty store. Releasing it makes the next Instance() call
    // build from the devices stored below, so this test covers the initial build and not the event
    // handling.
    CMyDeviceListModel::Release();

    // The decoder is stored first on purpose: groups appear in the order their first device does,
    // so the decoder group must come out above the encoder group.
    const int decoder = Store("dec", DEVICE_TYPE_DECODER, 2);
    const int dvr = Store("dvr", DEVICE_TYPE_DVR, 40);
    // Names are filled for indexes 0 to 31 while the device has 40 channels. Row 31 still takes
    // its name from the list; row 32 falls back to the one-based default, "Channel33".
    CHANNEL_NAME_LIST names{};
    for (int n = 0; n < 32; ++n)
        CopyFixedText(names.channels[n].name, ("Gate " + std::to_string(n)).c_str());
    m_store->SetChannelNames(dvr, &names);

    CMyDeviceListModel* model = CMyDeviceListModel::Instance();
    // The tester checks the model's consistency now and on every later change signal. In Warning
    // mode it logs what it finds and does not fail the test.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(TopTexts(*model), QStringList({"Tree.Decode Device", "Tree.Encode Device"}));
    QStandardItem* dvrItem = model->FindDeviceItem(dvr, DEVICE_TYPE_DVR);
    ASSERT_NE(dvrItem, nullptr);
    ASSERT_EQ(dvrItem->rowCount(), 40);
    EXPECT_EQ(dvrItem->child(0)->text(), "Gate 0");
    EXPECT_EQ(dvrItem->child(31)->text(), "Gate 31");
    EXPECT_EQ(dvrItem->child(32)->text(), "Channel33");
    EXPECT_EQ(dvrItem->child(39)->text(), "Channel40");
    EXPECT_EQ(model->FindDeviceItem(decoder, DEVICE_TYPE_DECODER)->child(1)->text(), "Channel2");

    // Expected node contents per row. Groups carry device 0 and channel 0, and here only the
    // decoder group has kind 1. Channels are numbered from zero, so child 5 carries channel 5.
    // Only channel rows may be dragged from this list.
    struct Case {
        QStandardItem* item;
        int type, device, channel, kind;
        const char* letter;
        bool draggable;
    } cases[] = {
        {model->DecoderGroup(), TREE_NODE_GROUP, 0, 0, 1, "D", false},
        {model->EncoderGroup(), TREE_NODE_GROUP, 0, 0, 0, "E", false},
        {dvrItem, TREE_NODE_DEVICE, dvr, 0, 0, "E", false},
        {dvrItem->child(5), TREE_NODE_CHANNEL, dvr, 5, 0, "C", true},
    };
    for (const Case& c : cases) {
        const auto node = TreeNodeOf(c.item);
        // The node is optional, so it has to be tested before the fields below are read through
        // it.
        ASSERT_TRUE(node) << c.item->text().toStdString();
        EXPECT_EQ(node->nType, c.type);
        EXPECT_EQ(node->lDevID, c.device);
        EXPECT_EQ(node->nChannel, c.channel);
        EXPECT_EQ(node->nKind, c.kind);
        EXPECT_EQ(c.item->data(TREE_ITEM_KIND_ROLE).toString(), c.letter);
        EXPECT_EQ(c.item->isDragEnabled(), c.draggable) << c.item->text().toStdString();
        EXPECT_FALSE(c.item->isEditable());
        EXPECT_FALSE(c.item->isDropEnabled());
    }
}

TEST_F(DeviceTreeModelsTest, SharedListFollowsAddUpdateDeleteAndChannelNames)
{
    const int dvr = Store("dvr", DEVICE_TYPE_DVR, 4);
    CMyDeviceListModel* model = CMyDeviceListModel::Instance();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    CDeviceEvents* events = CDeviceEvents::Instance();

    // A device added at run time comes with its channel rows and letters, once.
    const int ipc = Store("ipc", DEVICE_TYPE_IPC, 2);
    emit events->sig_AddDevice(ipc);
    // The repeated announcement must not add a second row: the encoder group stays at two, the dvr
    // and the ipc.
    emit events->sig_AddDevice(ipc);
    QStandardItem* ipcItem = model->FindDeviceItem(ipc, DEVICE_TYPE_IPC);
    ASSERT_NE(ipcItem, nullptr);
    EXPECT_EQ(model->EncoderGroup()->rowCount(), 2);
    EXPECT_EQ(Texts(ipcItem), QStringList({"Channel1", "Channel2"}));
    EXPECT_EQ(ipcItem->data(TREE_ITEM_KIND_ROLE).toString(), "E");
    emit events->sig_AddDevice(999);  // not stored: ignored
    EXPECT_EQ(model->EncoderGroup()->rowCount(), 2);

    // An update rebuilds a changed channel count and renames.
    m_store->ModifyDevice(ipc, [](DEVICE_INFO& d) {
        d.TotalChannel = 3;
        CopyFixedText(d.DevName, "front");
    });
    emit events->sig_UpdateDevice(ipc);
    // ipcItem was fetched before the update and is still used here, so an update has to keep the
    // device's own item and replace only the channel rows under it.
    EXPECT_EQ(ipcItem->text(), "front");
    EXPECT_EQ(ipcItem->rowCount(), 3);

    // Channel names relabel existing rows; without a list the playback key is used.
    CHANNEL_NAME_LIST names{};
    // Only index 1 gets a name. The empty entries at 0 and 2 fall back to "Channel1" and
    // "Channel3".
    CopyFixedText(names.channels[1].name, "Yard");
    m_store->SetChannelNames(ipc, &names);
    emit events->sig_RefreshChannelName(ipc);
    EXPECT_EQ(Texts(ipcItem), QStringList({"Channel1", "Yard", "Channel3"}));
    // The dvr has no name list, so a refresh gives it a different label from the plain "Channel1"
    // that a build uses.
    emit events->sig_RefreshChannelName(dvr);
    EXPECT_EQ(Texts(model->FindDeviceItem(dvr, DEVICE_TYPE_DVR)).first(), "Playback.Channel1");

    // A login that turns the device into a decoder moves its row.
    m_store->ModifyDevice(ipc, [](DEVICE_INFO& d) { d.DevType = DEVICE_TYPE_DECODER; });
    // The lookup takes the device type as well as the id, so the old type must now find nothing.
    // The row is looked up afresh because the move need not keep the old item.
    emit events->sig_UpdateDevice(ipc);
    EXPECT_EQ(model->FindDeviceItem(ipc, DEVICE_TYPE_IPC), nullptr);
    ASSERT_NE(model->FindDeviceItem(ipc, DEVICE_TYPE_DECODER), nullptr);
    EXPECT_EQ(model->FindDeviceItem(ipc, DEVICE_TYPE_DECODER)->rowCount(), 3);

    // Deleting the last encoder removes its group; the next encoder recreates it at the end.
    m_store->DeleteDevice(dvr);
    // The device has already left the store, so the signal itself carries the type that tells
    // which group to search.
    emit events->sig_DelDevice(dvr, DEVICE_TYPE_DVR);
    EXPECT_EQ(model->EncoderGroup(), nullptr);
    EXPECT_EQ(TopTexts(*model), QStringList({"Tree.Decode Device"}));
    const int nvr = Store("nvr", DEVICE_TYPE_DVR, 1);
    emit events->sig_AddDevice(nvr);
    // The encoder group stood first before it was removed; recreated, it comes after the decoder
    // group that stayed.
    EXPECT_EQ(TopTexts(*model), QStringList({"Tree.Decode Device", "Tree.Encode Device"}));
}

TEST_F(DeviceTreeModelsTest, RemovalsAndDropsFromViewsAreRefused)
{
    Store("dvr", DEVICE_TYPE_DVR, 4);
    CMyDeviceListModel* model = CMyDeviceListModel::Instance();
    CMyDeviceListModeModel modeModel(LIST_MODE_ENCODER | LIST_MODE_VIDEO, nullptr);
    // Both models are cast to their common base so that one loop can put the same demands on each.
    for (QStandardItemModel* m : {static_cast<QStandardItemModel*>(model), static_cast<QStandardItemModel*>(&modeModel)}) {
        const QModelIndex group = m->index(0, 0);
        // Tried on a device row inside the group and then on the group itself, since a view could
        // ask for either.
        EXPECT_FALSE(m->removeRows(0, 1, group));
        EXPECT_FALSE(m->removeRows(0, 1));
        EXPECT_EQ(m->rowCount(), 1);
        EXPECT_EQ(m->rowCount(group), 1);
        // Copy as the only drag action matters because a Qt view removes the source rows after a
        // move.
        EXPECT_EQ(m->supportedDragActions(), Qt::CopyAction);
        // The caller owns what mimeData() returns. The nested index runs group, first device,
        // first channel; even the model's own drag data must be refused as a drop.
        std::unique_ptr<QMimeData> data(m->mimeData({m->index(0, 0, m->index(0, 0, group))}));
        EXPECT_FALSE(m->dropMimeData(data.get(), Qt::CopyAction, 0, 0, group));
        EXPECT_EQ(m->rowCount(group), 1);
    }
}

TEST_F(DeviceTreeModelsTest, DragDataCarriesNodesOnlyToDropsFromThisProgram)
{
    const int dvr = Store("dvr", DEVICE_TYPE_DVR, 4);
    CMyDeviceListModel* model = CMyDeviceListModel::Instance();
    QStandardItem* device = model->FindDeviceItem(dvr, DEVICE_TYPE_DVR);
    std::unique_ptr<QMimeData> data(model->mimeData({device->child(2)->index(), device->child(3)->index()}));
    ASSERT_TRUE(data);

    QObject source;  // a drag started in this program has a source
    const std::vector<Tree_Item_Node> nodes = TreeNodesFromDrop(data.get(), &source);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].lDevID, dvr);
    EXPECT_EQ(nodes[0].nChannel, 2);
    EXPECT_EQ(nodes[1].nChannel, 3);
    // The item pointer does not travel with the drag: a receiver gets the node's values and must
    // look the item up itself.
    EXPECT_EQ(nodes[1].pItem, nullptr);
    EXPECT_TRUE(TreeNodesFromDrop(data.get(), nullptr).empty());  // from another program

    QMimeData forged;
    // The length is explicit, 4 bytes plus the 7 of "garbage", because the data starts with a zero
    // byte and would otherwise be read as empty. A source is passed below, so only the content can
    // cause the refusal.
    forged.setData(kTreeNodeMimeType, QByteArray("\x00\x00\x00\x01garbage", 11));
    EXPECT_TRUE(TreeNodesFromDrop(&forged, &source).empty());
}

TEST_F(DeviceTreeModelsTest, ModeListsShowWhatTheirModeChooses)
{
    {
        // Unlike the shared list, a mode list keeps its group row with no devices in it. The block
        // destroys this model before any device is stored.
        CMyDeviceListModeModel empty(LIST_MODE_ENCODER | LIST_MODE_VIDEO, nullptr);
        EXPECT_EQ(TopTexts(empty), QStringList({"Tree.Encode Device"}));
        EXPECT_EQ(empty.EncoderGroup()->rowCount(), 0);
    }
    const int dvr = Store("dvr", DEVICE_TYPE_DVR, 4, 2);
    const int dec = Store("dec", DEVICE_TYPE_DECODER, 2);

    CMyDeviceListModeModel all(15, nullptr);
    QAbstractItemModelTester tester(&all, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(TopTexts(all), QStringList({"Tree.Encode Device"}));  // encoders only at build
    QStandardItem* dvrItem = all.FindDeviceItem(dvr, DEVICE_TYPE_DVR);
    ASSERT_NE(dvrItem, nullptr);
    EXPECT_EQ(Texts(dvrItem),
              QStringList({"Channel1", "Channel2", "Channel3", "Channel4", "AlarmChannel1", "AlarmChannel2"}));
    EXPECT_FALSE(dvrItem->isDragEnabled());
    // In this list a video row has kind 1 and an alarm row kind 0. Alarm channels count from zero
    // again after the video rows: child 5, behind four video rows, is alarm channel 1.
    EXPECT_EQ(TreeNodeOf(dvrItem->child(1))->nKind, 1);
    EXPECT_EQ(TreeNodeOf(dvrItem->child(5))->nKind, 0);
    EXPECT_EQ(TreeNodeOf(dvrItem->child(5))->nChannel, 1);

    // Channel names relabel the video rows only.
    CHANNEL_NAME_LIST names{};
    for (int n = 0; n < 4; ++n)
        CopyFixedText(names.channels[n].name, ("Cam " + std::to_string(n)).c_str());
    m_store->SetChannelNames(dvr, &names);
    emit CDeviceEvents::Instance()->sig_RefreshChannelName(dvr);
    EXPECT_EQ(Texts(dvrItem), QStringList({"Cam 0", "Cam 1", "Cam 2", "Cam 3", "AlarmChannel1", "AlarmChannel2"}));

    // A decoder added later gets a decoder group in a mode that covers decoders.
    const int dec2 = Store("dec2", DEVICE_TYPE_DECODER, 1);
    emit CDeviceEvents::Instance()->sig_AddDevice(dec2);
    ASSERT_NE(all.DecoderGroup(), nullptr);
    // A mode list marks its group node with channel -1, where the shared list uses 0.
    EXPECT_EQ(TreeNodeOf(all.DecoderGroup())->nChannel, -1);

    CMyDeviceListModeModel decoders(LIST_MODE_DECODER, nullptr);
    EXPECT_EQ(TopTexts(decoders), QStringList({"Tree.Decode Device"}));
    EXPECT_EQ(Texts(decoders.DecoderGroup()), QStringList({"dec", "dec2"}));
    EXPECT_TRUE(decoders.FindDeviceItem(dec, DEVICE_TYPE_DECODER)->isDragEnabled());
    const int late = Store("late", DEVICE_TYPE_IPC, 1);
    emit CDeviceEvents::Instance()->sig_AddDevice(late);
    EXPECT_EQ(decoders.EncoderGroup(), nullptr);  // not a kind this list shows
    EXPECT_NE(all.FindDeviceItem(late, DEVICE_TYPE_IPC), nullptr);

    // Devices without channel rows are dragged whole; a mode change rebuilds.
    decoders.slot_changeListMode(LIST_MODE_ENCODER);
    // The same model object is refilled from the store: the decoder group goes, and the encoders
    // it ignored before appear. Without the video mode they have no channel rows.
    EXPECT_EQ(TopTexts(decoders), QStringList({"Tree.Encode Device"}));
    EXPECT_TRUE(decoders.FindDeviceItem(dvr, DEVICE_TYPE_DVR)->isDragEnabled());
    EXPECT_EQ(decoders.FindDeviceItem(dvr, DEVICE_TYPE_DVR)->rowCount(), 0);

    // An update with nothing changed keeps the rows (no rebuild of alarm rows every time).
    QStandardItem* firstChild = dvrItem->child(0);
    emit CDeviceEvents::Instance()->sig_UpdateDevice(dvr);
    // Compares item pointers, not texts, since rebuilt rows would read the same.
    EXPECT_EQ(dvrItem->child(0), firstChild);
}

TEST_F(DeviceTreeModelsTest, FilterByKindLetter)
{
    Store("dvr", DEVICE_TYPE_DVR, 3);
    Store("dec", DEVICE_TYPE_DECODER, 2);
    CMyDeviceFilterModel* filter = CMyDeviceFilterModel::Instance();
    // An empty index stands for the top level, so count({}) gives the number of visible groups.
    auto count = [&](const QModelIndex& parent) { return filter->rowCount(parent); };

    filter->SetKindFilter(1);
    ASSERT_EQ(count({}), 1);
    EXPECT_EQ(filter->index(0, 0).data().toString(), "Tree.Encode Device");
    EXPECT_EQ(count(filter->index(0, 0, filter->index(0, 0))), 0);  // no channels without 4

    // The bits add up: 1 shows "E" rows, 2 "D" rows and 4 "C" rows. With all three set, the dvr
    // under the first group shows its 3 channels.
    filter->SetKindFilter(1 | 2 | 4);
    ASSERT_EQ(count({}), 2);
    EXPECT_EQ(count(filter->index(0, 0, filter->index(0, 0))), 3);
    // Zero matches no letter and hides everything; it does not mean "no filter".
    filter->SetKindFilter(0);
    EXPECT_EQ(count({}), 0);
}

}  // namespace
