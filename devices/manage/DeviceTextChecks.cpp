/*
 * Decides by allowed characters and lengths whether device texts are acceptable; the found-device
 * check reuses the address check for both name and address.
 */
#include "devices/manage/DeviceTextChecks.h"

#include <cstring>

namespace {

constexpr int kMaxSerial = 39;

template <size_t N>
bool Terminated(const char (&field)[N])
{
    return std::memchr(field, 0, N) != nullptr;
}

// True for an empty text, so callers that need content test for it themselves; an empty MAC
// passes.
bool OnlyChars(const QString& text, bool (*allowed)(QChar))
{
    for (const QChar c : text) {
        if (!allowed(c))
            return false;
    }
    return true;
}

// The bound of 128 matters because isLetterOrNumber also accepts letters such as é.
bool AsciiAlnum(QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); }

}  // namespace

bool IsValidDeviceAddress(const QString& address)
{
    // Measured in UTF-8 bytes: 255 pass, 256 do not.
    return !address.isEmpty() && address.toUtf8().size() < 256 && OnlyChars(address, [](QChar c) {
        return AsciiAlnum(c) || QStringLiteral(".-_:[]").contains(c);
    });
}

bool IsValidSerial(const QString& serial)
{
    return !serial.isEmpty() && serial.size() <= kMaxSerial &&
           OnlyChars(serial, [](QChar c) { return AsciiAlnum(c) || c == QLatin1Char('-') || c == QLatin1Char('_'); });
}

bool IsValidFoundDevice(const DEVICE_INFO& device)
{
    // Comes first because the fromUtf8 calls below read up to a terminator.
    if (!Terminated(device.DevName) || !Terminated(device.Adress) || !Terminated(device.MAC))
        return false;
    const QString mac = QString::fromUtf8(device.MAC);
    return IsValidDeviceAddress(QString::fromUtf8(device.DevName)) &&
           IsValidDeviceAddress(QString::fromUtf8(device.Adress)) && device.Port >= 1 && device.Port <= 65535 &&
           OnlyChars(mac, [](QChar c) {
               return (c.unicode() < 128 && QStringLiteral("0123456789abcdefABCDEF:-").contains(c));
           });
}
