#pragma once

#include <QString>

#include <cstdint>

// Local date and time fields.
struct DATE_TIME {
    int year;    // four digits
    int month;   // 1-12
    int day;     // 1-31
    int hour;
    int minute;
    int second;
};

// "host:port" at the first colon: 0 with the host before it and everything after it as the
// port (further colons included); -1 (outputs unchanged) for an empty text, no colon, or a
// colon in the first position.
int SplitHostPort(const QString& text, QString* host, QString* port);
// The local date and time of an instant (seconds since 1970, UTC). An instant the local-time
// conversion refuses gives all zeros.
void TimeToDateTime(DATE_TIME* out, int64_t time);
// The text before the first ":" in lower case; empty when there is none.
QString AddressPrefixLower(const QString& text);
