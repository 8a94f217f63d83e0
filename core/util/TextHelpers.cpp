/*
 * Splits addresses at their first colon and breaks an instant into local date and time fields.
 */
#include "core/util/TextHelpers.h"

#include <ctime>

int SplitHostPort(const QString& text, QString* host, QString* port)
{
    // For "a:b:c" the index is 1, giving "a" and "b:c".
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (text.isEmpty() || colon <= 0)
        return -1;
    if (host)
        *host = text.left(colon);
    if (port)
        *port = text.mid(colon + 1);
    return 0;
}

void TimeToDateTime(DATE_TIME* out, int64_t time)
{
    if (!out)
        return;
    *out = DATE_TIME{0, 0, 0, 0, 0, 0};
    const std::time_t t = static_cast<std::time_t>(time);
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return;
    *out = DATE_TIME{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

QString AddressPrefixLower(const QString& text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : text.left(colon).toLower();
}
