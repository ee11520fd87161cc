#pragma once

#include "host/ReportRequest.h"
#include "platform/dataset/DataPacket.h"
#include "reporting/ReportUi.h"

#include <QString>
#include <optional>

struct ReportDefinition;
class ReportDocument;

// The host's report service. A run loads the definition "<reports folder>/<code>.report",
// builds its declared parameters and lets the screen fill them, asks the application server's
// report module for the rows, and then prints, previews or saves them. Every failure raises
// HostError with a text for the operator; a cancelled dialog ends the run quietly. A document of
// more than `largeReportPages` pages is drawn (printed or saved as PDF) only once the operator
// has said so, or saved as a spreadsheet in its place; a saved file's place is told. The rows
// come in parts of `fetchPartRows`: a report of more is fetched under a progress dialog that
// counts the menus received and whose Cancel ends the run.
class ReportRunner {
public:
    static constexpr int largeReportPages = 200;
    static constexpr int fetchPartRows = 5000;

    ReportRunner(QString reportsFolder, ReportUi &ui);

    const QString &reportsFolder() const { return folder_; }
    void run(const host::ReportRequest &request);

private:
    QString definitionFile(const host::ReportRequest &request) const;
    // The report's rows; nothing when the operator cancelled the fetch.
    std::optional<ds::DataPacket> fetchRows(QWidget *owner, const ReportDefinition &definition,
                                            const host::ReportParams &params) const;
    void print(QWidget *owner, const ReportDocument &document);
    void saveAs(QWidget *owner, const ReportDocument &document, const QString &file);
    // Asks before a document of more than `largeReportPages` pages is drawn; `verb` is what
    // drawing it does ("gravá-lo", "imprimi-lo").
    LargeReportAnswer askIfLarge(QWidget *owner, const ReportDocument &document, const QString &verb);
    // Asks where to save the spreadsheet, `name` (a file name or path without its extension)
    // suggested, and saves it there.
    void saveSpreadsheetInstead(QWidget *owner, const ReportDocument &document, const QString &name);
    void writeSpreadsheet(QWidget *owner, const ReportDocument &document, const QString &file);
    void writePdf(QWidget *owner, const ReportDocument &document, const QString &file);
    void tellWritten(QWidget *owner, const QString &file);

    QString folder_;
    ReportUi &ui_;
};
