#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

struct ALARM_INFO;

// Texts shared by the notice list and the status-bar ticker.
namespace AlarmTexts {

// Translated kind key of an ALARM_KIND ("Alarm.Motion", ...); empty for an unknown kind.
QString KindText(int kind);
// "hh:mm:ss" of a record time (seconds since 1970) in local time.
QString ClockText(int64_t time);
// The notice list's description: device, channel (kinds 0-3) and kind; empty when the device
// is no longer in the data store.
QString Description(const ALARM_INFO& info);
// The ticker's line: "[kind] hh:mm:ss name_channel".
QString TickerText(const ALARM_INFO& info);

// Copies `text` as zero-terminated UTF-8 into `out` (size bytes), cut at a character boundary
// so a shortened text never ends in half a character.
void CopyUtf8(const QString& text, char* out, size_t size);

}  // namespace AlarmTexts
