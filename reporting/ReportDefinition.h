#pragma once

#include "host/ReportParams.h"

#include <QString>
#include <QVector>

// A report definition as its file declares it (the format is described in docs/reports.md).
// Every part remembers the line it came from, so that a fault found later, against the rows
// the server sends, still names the file and the line.

// The margin on every side of a page; the columns must fit between the margins.
constexpr double reportPageMarginMm = 10;

enum class ReportFieldType { Text, Date, DateTime };
// How a column shows its field's value.
enum class ReportFormat { Text, Date, Time, DateTime, Weekday, Month };
enum class ReportCount { Filled, Empty, All };
enum class PageOrientation { Portrait, Landscape };

struct ReportField {
    QString name;
    ReportFieldType type = ReportFieldType::Text;
    int line = 0;
};

struct ReportColumn {
    int field = 0; // index into fields
    ReportFormat format = ReportFormat::Text;
    double widthMm = 0;
    QString caption;
    int line = 0;
};

// A level of grouping: consecutive rows with the same value of `field` form a group (the server
// sends the rows in group order), introduced by its caption and text ({FIELD} places replaced by
// the group's first row's values); with totals, the group ends with the report's totals counted
// over its rows. A spreadsheet shows the group as a column titled by the caption.
struct ReportGroup {
    int field = 0;
    QString caption;
    QString text;
    bool totals = false;
    int line = 0;
};

// A count over a group's rows, or over all rows at the report's end.
struct ReportTotal {
    QString caption;
    ReportCount count = ReportCount::All;
    int field = 0;
    int line = 0;
};

// A line of the page header or footer: a text at the left and one at the right, with the
// places {title}, {code}, {operator}, {operatorName}, {date}, {time}, {page} and {pages}.
struct ReportPageLine {
    QString left, right;
    int line = 0;
};

struct ReportDefinition {
    QString file;
    int version = 0;
    QString code;
    QString title;
    PageOrientation orientation = PageOrientation::Portrait;
    QVector<host::ReportParam> parameters;
    QVector<ReportField> fields;
    QVector<ReportGroup> groups;
    QVector<ReportColumn> columns;
    QVector<ReportTotal> totals;
    QVector<ReportPageLine> header, footer;
    // The line under the headings of a report without rows (none when empty).
    QString emptyText;

    int fieldIndex(const QString &name) const; // -1 when not declared
};

// Reads and checks a definition file. Throws HostError naming the file, the line and the fault.
ReportDefinition loadReportDefinition(const QString &file);
// The same for a text already read; `file` only names it in errors.
ReportDefinition parseReportDefinition(const QString &text, const QString &file);
