/*
 * Runs one report request from definition to output. run loads the definition, lets the caller's
 * hook change the parameters or stop, asks for a title and a file when saving, fetches the rows
 * from the server and hands the finished document to print, preview or saveAs. Cancelling a title,
 * file or printer dialog ends the work quietly, while failures such as a missing definition travel
 * out as exceptions.
 */
#include "ReportRunner.h"

#include "Consiste.h"
#include "HostError.h"
#include "HostServices.h"
#include "RelatorioClient.h"
#include "RelatorioContract.h"
#include "ReportDefinition.h"
#include "ReportDocument.h"
#include "ReportOutput.h"
#include "ReportSpreadsheet.h"
#include "ReportUi.h"
#include "Session.h"
#include "ShowAvi.h"
#include "TMessages.h"
#include "TNetConnection.h"

#include <QDir>
#include <QFile>
#include <QPrinter>

using host::HostError;
using host::ReportAction;

ReportRunner::ReportRunner(QString reportsFolder, ReportUi &ui) : folder_(std::move(reportsFolder)), ui_(ui) {}

QString ReportRunner::definitionFile(const host::ReportRequest &request) const
{
    const QString file = QDir(folder_).filePath(request.reportCode + QStringLiteral(".report"));
    if (QFile::exists(file))
        return file;
    QString text = request.messages->Msg(QStringLiteral("Arq_Rel_Err"));
    const int first = text.indexOf(QLatin1String("%s"));
    if (first >= 0)
        text.replace(first, 2, request.reportCode);
    // The search resumes after the inserted code, so a %s inside the code itself is not taken for
    // the folder's place. With the first mark at 10 and the code R15, it starts at 13.
    const int second = text.indexOf(QLatin1String("%s"), first < 0 ? 0 : first + request.reportCode.size());
    if (second >= 0)
        text.replace(second, 2, QDir::toNativeSeparators(folder_));
    throw HostError(text);
}

ds::DataPacket ReportRunner::fetchRows(const ReportDefinition &definition, const host::ReportParams &params) const
{
    QVariantList values;
    for (const host::ReportParam &p : params.items())
        values.push_back(QVariantList{p.name, p.value});
    host::TNetConnection net;
    net.ServerName = contracts::relatorio::module().name;
    net.BeforeConnect = [](host::TNetConnection &c) {
        c.Host = WebURL();
        c.Port = WebPort();
    };
    ActiveShowAvi(MainForm(), 6, QStringLiteral("Lendo os dados do relatório..."));
    try {
        net.setConnected(true);
        ds::DataPacket rows = contracts::RelatorioClient(net).getRelatorio(definition.code, values);
        DeactiveShowAvi();
        return rows;
    } catch (...) {
        // The waiting notice must come down on this path too; the rethrow leaves the error to
        // run's caller.
        DeactiveShowAvi();
        throw;
    }
}

void ReportRunner::run(const host::ReportRequest &request)
{
    ReportDefinition definition = loadReportDefinition(definitionFile(request));
    host::ReportParams params(definition.parameters);
    bool proceed = true;
    if (request.beforeGetQueryParams)
        request.beforeGetQueryParams(params, proceed);
    if (!proceed)
        return;
    // The time is taken before the dialogs and the query, so the document carries the moment the
    // run began.
    ReportRunInfo info{definition.title, Operador(), NomeOperador(), QDateTime::currentDateTime()};
    QString file;
    if (request.action == ReportAction::SaveAs) {
        const std::optional<QString> title =
            ui_.askTitle(request.owner, request.messages->Msg(QStringLiteral("NovoCaption")),
                         request.messages->Msg(QStringLiteral("NovoPrompt")), definition.title);
        if (!title)
            return;
        if (!EmptyString(*title))
            info.title = title->trimmed();
        // Asked before the rows are fetched, so cancelling costs no query.
        file = ui_.askSaveFile(request.owner, definition.code);
        if (file.isEmpty())
            return;
    }
    ds::DataPacket rows = fetchRows(definition, params);
    // definition and rows are moved from here, so later code must read them through document.
    const ReportDocument document(std::move(definition), std::move(rows), info);
    switch (request.action) {
    case ReportAction::Print:
        print(request.owner, document);
        break;
    case ReportAction::Preview:
        // The callback holds document and request by reference, so it may be called only until run
        // returns.
        ui_.preview(request.owner, document, [&] { print(request.owner, document); });
        break;
    case ReportAction::SaveAs:
        saveAs(request.owner, document, file);
        break;
    }
}

void ReportRunner::print(QWidget *owner, const ReportDocument &document)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!ui_.askPrinter(owner, printer, document.pageCount()))
        return;
    const auto progress = ui_.progress(owner, QStringLiteral("Imprimindo o relatório..."), document.pageCount());
    printReport(document, printer, *progress);
}

void ReportRunner::saveAs(QWidget *owner, const ReportDocument &document, const QString &file)
{
    bool written = false;
    // The suffix alone picks the writer, in any letter case: Vendas.PDF goes to the PDF writer.
    // Progress counts pages for a PDF and rows for a spreadsheet.
    if (file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        const auto progress = ui_.progress(owner, QStringLiteral("Gravando o PDF..."), document.pageCount());
        written = writeReportPdf(document, file, *progress);
    } else if (file.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
        const auto progress = ui_.progress(owner, QStringLiteral("Gravando a planilha..."), document.rowCount());
        written = writeReportXlsx(document, file, *progress);
    } else {
        throw HostError(
            QStringLiteral("O relatório é salvo em PDF (.pdf) ou planilha (.xlsx); o arquivo %1 não é nenhum dos dois.")
                .arg(file));
    }
    // A cancelled spreadsheet comes back as false, and then no message claims that a file was
    // saved.
    if (written)
        host::theHost().showStatusMessage(
            QStringLiteral("Relatório gravado em %1.").arg(QDir::toNativeSeparators(file)));
}
