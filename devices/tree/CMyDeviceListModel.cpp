/*
 * Keeps one shared tree of all stored devices and tags each row with a letter that the filter
 * model matches. The constructor loads the stored devices and then connects the slots, which
 * re-read a device from CDataManager by id. Every row set is made by AddDeviceRows, so group,
 * device and channel letters stay consistent.
 */
#include "devices/tree/CMyDeviceListModel.h"

#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "core/store/CDeviceEvents.h"

#include <algorithm>
#include <memory>

namespace {

// Owns the model, which has no QObject parent; a call to Instance after Release builds a fresh one
// from the store.
std::unique_ptr<CMyDeviceListModel> g_instance;

QString GroupLetter(int devType) { return CDeviceTreeModelBase::IsDecoder(devType) ? "D" : "E"; }

}  // namespace

CMyDeviceListModel* CMyDeviceListModel::Instance()
{
    if (!g_instance)
        g_instance.reset(new CMyDeviceListModel);
    return g_instance.get();
}

void CMyDeviceListModel::Release() { g_instance.reset(); }

CMyDeviceListModel::CMyDeviceListModel() : CDeviceTreeModelBase(nullptr)
{
    for (const CDataManager::DevicePtr& device : CDataManager::Instance()->GetDevices())
        AddDeviceRows(*device);
    CDeviceEvents* events = CDeviceEvents::Instance();
    connect(events, &CDeviceEvents::sig_UpdateDevice, this, &CMyDeviceListModel::slot_UpDateDevice);
    connect(events, &CDeviceEvents::sig_AddDevice, this, &CMyDeviceListModel::slot_AddDevice);
    connect(events, &CDeviceEvents::sig_DelDevice, this, &CMyDeviceListModel::slot_DelDevice);
    connect(events, &CDeviceEvents::sig_RefreshChannelName, this, &CMyDeviceListModel::slot_RefreshChannelName);
}

CMyDeviceListModel::~CMyDeviceListModel() = default;

void CMyDeviceListModel::AddDeviceRows(const DEVICE_INFO& device)
{
    const QString letter = GroupLetter(device.DevType);
    // The group's letter matters as much as the device's: the proxy hides everything below a
    // rejected group.
    QStandardItem* group = EnsureGroup(IsDecoder(device.DevType) ? 1 : 0, 0, letter);
    QStandardItem* item = AppendDevice(group, device, false, letter);
    // Only channels can be dragged here; the device row above is made undraggable.
    AppendVideoChannels(item, device, 0, true, QStringLiteral("C"));
}

void CMyDeviceListModel::slot_AddDevice(long lDevID)
{
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(static_cast<int>(lDevID));
    // An id the store no longer holds, or one already listed, changes nothing.
    if (!device || FindDeviceItem(lDevID, device->DevType))
        return;
    AddDeviceRows(*device);
}

void CMyDeviceListModel::slot_DelDevice(long lDevID, int nDevType) { RemoveDevice(lDevID, nDevType); }

void CMyDeviceListModel::slot_UpDateDevice(long lDevID)
{
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(static_cast<int>(lDevID));
    if (!device)
        return;
    QStandardItem* item = FindDeviceItem(lDevID, device->DevType);
    if (!item) {
        // A login may move a device across the decoder boundary: its row moves with it.
        if (RemoveDevice(lDevID, IsDecoder(device->DevType) ? 0 : 3))
            AddDeviceRows(*device);
        return;
    }
    // Negative channel counts are treated as 0, as AppendVideoChannels adds no rows for them;
    // without this such a device would never match and be rebuilt on each update.
    if (item->rowCount() != std::max(device->TotalChannel, 0)) {
        RemoveChildren(item);
        AppendVideoChannels(item, *device, 0, true, QStringLiteral("C"));
    }
    const QString name = QString::fromUtf8(device->DevName, static_cast<qsizetype>(FixedTextLength(device->DevName)));
    if (item->text() != name)
        item->setText(name);
}

void CMyDeviceListModel::slot_RefreshChannelName(long lDevID)
{
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(static_cast<int>(lDevID));
    if (!device)
        return;
    // All children here are video channels made with kind 0, so the kind test must stay off or no
    // row would be relabelled.
    if (QStandardItem* item = FindDeviceItem(lDevID, device->DevType))
        RelabelChannels(item, lDevID, false, QStringLiteral("Playback.Channel"));
}
