/*
 * Fills a device tree according to a bit mask and keeps it in step with the data store. Build
 * makes the starting group and the rows of stored devices; the slots then add, drop, refresh or
 * move single devices, reading the current record from CDataManager because the signals carry only
 * ids. Covers decides which devices may join later, and ExpectedChildren must count exactly what
 * AppendChannels adds, or updates would rebuild the channels each time.
 */
#include "devices/tree/CMyDeviceListModeModel.h"

#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "core/store/CDeviceEvents.h"

#include <algorithm>

namespace {

// Stored as the channel number in the decoder group's node, which tells it from the encoder
// group's 0.
constexpr int kDecoderGroupChannel = -1;

}  // namespace

CMyDeviceListModeModel::CMyDeviceListModeModel(ListMode mode, QObject* parent)
    : CDeviceTreeModelBase(parent), m_mode(mode)
{
    CDeviceEvents* events = CDeviceEvents::Instance();
    connect(events, &CDeviceEvents::sig_RefreshChannelName, this, &CMyDeviceListModeModel::slot_RefreshChannelName);
    connect(events, &CDeviceEvents::sig_DeviceStateChanged, this, &CMyDeviceListModeModel::slot_UpDateDevice);
    connect(events, &CDeviceEvents::sig_AddDevice, this, &CMyDeviceListModeModel::slot_AddDevice);
    connect(events, &CDeviceEvents::sig_DelDevice, this, &CMyDeviceListModeModel::slot_DelDevice);
    connect(events, &CDeviceEvents::sig_UpdateDevice, this, &CMyDeviceListModeModel::slot_UpDateDevice);
    Build();
}

CMyDeviceListModeModel::~CMyDeviceListModeModel() = default;

// Alarm inputs alone cover nothing: mode 8 has none of the bits tested here, and Build makes no
// group for it either.
bool CMyDeviceListModeModel::Covers(int devType) const
{
    if (IsDecoder(devType))
        return (m_mode & LIST_MODE_DECODER) != 0;
    return (m_mode & (LIST_MODE_ENCODER | LIST_MODE_VIDEO)) != 0;
}

void CMyDeviceListModeModel::Build()
{
    if (m_mode & (LIST_MODE_ENCODER | LIST_MODE_VIDEO))
        EnsureGroup(0, kDecoderGroupChannel, QString());
    else if (m_mode & LIST_MODE_DECODER)
        EnsureGroup(1, kDecoderGroupChannel, QString());
    for (const CDataManager::DevicePtr& device : CDataManager::Instance()->GetDevices()) {
        // Devices whose group was not made above are left out, so a mode with both encoder and
        // decoder bits starts without its decoders.
        QStandardItem* group = IsDecoder(device->DevType) ? m_decoderGroup : m_encoderGroup;
        if (group)
            AddDeviceRows(group, *device);
    }
}

void CMyDeviceListModeModel::AddDeviceRows(QStandardItem* group, const DEVICE_INFO& device)
{
    // A device row is dragged in place of its channels when the list shows none, and a decoder
    // is always dragged whole (it is the TV wall's unit).
    const bool draggable = IsDecoder(device.DevType) || !(m_mode & LIST_MODE_VIDEO);
    QStandardItem* item = AppendDevice(group, device, draggable, QString());
    AppendChannels(item, device);
}

void CMyDeviceListModeModel::AppendChannels(QStandardItem* item, const DEVICE_INFO& device)
{
    // Kind 1 marks video rows, the only ones slot_RefreshChannelName relabels. They come before
    // the alarm inputs.
    if (m_mode & LIST_MODE_VIDEO)
        AppendVideoChannels(item, device, 1, true, QString());
    if (m_mode & LIST_MODE_ALARM_IN)
        AppendAlarmInputs(item, device);
}

// With bits 4 and 8 set, 16 video channels and 4 alarm inputs give 20. Negative counts are taken
// as 0, matching the appenders, which add nothing for them.
int CMyDeviceListModeModel::ExpectedChildren(const DEVICE_INFO& device) const
{
    int n = 0;
    if (m_mode & LIST_MODE_VIDEO)
        n += std::max(device.TotalChannel, 0);
    if (m_mode & LIST_MODE_ALARM_IN)
        n += std::max(device.AlarmChannel, 0);
    return n;
}

void CMyDeviceListModeModel::slot_changeListMode(ListMode mode)
{
    if (mode == m_mode)
        return;
    // The new mode must be in place before Build, which reads it to choose the group and the
    // channel rows.
    m_mode = mode;
    ClearGroups();
    Build();
}

void CMyDeviceListModeModel::slot_AddDevice(long lDevID)
{
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(static_cast<int>(lDevID));
    // The lookup keeps a repeated announcement, or one for a device Build already listed, from
    // adding a second row.
    if (!device || !Covers(device->DevType) || FindDeviceItem(lDevID, device->DevType))
        return;
    const int kind = IsDecoder(device->DevType) ? 1 : 0;
    AddDeviceRows(EnsureGroup(kind, kDecoderGroupChannel, QString()), *device);
}

void CMyDeviceListModeModel::slot_DelDevice(long lDevID, int nDevType) { RemoveDevice(lDevID, nDevType); }

// Brings a device's row up to date without replacing it, so the row itself survives in views. A
// device that has no row in either group is ignored, not added.
void CMyDeviceListModeModel::slot_UpDateDevice(long lDevID)
{
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(static_cast<int>(lDevID));
    if (!device)
        return;
    QStandardItem* item = FindDeviceItem(lDevID, device->DevType);
    if (!item) {
        // A login may move a device across the decoder boundary: its row moves with it.
        if (RemoveDevice(lDevID, IsDecoder(device->DevType) ? 0 : 3))
            slot_AddDevice(lDevID);
        return;
    }
    // Channel rows are rebuilt only when their number differs, as when a login raises the count
    // from 0 to 16; otherwise they stay untouched.
    if (item->rowCount() != ExpectedChildren(*device)) {
        RemoveChildren(item);
        AppendChannels(item, *device);
    }
    const QString name = QString::fromUtf8(device->DevName, static_cast<qsizetype>(FixedTextLength(device->DevName)));
    if (item->text() != name)
        item->setText(name);
}

void CMyDeviceListModeModel::slot_RefreshChannelName(long lDevID)
{
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(static_cast<int>(lDevID));
    if (!device)
        return;
    // Alarm inputs keep their texts, since the name list covers video channels only.
    if (QStandardItem* item = FindDeviceItem(lDevID, device->DevType))
        RelabelChannels(item, lDevID, true, QStringLiteral("Channel"));
}
