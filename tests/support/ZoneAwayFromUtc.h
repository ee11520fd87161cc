#pragma once

#include <QDateTime>
#include <ctime>

// Puts the test program in a time zone whose calendar day is not UTC's at this hour (12 hours
// behind it in the morning, 14 ahead from 11:00 UTC on), so that a day judged in UTC where the
// local day is meant shows. POSIX zone strings: no time zone data needed.
inline void useZoneAwayFromUtcDay()
{
    const int hour = QDateTime::currentDateTimeUtc().time().hour();
    qputenv("TZ", hour < 11 ? "<-12>12" : "<+14>-14");
    tzset();
}
