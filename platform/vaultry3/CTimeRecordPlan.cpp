/*
 * Builds the recording plan by checking each stored channel entry against the device list and then
 * reading the timetable. An entry has to pass the type, device and channel number checks in turn;
 * the first that fails adds one line to the problems and ends its handling. UseBackupStorage is
 * separate from this and only rewrites three settings in the struct it is given.
 */
#include "platform/vaultry3/CTimeRecordPlan.h"

#include "core/store/CDataManager.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kVideoChannel = 2;  // channeltype of an encoder's video channel
constexpr int kAlarmInput = 3;

QString DeviceName(const DEVICE_INFO& d)
{
    // The name sits in a fixed-size array that may be full without a terminator, so the length is
    // bounded by the array.
    return QString::fromUtf8(d.DevName, static_cast<int>(strnlen(d.DevName, sizeof d.DevName)));
}

}  // namespace

TimeRecordPlan LoadTimeRecordPlan(CDataManager& store)
{
    return LoadTimeRecordPlan(store, *store.GetBackupManager(), *store.GetBackupPeriodManager());
}

TimeRecordPlan LoadTimeRecordPlan(CDataManager& store, const CXmlBackUpManager& plans,
                                  const CXmlBackupPeriodTimeManager& periods)
{
    TimeRecordPlan plan;
    for (const auto& entry : plans.Channels()) {
        const int deviceId = entry->GetDevId();
        const int channel = entry->GetChannelNo();
        const int type = entry->GetChannelType();
        const CDataManager::DevicePtr device = store.GetDevice(deviceId);
        // Made before the checks because each refusal starts with it. The device may still be null
        // here, hence the fallback to the id; channels are 0-based inside and shown from 1, so
        // channel 0 reads as channel 1.
        const QString what = device ? QStringLiteral("channel %1 of %2").arg(channel + 1).arg(DeviceName(*device))
                                    : QStringLiteral("channel %1 of device id %2").arg(channel + 1).arg(deviceId);
        if (type == kAlarmInput) {
            plan.problems.append(QStringLiteral("%1 is an alarm input, which has no video: not recorded").arg(what));
            continue;
        }
        if (type != kVideoChannel) {
            plan.problems.append(QStringLiteral("%1 has channel type %2, which is no video channel: not recorded").arg(what).arg(type));
            continue;
        }
        if (!device) {
            plan.problems.append(QStringLiteral("%1: the device is not in the device list: not recorded").arg(what));
            continue;
        }
        if (device->DevType == DEVICE_TYPE_DECODER) {
            plan.problems.append(QStringLiteral("%1: the device is a decoder, which sends no video: not recorded").arg(what));
            continue;
        }
        // Valid numbers run from 0 to TotalChannel - 1: with 16 channels, 15 passes and 16 is
        // refused.
        if (channel < 0 || channel >= device->TotalChannel) {
            plan.problems.append(QStringLiteral("%1: the device has %2 channels: not recorded").arg(what).arg(device->TotalChannel));
            continue;
        }
        const PLANNED_CHANNEL planned{deviceId, channel};
        // A repeated entry is dropped without a problem line, as the channel is recorded anyway.
        if (std::find(plan.channels.begin(), plan.channels.end(), planned) == plan.channels.end())
            plan.channels.push_back(planned);
    }
    plan.schedule = CBackupSchedule::FromPeriods(periods, &plan.problems);
    return plan;
}

void UseBackupStorage(STORAGE_CONFIG* storage)
{
    // The manual values in this struct are overwritten and cannot be read back from it afterwards.
    storage->HandleRecordPath = storage->BackupRecordPath;
    storage->HandlePackInterval = storage->TimePackInterval;
    storage->isCover = storage->isTimeCover;
}
