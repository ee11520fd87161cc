#pragma once

#include <QDateTime>
#include <QVariant>

namespace appserver {

// The database keeps dates and stamps as integers in the wire's own form: the julian day times
// 86,400,000 plus the milliseconds of the day, of a wall-clock time with no zone; a menu month is
// its first day at midnight. A stamp goes from a row to a packet with no conversion, and stored
// stamps order and compare as the times they hold. The form is the data packets' own
// (ds::packDateTime).

qint64 storedStamp(const QDate &date, const QTime &time = QTime(0, 0));
// The date and the time of day a QDateTime shows, whatever its zone.
qint64 storedStamp(const QDateTime &wallClock);
// The month of a day: its first day at midnight.
qint64 storedMonth(const QDate &anyDay);

// The server reads stamps into QDateTimes in UTC: they hold the same date and time as the stored
// value, and building them or taking their date and time needs no time-zone lookup (a local one
// needs two per cell). The wire carries only the date and the time of day, so the client
// receives the stored wall-clock time either way.
QDateTime wallClock(const QDate &date, const QTime &time = QTime(0, 0));
QDateTime wallClock(qint64 stored);

// The stamp a column's value stores, or Null for a NULL one.
QVariant stampOrNull(const QVariant &stored);

} // namespace appserver
