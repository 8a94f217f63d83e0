/*
 * Builds the display texts of alarm records from the translated kind, the device name in the data
 * store and the record's time and channel. Description and TickerText share the same lookups but
 * treat a missing device differently: the first returns nothing, the second still returns a line
 * with the time. CopyUtf8 stands apart and fits a finished text into a fixed buffer.
 */
#include "alarms/notice/AlarmTexts.h"

#include "core/hub/AlarmRecords.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"

#include <QDateTime>

#include <cstring>

namespace AlarmTexts {
namespace {

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromLatin1(key));
}

QString DeviceName(int deviceId, bool* found)
{
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(deviceId);
    *found = device != nullptr;
    if (!device)
        return {};
    // strnlen stops at the end of the array, so a name that fills it without a terminator is still
    // read within bounds.
    return QString::fromUtf8(device->DevName, static_cast<qsizetype>(strnlen(device->DevName, sizeof device->DevName)));
}

}  // namespace

QString KindText(int kind)
{
    switch (kind) {
    case ALARM_KIND_INPUT: return Tr("Alarm.AlarmSensor");
    case ALARM_KIND_MOTION: return Tr("Alarm.Motion");
    case ALARM_KIND_VIDEO_BLIND: return Tr("Alarm.Shelter");
    case ALARM_KIND_VIDEO_LOSS: return Tr("Alarm.Lost");
    case ALARM_KIND_DISK_FULL: return Tr("Alarm.DiskFul");
    case ALARM_KIND_DISK_ERROR: return Tr("Alarm.DiskError");
    case ALARM_KIND_SOUND: return Tr("Alarm.SoundDetect");
    case ALARM_KIND_DISCONNECT: return Tr("Alarm.Disconnect");
    default: return {};
    }
}

QString ClockText(int64_t time)
{
    return QDateTime::fromSecsSinceEpoch(static_cast<uint32_t>(time)).toString(QStringLiteral("hh:mm:ss"));
}

QString Description(const ALARM_INFO& info)
{
    bool found = false;
    const QString name = DeviceName(info.deviceId, &found);
    if (!found)
        return {};
    QString text = Tr("Alarm.Device") + QStringLiteral("[%1].").arg(name);
    // This relies on the numeric order of the kinds: those up to video loss belong to a channel,
    // the later ones to the whole device. Channel 0 is shown as [1].
    if (info.kind <= ALARM_KIND_VIDEO_LOSS)
        text += Tr("Alarm.Channel") + QStringLiteral("[%1].").arg(info.channel + 1);
    return text + KindText(info.kind);
}

QString TickerText(const ALARM_INFO& info)
{
    bool found = false;
    const QString name = DeviceName(info.deviceId, &found);
    QString kind;
    QString channel;
    // Without the device, kind, name and channel stay empty and only the time remains between its
    // two spaces.
    if (found) {
        const QString kindText = KindText(info.kind);
        if (!kindText.isEmpty())
            kind = QStringLiteral("[%1]").arg(kindText);
        if (info.kind == ALARM_KIND_INPUT)
            channel = QStringLiteral("_%1%2").arg(Tr("Alarm.Alarm Channel")).arg(info.channel + 1);
        else if (info.kind >= ALARM_KIND_MOTION && info.kind <= ALARM_KIND_VIDEO_LOSS)
            channel = QStringLiteral("_%1%2").arg(Tr("Alarm.ChannelNo")).arg(info.channel + 1);
    }
    return kind + QLatin1Char(' ') + ClockText(info.time) + QLatin1Char(' ') + name + channel;
}

void CopyUtf8(const QString& text, char* out, size_t size)
{
    if (size == 0)
        return;
    const QByteArray utf8 = text.toUtf8();
    size_t n = std::min(static_cast<size_t>(utf8.size()), size - 1);
    // Step back over continuation bytes so the cut falls before a character's first byte.
    if (n < static_cast<size_t>(utf8.size()))
        while (n > 0 && (static_cast<unsigned char>(utf8[static_cast<qsizetype>(n)]) & 0xC0) == 0x80)
            --n;
    std::memcpy(out, utf8.constData(), n);
    out[n] = '\0';
}

}  // namespace AlarmTexts
