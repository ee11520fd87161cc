#pragma once

#include <QString>

class ReportDocument;
class ReportProgress;

// Writes the document as an XLSX workbook: the title and the run on top, then one column per
// group (titled by its caption) and per report column, one line per row, dates as dates, and
// the report's totals at the end. Rows are streamed to the file as they are written. The file
// appears only once it is whole: a failure (HostError) or a cancel (false) leaves any earlier
// file of that name as it was.
bool writeReportXlsx(const ReportDocument &document, const QString &file, ReportProgress &progress);
