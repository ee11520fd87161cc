#include "Stamps.h"

namespace appserver {

QDateTime wallClock(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

namespace {

// The number written by `count` ASCII digits at `at`, or -1.
int digits(const QString &s, qsizetype at, int count)
{
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = s[at + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

// The stamp of a text in the server's own layouts; an invalid QDateTime for any other.
QDateTime fixedLayout(const QString &s)
{
    const qsizetype n = s.size();
    if ((n != 10 && n != 16 && n != 19 && n != 23) || s[4] != u'-' || s[7] != u'-')
        return {};
    const QDate date(digits(s, 0, 4), digits(s, 5, 2), digits(s, 8, 2));
    if (n == 10)
        return date.isValid() ? wallClock(date) : QDateTime();
    if (s[10] != u'T' || s[13] != u':' || (n > 16 && s[16] != u':') || (n > 19 && s[19] != u'.'))
        return {};
    const QTime time(digits(s, 11, 2), digits(s, 14, 2), n > 16 ? digits(s, 17, 2) : 0, n > 19 ? digits(s, 20, 3) : 0);
    return date.isValid() && time.isValid() ? wallClock(date, time) : QDateTime();
}

} // namespace

QVariant stampOrNull(const QString &iso)
{
    if (iso.isEmpty())
        return {};
    QDateTime stamp = fixedLayout(iso);
    if (!stamp.isValid()) {
        const QDateTime parsed = QDateTime::fromString(iso, Qt::ISODate);
        stamp = wallClock(parsed.date(), parsed.time());
    }
    return stamp;
}

} // namespace appserver
