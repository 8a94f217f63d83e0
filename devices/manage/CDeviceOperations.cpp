/*
 * Hands device changes to the data store and reduces its differing return conventions to one
 * DeviceChange outcome. A page that gets anything but Done can pass it to RefusalText for the
 * operator's message. Operation log lines go separately, as messages pushed to the runtime state.
 */
#include "devices/manage/CDeviceOperations.h"

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"

#include <QDateTime>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromLatin1(key));
}

} // namespace

// A non-zero id means success, and only then is *newId written; after a refusal it keeps its old
// value.
DeviceChange CDeviceOperations::AddDevice(DEVICE_INFO device, int* newId)
{
    DeviceChange outcome = DeviceChange::Done;
    const int id = CDataManager::Instance()->AddDevice(&device, &outcome);
    if (id != 0 && newId)
        *newId = id;
    return id != 0 ? DeviceChange::Done : outcome;
}

DeviceChange CDeviceOperations::UpdateDevice(DEVICE_INFO device)
{
    DeviceChange outcome = DeviceChange::Done;
    // Here 0 is the success value, the opposite of AddDevice's id; `outcome` counts only for other
    // results.
    return CDataManager::Instance()->UpdateDevice(device.ID, &device, &outcome) == 0 ? DeviceChange::Done : outcome;
}

DeviceChange CDeviceOperations::DeleteDevice(DEVICE_INFO device)
{
    return CDataManager::Instance()->DeleteDevice(device.ID);
}

QString CDeviceOperations::RefusalText(DeviceChange outcome, const QString& path, const QString& detail)
{
    // NotStored leaves the switch for the final return, which also catches a value outside the
    // listed cases.
    switch (outcome) {
    case DeviceChange::Done:
        return QString();
    case DeviceChange::NameTaken:
        return Tr("Tip.The device name has been used by other device!");
    case DeviceChange::AddressTaken:
        return Tr("Tip.Another device already has this IP address or domain name!");
    case DeviceChange::SerialTaken:
        return Tr("Tip.Another device already has this serial number!");
    case DeviceChange::NotEnciphered:
        return Tr("Tip.The device password cannot be stored enciphered: the installation key is missing!");
    case DeviceChange::NotWritten: {
        // The path gets its own line, followed by the reason if there is one: "/data/devices
        // (Permission denied)".
        QString text = Tr("Tip.The change was not made: the device file cannot be written!") + QLatin1Char('\n') + path;
        if (!detail.isEmpty())
            text += QStringLiteral(" (") + detail + QLatin1Char(')');
        return text;
    }
    case DeviceChange::NotStored:
        break;
    }
    return Tr("Tip.The device is no longer in the device list!");
}

void CDeviceOperations::PostOperationLog(const QString& key, const QString& detail, qint64 time)
{
    PROCESS_MSG line = PROCESS_MSG::Make(NOTICE_LOG_LINE, MSG_KIND_NOTICE);
    line.Set(MsgLogLine::LineKind, MsgLogLine::kOperationLine);
    line.Set(MsgLogLine::Time, static_cast<int32_t>(time != 0 ? time : QDateTime::currentSecsSinceEpoch()));
    // Nothing is put between the two parts, so the translated key has to bring its own separator,
    // such as the colon in "Tip.Add device,Ip:".
    line.SetText((CInitLanguage::Instance()->Translate(key) + detail).toStdString());
    CRuntimeState::Instance()->PushMessage(line);
}
