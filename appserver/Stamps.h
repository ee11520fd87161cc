#pragma once

#include <QDateTime>
#include <QVariant>

namespace appserver {

// The database keeps dates as ISO texts of a wall-clock time with no zone ("2024-03-01T10:42:00",
// a month "2024-03-01"). The server reads them into QDateTimes in UTC: they hold the same
// date and time as the text, and building them or taking their date and time needs no time-zone
// lookup (a local one needs two per cell). The wire carries only the date and the time of day,
// so the client receives the stored wall-clock time either way.
QDateTime wallClock(const QDate &date, const QTime &time = QTime(0, 0));

// The stamp an ISO text stores, or Null for an empty one. The fixed layouts the server writes
// ("yyyy-MM-dd", then "THH:mm", ":ss", ".zzz") are read digit by digit; any other text through
// Qt's ISO parser.
QVariant stampOrNull(const QString &iso);

} // namespace appserver
