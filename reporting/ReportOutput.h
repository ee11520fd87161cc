#pragma once

#include <QImage>
#include <QString>

class QPrinter;
class ReportDocument;
class ReportProgress;

// The PDF's device resolution, in dots per inch. The text and the rules are vectors placed in
// fractions of a device dot: a page rasterized at 300 or 1200 dpi is the same, pixel for pixel,
// written at 300, 600 or 1200 dpi, and the time a page takes is the same within the measure's
// noise; at 72 dpi places are rounded and rules move. 600, the usual office printer's.
constexpr int reportPdfResolution = 600;

// Writes the document as a PDF file. The file appears only once it is whole: a failure (HostError
// with the reason) or a cancel (false) leaves any earlier file of that name as it was.
bool writeReportPdf(const ReportDocument &document, const QString &file, ReportProgress &progress);
// Sends the pages of the printer's range (all when it has none) to the printer; a cancel (false)
// aborts the print job, and a print to a file leaves no file.
bool printReport(const ReportDocument &document, QPrinter &printer, ReportProgress &progress);
// One page as an image, `zoom` 1 being 96 pixels an inch.
QImage renderReportPage(const ReportDocument &document, int page, double zoom);
