#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace approval {

// An approval stamp as the grid shows it: the date in the locale's short date format, the
// weekday cut to three characters with its first letter upper-cased (only a to z; "sáb" becomes
// "Sáb"), and the time as hh:mm, each separated by one blank ("15/03/2005 Ter 10:42").
QString approvalStamp(const QDateTime &when, const QLocale &locale);

// The format of a month in the month lookup, derived from a short date format: the day and its
// separator removed, the month made two digits, cut to 15 characters ("dd/MM/yyyy" gives
// "MM/yyyy", "M/d/yyyy" gives "MM/yyyy", "yyyy-MM-dd" gives "yyyy-MM").
QString monthDisplayFormat(const QString &shortDateFormat);

} // namespace approval
