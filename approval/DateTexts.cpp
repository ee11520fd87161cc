/*
 * Builds two date texts: the stamp of an approval, and a month-only format made by cutting the day
 * out of a short date format.
 */
#include "approval/DateTexts.h"

namespace approval {

QString approvalStamp(const QDateTime &when, const QLocale &locale)
{
    const QDate day = when.date();
    QString weekday = locale.dayName(day.dayOfWeek(), QLocale::ShortFormat).left(3);
    if (!weekday.isEmpty() && weekday[0] >= QLatin1Char('a') && weekday[0] <= QLatin1Char('z'))
        weekday[0] = QChar(weekday[0].unicode() - 'a' + 'A');
    return locale.toString(day, locale.dateFormat(QLocale::ShortFormat)) + QLatin1Char(' ') + weekday +
           QLatin1Char(' ') + when.time().toString(QStringLiteral("hh:mm"));
}

QString monthDisplayFormat(const QString &shortDateFormat)
{
    QString format = shortDateFormat.left(15);
    const int dayLetters = format.contains(QLatin1String("dd")) ? 2 : 1;
    if (format.startsWith(QLatin1Char('d'))) {
        format.remove(0, dayLetters + 1); // the day and the separator after it
    } else if (const int day = format.indexOf(QLatin1Char('d')); day > 0) {
        // In "M/d/yyyy" the day is at 2, so two characters go from position 1, leaving "M/yyyy",
        // which the step below widens to "MM/yyyy".
        format.remove(day - 1, dayLetters + 1); // the separator before the day and the day
    }
    if (!format.contains(QLatin1String("MM"))) {
        const int month = format.indexOf(QLatin1Char('M'));
        if (month >= 0)
            format.insert(month + 1, QLatin1Char('M'));
        else
            format.prepend(QLatin1Char('M'));
    }
    // An inserted M can lengthen a 15-character text to 16, hence the second cut.
    return format.left(15);
}

} // namespace approval
