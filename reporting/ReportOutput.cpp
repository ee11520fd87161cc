/*
 * Draws a paginated report onto three targets: a PDF file, a printer and an on-screen image. The
 * PDF and print paths share one page loop, which scales the painter from points to device dots,
 * asks the device for new pages and stops when the progress object reports a cancel. What happens
 * to a half-done result is left to the caller of that loop, since a file and a print job are
 * undone differently. The image path draws a single page and has neither progress nor cancel.
 */
#include "reporting/ReportOutput.h"

#include "host/HostError.h"
#include "platform/settings/FileProblems.h"
#include "reporting/ReportDocument.h"
#include "reporting/ReportUi.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

using host::HostError;

namespace {

QPageLayout::Orientation orientationOf(const ReportDocument &document)
{
    return document.definition().orientation == PageOrientation::Landscape ? QPageLayout::Landscape
                                                                           : QPageLayout::Portrait;
}

// Renders pages [first, last] on a paged device; false when the operator cancelled.
bool renderPages(const ReportDocument &document, QPagedPaintDevice &device, QPainter &painter, int first, int last,
                 double dotsPerInch, ReportProgress &progress)
{
    // Pages are drawn in points, 72 to the inch, so the painter is scaled once for the whole run.
    // At 600 dpi the factor is 600 / 72 = 8.33, and a length of 72 points covers 600 dots.
    painter.scale(dotsPerInch / 72.0, dotsPerInch / 72.0);
    for (int page = first; page <= last; ++page) {
        // The painter's begin() already opened the first page. Calling newPage() for it too would
        // put a blank sheet in front of the report.
        if (page > first && !device.newPage())
            throw HostError(QStringLiteral("Não foi possível começar a página %1 do relatório.").arg(page + 1));
        document.renderPage(painter, page);
        // Progress counts the pages of the range, not of the document: for indexes 4 to 6 it
        // receives 1, 2 and 3.
        if (!progress.step(page - first + 1))
            return false;
    }
    return true;
}

} // namespace

bool writeReportPdf(const ReportDocument &document, const QString &file, ReportProgress &progress)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw HostError(
            QStringLiteral("Não foi possível gravar o arquivo %1: %2.").arg(file, settings::whyUnwritable(out)));
    bool whole = false;
    {
        // This inner scope ends the painter and destroys the writer before the file is committed
        // or cancelled, because a PDF is completed only when its writer finishes.
        QPdfWriter pdf(&out);
        pdf.setResolution(reportPdfResolution);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), orientationOf(document), QMarginsF()));
        pdf.setTitle(document.run().title);
        pdf.setCreator(QStringLiteral("Planejamento de Cardápios"));
        QPainter painter;
        if (!painter.begin(&pdf))
            throw HostError(QStringLiteral("Não foi possível gerar o PDF %1.").arg(file));
        whole = renderPages(document, pdf, painter, 0, document.pageCount() - 1, pdf.resolution(), progress);
        painter.end();
    }
    if (!whole) {
        out.cancelWriting();
        return false;
    }
    if (!out.commit())
        throw HostError(
            QStringLiteral("Não foi possível gravar o arquivo %1: %2.").arg(file, settings::whyUnwritable(out)));
    return true;
}

bool printReport(const ReportDocument &document, QPrinter &printer, ReportProgress &progress)
{
    // Full page puts the origin at the paper's corner instead of the printable area's, matching
    // the zero margins of the PDF. It is set before begin(), as are the orientation and the job
    // name.
    printer.setFullPage(true);
    printer.setPageOrientation(orientationOf(document));
    printer.setDocName(document.run().title);
    int first = 0, last = document.pageCount() - 1;
    // The printer counts pages from 1 and the document from 0. In a report of 20 pages, a range of
    // 5 to 8 becomes 4 to 7, and a range of 30 to 40 is pulled back to the last page, 19 to 19.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::min(printer.fromPage(), document.pageCount()) - 1;
        last = std::clamp(printer.toPage() > 0 ? printer.toPage() - 1 : last, first, last);
    }
    QPainter painter;
    if (!painter.begin(&printer))
        throw HostError(QStringLiteral("Não foi possível iniciar a impressão em %1.").arg(printer.printerName()));
    // On a cancel the job is aborted while the painter is still active, since ending the painter
    // first would complete the job.
    if (!renderPages(document, printer, painter, first, last, printer.resolution(), progress)) {
        printer.abort();
        painter.end();
        // Printing to a file: the pages written so far are no print, nothing of them stays.
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
            QFile::remove(printer.outputFileName());
        return false;
    }
    painter.end();
    return true;
}

QImage renderReportPage(const ReportDocument &document, int page, double zoom)
{
    // Zoom 1 gives 96 / 72 = 1.33 pixels a point, so a page 595 points wide becomes 793 pixels.
    const double scale = zoom * 96.0 / 72.0;
    const QSizeF points = document.pageSizePoints();
    QImage image(QSize(qRound(points.width() * scale), qRound(points.height() * scale)), QImage::Format_RGB32);
    // A new QImage holds uninitialized memory, so the paper has to be painted before the page is.
    image.fill(Qt::white);
    image.setDotsPerMeterX(qRound(zoom * 96 / 0.0254));
    image.setDotsPerMeterY(qRound(zoom * 96 / 0.0254));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    document.renderPage(painter, page);
    return image;
}
