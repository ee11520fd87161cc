/*
 * Carries a report request from its definition file to paper, screen or a saved file. run() loads
 * the definition, lets the requester fill the parameters, asks for a title and file when saving,
 * fetches the rows and builds the document that the chosen action then uses. Printing and PDF
 * saving first pass through askIfLarge(), whose answer can divert them to a spreadsheet. Cancels
 * travel back as plain returns, an empty optional or false, while failures travel as exceptions.
 */
#include "reporting/ReportRunner.h"

#include "clients/RelatorioClient.h"
#include "contracts/RelatorioContract.h"
#include "host/Consiste.h"
#include "host/HostError.h"
#include "host/HostServices.h"
#include "host/Session.h"
#include "host/ShowAvi.h"
#include "host/TMessages.h"
#include "host/TNetConnection.h"
#include "reporting/ReportDefinition.h"
#include "reporting/ReportDocument.h"
#include "reporting/ReportOutput.h"
#include "reporting/ReportParts.h"
#include "reporting/ReportSpreadsheet.h"
#include "reporting/ReportUi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPrinter>
#include <QScopeGuard>
#ifdef __GLIBC__
#include <malloc.h>
#endif

using host::HostError;
using host::ReportAction;

namespace {

// Gives the memory a run freed back to the system. glibc keeps freed blocks in its arenas (one
// for each thread that allocated, the RPC's among them) and returns an arena's pages only from
// its top, so the tens of megabytes of small blocks a large report's rows and pages took stayed
// resident after the run, and a session's memory grew with each report.
void returnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

ReportRunner::ReportRunner(QString reportsFolder, ReportUi &ui) : folder_(std::move(reportsFolder)), ui_(ui) {}

// Returns the path of an existing definition file, or throws with the host's message, whose two
// "%s" marks are filled with the report code and then the folder.
QString ReportRunner::definitionFile(const host::ReportRequest &request) const
{
    const QString file = QDir(folder_).filePath(request.reportCode + QStringLiteral(".report"));
    if (QFile::exists(file))
        return file;
    QString text = request.messages->Msg(QStringLiteral("Arq_Rel_Err"));
    const int first = text.indexOf(QLatin1String("%s"));
    if (first >= 0)
        text.replace(first, 2, request.reportCode);
    // The second search starts after the inserted code, so a "%s" within the code itself is not
    // taken for the folder's mark. With the first mark at 8 and a code of 6 characters, it starts
    // at 14.
    const int second = text.indexOf(QLatin1String("%s"), first < 0 ? 0 : first + request.reportCode.size());
    if (second >= 0)
        text.replace(second, 2, QDir::toNativeSeparators(folder_));
    throw HostError(text);
}

std::optional<ds::DataPacket> ReportRunner::fetchRows(QWidget *owner, const ReportDefinition &definition,
                                                      const host::ReportParams &params) const
{
    // Each parameter travels as a [name, value] pair, in the order the parameters hold them.
    QVariantList values;
    for (const host::ReportParam &p : params.items())
        values.push_back(QVariantList{p.name, p.value});
    host::TNetConnection net;
    net.ServerName = contracts::relatorio::module().name;
    net.BeforeConnect = [](host::TNetConnection &c) {
        c.Host = WebURL();
        c.Port = WebPort();
    };
    contracts::RelatorioClient client(net);
    // The first part tells how many rows there are; most reports are that part alone.
    ActiveShowAvi(MainForm(), 6, QStringLiteral("Lendo os dados do relatório..."));
    contracts::RelatorioClient::Part first;
    // The waiting notice is taken down on both paths, before an error moves on to the caller.
    try {
        net.setConnected(true);
        // The empty QVariant in the key's place asks for the beginning of the report.
        first = client.getRelatorioParte(definition.code, values, QVariant(), fetchPartRows);
        DeactiveShowAvi();
    } catch (...) {
        DeactiveShowAvi();
        throw;
    }
    // A part shorter than fetchPartRows is the last one, so 4999 rows return here without being
    // copied. Exactly 5000 cannot be told from a longer report and go on to the loop.
    if (first.rows.rowCount() < fetchPartRows)
        return first.rows;

    // The total is dereferenced without a test, so a full first part must come with its count.
    ReportParts parts(first.rows, int(*first.count));
    const auto progress =
        ui_.progress(owner, QStringLiteral("Buscando os cardápios..."), int(*first.count), ProgressUnit::Menus);
    // A Cancel pressed during a part's call is seen once the call returns, before the next.
    for (int last = fetchPartRows; progress->step(parts.rowCount());) {
        // Tests the size of the part received last. For 12000 rows the parts are 5000, 5000 and
        // 2000, and the third ends the loop; for exactly 5000 an empty second part does. The
        // progress step runs before this test, so a cancel seen after the last part still discards
        // the rows.
        if (last < fetchPartRows)
            return parts.rows();
        // The last key joined so far marks where the next part starts, so the parts must be
        // requested one after another.
        const ds::DataPacket part =
            client.getRelatorioParte(definition.code, values, parts.lastKey(), fetchPartRows).rows;
        parts.append(part);
        last = part.rowCount();
    }
    return std::nullopt;
}

void ReportRunner::run(const host::ReportRequest &request)
{
    // Locals are destroyed in reverse order, so this guard must stay the first one: moved below
    // the document, it would run while the rows are still held.
    const auto released = qScopeGuard(returnFreedMemory); // after the document and its rows are gone
    ReportDefinition definition = loadReportDefinition(definitionFile(request));
    host::ReportParams params(definition.parameters);
    bool proceed = true;
    // The hook is optional. When there is one, it can change the parameters and call off the run
    // before anything is fetched.
    if (request.beforeGetQueryParams)
        request.beforeGetQueryParams(params, proceed);
    if (!proceed)
        return;
    ReportRunInfo info{definition.title, Operador(), NomeOperador(), QDateTime::currentDateTime()};
    QString file;
    // The title and the file are asked before the fetch, so cancelling either dialog costs no call
    // to the server.
    if (request.action == ReportAction::SaveAs) {
        const std::optional<QString> title =
            ui_.askTitle(request.owner, request.messages->Msg(QStringLiteral("NovoCaption")),
                         request.messages->Msg(QStringLiteral("NovoPrompt")), definition.title);
        if (!title)
            return;
        // A title left empty keeps the one from the definition, already in info.
        if (!EmptyString(*title))
            info.title = title->trimmed();
        file = ui_.askSaveFile(request.owner, definition.code);
        if (file.isEmpty())
            return;
    }
    std::optional<ds::DataPacket> rows = fetchRows(request.owner, definition, params);
    if (!rows)
        return;
    // The definition and the rows are handed over here and must not be read afterwards; later
    // steps reach the definition through document.definition().
    const ReportDocument document(std::move(definition), std::move(*rows), info);
    switch (request.action) {
    case ReportAction::Print:
        print(request.owner, document);
        break;
    case ReportAction::Preview:
        // The callback refers to the request and to the local document, so it may be called only
        // until preview() returns. Each print from the preview goes through the whole of print(),
        // its questions included.
        ui_.preview(request.owner, document, [&] { print(request.owner, document); });
        break;
    case ReportAction::SaveAs:
        saveAs(request.owner, document, file);
        break;
    }
}

LargeReportAnswer ReportRunner::askIfLarge(QWidget *owner, const ReportDocument &document, const QString &verb)
{
    // Exactly 200 pages pass without a question; 201 are asked about.
    if (document.pageCount() <= largeReportPages)
        return LargeReportAnswer::Draw;
    // The count is written the Brazilian way whatever the system's locale: 1234 appears as 1.234.
    const QLocale brazilian(QLocale::Portuguese, QLocale::Brazil);
    return ui_.askLargeReport(owner, QStringLiteral("O relatório tem %1 páginas. Deseja %2 assim mesmo?")
                                         .arg(brazilian.toString(document.pageCount()), verb));
}

void ReportRunner::print(QWidget *owner, const ReportDocument &document)
{
    // The size question comes before the printer dialog, so an operator who turns to the
    // spreadsheet never has to choose a printer.
    switch (askIfLarge(owner, document, QStringLiteral("imprimi-lo"))) {
    case LargeReportAnswer::Stop:
        return;
    case LargeReportAnswer::SaveSpreadsheet:
        saveSpreadsheetInstead(owner, document, document.definition().code);
        return;
    case LargeReportAnswer::Draw:
        break;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!ui_.askPrinter(owner, printer, document.pageCount()))
        return;
    const auto progress =
        ui_.progress(owner, QStringLiteral("Imprimindo o relatório..."), document.pageCount(), ProgressUnit::Pages);
    printReport(document, printer, *progress);
}

void ReportRunner::saveAs(QWidget *owner, const ReportDocument &document, const QString &file)
{
    // The extension alone decides the format, in upper or lower case.
    if (file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        switch (askIfLarge(owner, document, QStringLiteral("gravá-lo"))) {
        case LargeReportAnswer::Stop:
            return;
        case LargeReportAnswer::SaveSpreadsheet:
            // Drops the four characters of ".pdf", so "vendas.pdf" is suggested again as
            // "vendas.xlsx".
            saveSpreadsheetInstead(owner, document, file.chopped(4));
            return;
        case LargeReportAnswer::Draw:
            writePdf(owner, document, file);
            return;
        }
    } else if (file.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
        // Spreadsheets are written without the size question, since no pages are drawn for them.
        writeSpreadsheet(owner, document, file);
    } else {
        throw HostError(
            QStringLiteral("O relatório é salvo em PDF (.pdf) ou planilha (.xlsx); o arquivo %1 não é nenhum dos dois.")
                .arg(file));
    }
}

void ReportRunner::saveSpreadsheetInstead(QWidget *owner, const ReportDocument &document, const QString &name)
{
    const QString file = ui_.askSaveFile(owner, name + QStringLiteral(".xlsx"));
    // Going back through saveAs() lets the operator's new extension decide again: a name ending in
    // .pdf brings the size question back, and an empty name ends the exchange.
    if (!file.isEmpty())
        saveAs(owner, document, file);
}

void ReportRunner::writePdf(QWidget *owner, const ReportDocument &document, const QString &file)
{
    const auto progress =
        ui_.progress(owner, QStringLiteral("Gravando o PDF..."), document.pageCount(), ProgressUnit::Pages);
    // False means a cancel, which ends without a message; a failure leaves by exception and does
    // not reach this point.
    if (writeReportPdf(document, file, *progress))
        tellWritten(owner, file);
}

void ReportRunner::writeSpreadsheet(QWidget *owner, const ReportDocument &document, const QString &file)
{
    const auto progress =
        ui_.progress(owner, QStringLiteral("Gravando a planilha..."), document.rowCount(), ProgressUnit::Rows);
    if (writeReportXlsx(document, file, *progress))
        tellWritten(owner, file);
}

// Where the file went: in a message to acknowledge, and in the status bar once it is gone.
void ReportRunner::tellWritten(QWidget *owner, const QString &file)
{
    const QString written =
        QStringLiteral("Relatório gravado em %1.").arg(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()));
    host::theHost().showStatusMessage(written);
    ui_.inform(owner, written);
}
