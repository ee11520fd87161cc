/*
 * Packs dates and times into the database's integer stamps and unpacks them again, with the
 * wall-clock values built in UTC.
 */
#include "appserver/Stamps.h"

#include "platform/dataset/Columns.h"

namespace appserver {

qint64 storedStamp(const QDate &date, const QTime &time)
{
    return date.toJulianDay() * ds::MsecsPerDay + time.msecsSinceStartOfDay();
}

qint64 storedStamp(const QDateTime &wallClock)
{
    return ds::packDateTime(wallClock);
}

qint64 storedMonth(const QDate &anyDay)
{
    return storedStamp(QDate(anyDay.year(), anyDay.month(), 1));
}

QDateTime wallClock(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

QDateTime wallClock(qint64 stored)
{
    // Division gives the julian day and the remainder the time: 176,400,000 is 2 days of
    // 86,400,000 plus 3,600,000, so day 2 at 01:00.
    return wallClock(QDate::fromJulianDay(stored / ds::MsecsPerDay),
                     QTime::fromMSecsSinceStartOfDay(int(stored % ds::MsecsPerDay)));
}

QVariant stampOrNull(const QVariant &stored)
{
    return stored.isNull() ? QVariant() : QVariant(wallClock(stored.toLongLong()));
}

} // namespace appserver
